#pragma once
// The recipient picker: every recipient that is not a group (ad-hoc ones included), by full name,
// to open in the recipient editor or to delete. Closed in delete mode it rebuilds the main
// window's recipient lists and the registry's recipient names, whether or not it deleted anything.
#include "twp/carriers/ui/directory_picker.h"

namespace core {
struct WindowContext;
}

namespace recipients {

class list_recipients : public carriers::DirectoryPicker {
    Q_OBJECT
public:
    list_recipients(platform::db::Database& db, bool editMode, QWidget* parent = nullptr);
    explicit list_recipients(const core::WindowContext& context);

    QTableView* const lstRecipients;

    void done(int result) override;

protected:
    void edit(const QString& name) override;
    carriers::Outcome remove(const QString& name) override;
};

}  // namespace recipients
