#pragma once
// The carrier picker: the carriers by name, refilled each time the window becomes active (so an
// edit made in the editor shows), and one action on the first selected row: open the editor on it,
// or delete it after a question.
#include <QDialog>

class QPushButton;
class QTableView;

namespace tw { class TableModel; }
namespace twdb { class Database; }
namespace twui { struct WindowContext; }

namespace carriers {

class list_carriers : public QDialog {
    Q_OBJECT
public:
    list_carriers(twdb::Database& db, bool editMode, QWidget* parent = nullptr);
    // As the window table opens it: edit or delete mode from its parameters.
    explicit list_carriers(const twui::WindowContext& context);

    QTableView* lstCarriers = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnClose = nullptr;
    tw::TableModel* model() const { return m_model; }

protected:
    bool event(QEvent* e) override;

private:
    void refill();
    void act();

    twdb::Database& m_db;
    bool m_editMode;
    tw::TableModel* m_model = nullptr;
};

}  // namespace carriers
