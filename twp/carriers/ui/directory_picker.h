#pragma once
// What the carrier and the recipient pickers share: a list of names refilled each time the window
// becomes active (so an edit made in the editor shows on return), and one action on the first
// selected row, counted from the top: open the editor on it, or delete it after a question. Enter
// and a double click on a row do what the action button does.
#include "twp/carriers/carrier_store.h"
#include "twp/core/table_model.h"
#include "twp/core/ui/dialog_frame.h"

class QPushButton;
class QTableView;

namespace platform::db {
class Database;
}

namespace carriers {

// What one picker lists.
struct PickerKind {
    QString noun;  // "Carrier", "Recipient": captions and the delete question
    QString listName;  // the list's object name
    core::TableQuery query;  // the name in column 0
    core::SortKeys order;
};

class DirectoryPicker : public core::DialogFrame {
    Q_OBJECT
public:
    QPushButton* btnEdit = nullptr;
    QPushButton* btnClose = nullptr;
    core::TableModel* model() const { return m_model; }
    QTableView* list() const { return m_list; }
    bool editMode() const { return m_editMode; }

protected:
    DirectoryPicker(platform::db::Database& db, bool editMode, PickerKind kind, QWidget* parent);

    // Opens the editor on the name, modally; the picker goes on when it has closed.
    virtual void edit(const QString& name) = 0;
    // Deletes the row, or answers the refusal.
    virtual Outcome remove(const QString& name) = 0;

    bool event(QEvent* e) override;
    platform::db::Database& db() const { return m_db; }

private:
    void refill();
    void act();

    platform::db::Database& m_db;
    bool m_editMode;
    QString m_noun;
    core::TableModel* m_model = nullptr;
    QTableView* m_list = nullptr;
};

}  // namespace carriers
