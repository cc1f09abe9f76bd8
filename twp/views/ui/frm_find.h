#pragma once
// The Find window: searches the rows of one list (the activity log's lines or the message
// history's rows) for a text, forward or backward from the selected row, and selects the next row
// that holds it. Modeless and kept on top; at most one exists, and a Find button always opens a
// new, empty one. It closes with the window it serves.
#include "twp/views/find_rows.h"

#include <QDialog>
#include <QModelIndex>
#include <QPointer>
#include <QVariant>
#include <functional>

class QAbstractItemView;
class QLabel;
class QLineEdit;
class QPushButton;

namespace views {

class frmFind : public QDialog {
    Q_OBJECT
public:
    // Closes the open Find window, if any, and opens a new one over source, searching list.
    static frmFind* open_for(QWidget* source, QAbstractItemView* list);
    // The open Find window, or nullptr.
    static frmFind* current();
    QWidget* source() const { return m_source; }

    QLabel* lblFind = nullptr;
    QLineEdit* txtFind = nullptr;
    QPushButton* btnFindPrev = nullptr;
    QPushButton* btnFindNext = nullptr;
    QPushButton* btnCancel = nullptr;

    void search(FindDirection direction);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool event(QEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    frmFind(QWidget* source, QAbstractItemView* list);
    // The shown cells of a row joined by tabs.
    QString row_text(int row) const;

    QPointer<QWidget> m_source;
    QPointer<QAbstractItemView> m_list;
    bool m_searching = false;
    // The search ended away from this window (its progress or message took the activation): the
    // activation that brings it back keeps the focus where the user was; so do those until
    // m_back_until (on the monotonic clock), the window system's own passes on its way back.
    bool m_back_from_search = false;
    qint64 m_back_until = 0;
    // Closed by the user (not with its window, nor for a new Find): the list it searched takes
    // the focus back.
    bool m_focus_back = true;
};

}  // namespace views
