#pragma once
// The carrier picker: every carrier by name, to open in the editor or to delete.
#include "twp/carriers/ui/directory_picker.h"

namespace core {
struct WindowContext;
}

namespace carriers {

class list_carriers : public DirectoryPicker {
    Q_OBJECT
public:
    list_carriers(platform::db::Database& db, bool editMode, QWidget* parent = nullptr);
    // As the window table opens it: edit or delete mode from its parameters.
    explicit list_carriers(const core::WindowContext& context);

    QTableView* const lstCarriers;

protected:
    void edit(const QString& name) override;
    Outcome remove(const QString& name) override;
};

}  // namespace carriers
