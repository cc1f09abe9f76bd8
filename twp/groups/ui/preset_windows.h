#pragma once
// The preset windows: the list of the 100 presets with its eight sort orders, the editor of one
// preset, and the quick editor of a quick button's preset. The presets live in
// core::preset_table(); the rules are in twp/groups/preset_rules.h. What they change in the main
// window (the message, the quick buttons' captions) goes through the compose model's calls.
#include "twp/core/ui/dialog_frame.h"
#include "twp/groups/preset_rules.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTableView;

namespace core {
class ComposeModel;
class SortProxy;
class TableModel;
struct WindowContext;
}
namespace platform::db {
class Database;
}

namespace groups {

class frmMorePresets : public QDialog {
    Q_OBJECT
public:
    // global offers the recipients' labels; the presets are saved where the settings say.
    frmMorePresets(platform::db::Database& global, core::ComposeModel* compose, QWidget* parent = nullptr);
    explicit frmMorePresets(const core::WindowContext& context);

    QTableView* lstPresets = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnCancel = nullptr;  // "Close"
    QPushButton* btnAccept = nullptr;  // "Apply"

    // The eight orders by their stored names; each stores its name as display.preset_sort_order.
    void apply_order(PresetOrder order);
    PresetOrder order() const { return m_order; }
    void header_clicked(int column);
    // The preset of the selected row, or 0.
    int selected_preset() const;
    QString cell(int row, int column) const;

    void edit();
    void apply();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void fill();

    platform::db::Database& m_global;
    core::ComposeModel* m_compose;
    core::TableModel* m_rows = nullptr;
    core::SortProxy* m_proxy = nullptr;
    PresetOrder m_order = PresetOrder::SortByIndexAscending;
    bool m_laying_out = false;
};

class frmEditMorePresets : public core::DialogFrame {
    Q_OBJECT
public:
    // global offers the recipients; the presets are saved where the settings say.
    frmEditMorePresets(platform::db::Database& global, int preset, QWidget* parent = nullptr);

    QLineEdit* txtDescription = nullptr;
    QComboBox* lstRecipient = nullptr;
    QPlainTextEdit* txtMessage = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnAccept = nullptr;

    void apply();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    platform::db::Database& m_global;
    int m_preset;
};

class preset_form : public core::DialogFrame {
    Q_OBJECT
public:
    preset_form(platform::db::Database& global, int preset, core::ComposeModel* compose, QWidget* parent = nullptr);
    explicit preset_form(const core::WindowContext& context);

    QLineEdit* fbutton = nullptr;
    QComboBox* lstRecipient = nullptr;
    QPlainTextEdit* preset_text = nullptr;
    QPushButton* close_button = nullptr;  // "Close"
    QPushButton* apply_button = nullptr;  // "Apply"

    void apply();

private:
    platform::db::Database& m_global;
    int m_preset;
    core::ComposeModel* m_compose;
};

}  // namespace groups
