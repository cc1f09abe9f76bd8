#include "twp/carriers/ui/directory_picker.h"

#include "platform/seams/prompt.h"
#include "twp/core/ui/disabled_window.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace carriers {

DirectoryPicker::DirectoryPicker(platform::db::Database& db, bool editMode, PickerKind kind, QWidget* parent)
    : DialogFrame(parent, (editMode ? QStringLiteral("Edit ") : QStringLiteral("Delete ")) + kind.noun), m_db(db),
      m_editMode(editMode), m_noun(kind.noun)
{
    m_model = new core::TableModel([this]() -> platform::db::Database& { return m_db; }, std::move(kind.query), this);
    m_model->set_sort_keys(kind.order);

    m_list = new QTableView(this);
    m_list->setObjectName(kind.listName);
    m_list->setAccessibleName(kind.noun + QStringLiteral("s"));
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setTabKeyNavigation(false);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->verticalHeader()->hide();
    m_list->setMinimumSize(280, 260);
    body()->addWidget(m_list);

    btnEdit = add_button(editMode ? QStringLiteral("Edit") : QStringLiteral("Delete"), QDialogButtonBox::AcceptRole);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnClose = add_button(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    connect(btnEdit, &QPushButton::clicked, this, &DirectoryPicker::act);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QTableView::doubleClicked, this, &DirectoryPicker::act);
}

bool DirectoryPicker::event(QEvent* e)
{
    // Each activation reads the list again, so what the editor changed shows on return.
    if (e->type() == QEvent::WindowActivate)
        refill();
    return DialogFrame::event(e);
}

void DirectoryPicker::refill()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_model->open();
    m_model->fetch_all();
    QApplication::restoreOverrideCursor();
    // No row is picked for the user: the activation that refills the list may come just after
    // the click that picked one, and the action must never fall on a row nobody chose. Set
    // explicitly, the empty current row also keeps the list from putting its cursor on the first
    // row when it takes the focus, so the first arrow key picks the first row.
    m_list->setCurrentIndex(QModelIndex());
    m_list->clearSelection();
}

void DirectoryPicker::act()
{
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    int first = rows.first().row();
    for (const QModelIndex& r : rows)
        first = std::min(first, r.row());
    const QString name = m_model->value(first, 0).toString();
    if (m_editMode) {
        edit(name);
        refill();
        return;
    }
    const QString noun = m_noun.toLower();
    if (platform::msgbox(QStringLiteral("Delete the %1 %2?").arg(noun, name), platform::Buttons::YesNo,
                         QStringLiteral("Delete ") + m_noun, platform::Icon::Question)
        != platform::Answer::Yes)
        return;
    // Disabled while the deletion runs, so a second press cannot start another.
    Outcome o;
    {
        const core::DisabledWindow disabled(this);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        o = remove(name);
        QApplication::restoreOverrideCursor();
    }
    if (o.kind == Outcome::Refused)
        platform::msgbox(o.text, platform::Buttons::Ok, o.title);
    refill();
}

}  // namespace carriers
