#pragma once
// The five message list windows: the Scheduled, Pending, Sent and Bad queue views and the message
// history. One class, told its kind; the kinds differ only in data (view_kinds.h, view_rows.h,
// sort_orders.h) and in which buttons they have.
//
// The list is a table view over the shared table model and sort proxy: the model reads its rows a
// page at a time, so the history of a million messages opens as fast as a short queue. A queue
// view's Refresh (its button, the first activation, the main window's heartbeat) rereads the rows
// only when the file has changed since it last read them, and shows only rows that changed.
#include "twp/views/history_text.h"
#include "twp/views/view_kinds.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <vector>

class QPushButton;
class QTableView;

namespace core {
class ComposeModel;
class SortProxy;
class TableModel;
struct WindowContext;
}

namespace views {

class message_view : public QDialog {
    Q_OBJECT
public:
    // owner: the main window (its message box receives Copy); compose: the message being composed.
    message_view(ViewKind kind, QWidget* owner, core::ComposeModel* compose);
    ~message_view() override;

    ViewKind kind() const { return m_kind; }
    core::TableModel* model() const { return m_model; }
    core::SortProxy* proxy() const { return m_proxy; }

    QTableView* Status_Grid = nullptr;
    QPushButton* refresh_button = nullptr;  // queue views
    QPushButton* btnDetails = nullptr;
    QPushButton* btnCopy = nullptr;  // Copy in every window
    QPushButton* btnEdit = nullptr;  // Scheduled only: Edit
    QPushButton* btnCancel = nullptr;  // Pending, Scheduled
    QPushButton* btnRequeue = nullptr;  // Bad, Sent, History
    QPushButton* btnPrint = nullptr;  // History
    QPushButton* btnClipboard = nullptr;  // History
    QPushButton* btnFind = nullptr;  // History
    QPushButton* btnClose = nullptr;

    // The procedures behind the buttons.
    void refresh();  // queue views: reread when something changed
    void rebuild();  // read the rows again whatever changed, in the stored order
    void header_clicked(int column);
    void details();
    void copy();
    void edit();
    void requeue();
    void cancel();
    void print();
    void to_clipboard();
    void find();

    // The message ids of the selected rows in list order, and the first of them.
    std::vector<qint64> selected_ids() const;
    // The history's rows as the cells of its fixed-width text, in the order the list shows: the
    // rows the list holds from the list, the others read from the database and kept nowhere, so a
    // long history is neither read into the list nor held as one text. With a tick, the rows are
    // read a slice at a time and tick(share done) runs between slices, and may stop the work:
    // false then.
    bool history_rows(const std::function<void(const HistoryLine&)>& sink,
                      const std::function<bool(double)>& tick = {}) const;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    QPushButton* add_button(const QString& caption, const char* name);
    // False, the list and its header as they were, when tick ended the read of the new order.
    bool apply_order(const QString& name, const std::function<bool(double)>& tick = {});
    // The header shows the order stored (none: no order shown).
    void show_stored_order();
    // The keyboard's header click: a menu of the shown columns that sort, at the current cell;
    // the column chosen sorts as a click on its header does.
    void sort_menu();
    // What a screen reader is told of an order the list took: "Sorted by Sent To, ascending".
    QString order_told(const QString& name) const;
    void fit_columns();
    void apply_layout();
    void copy_or_edit(bool edit);

    ViewKind m_kind;
    QPointer<QWidget> m_owner;
    core::ComposeModel* m_compose;
    core::TableModel* m_model = nullptr;
    core::SortProxy* m_proxy = nullptr;
    std::vector<QPushButton*> m_buttons;  // left to right
    std::vector<int> m_least_widths;  // per model column, pixels
    bool m_first_activation = true;
    bool m_busy = false;
    bool m_laying_out = false;
};

// The windows as the window table names them.
class sched_form : public message_view {
    Q_OBJECT
public:
    explicit sched_form(const core::WindowContext& c);
};
class pending_form : public message_view {
    Q_OBJECT
public:
    explicit pending_form(const core::WindowContext& c);
};
class sent_form : public message_view {
    Q_OBJECT
public:
    explicit sent_form(const core::WindowContext& c);
};
class bad_form : public message_view {
    Q_OBJECT
public:
    explicit bad_form(const core::WindowContext& c);
};
class log_form : public message_view {
    Q_OBJECT
public:
    explicit log_form(const core::WindowContext& c);
};

}  // namespace views
