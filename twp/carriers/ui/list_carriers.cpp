#include "twp/carriers/ui/list_carriers.h"

#include "platform/seams/prompt.h"
#include "twp/carriers/directory_delete.h"
#include "twp/carriers/ui/frm_add_carrier.h"
#include "twp/core/table_model.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/window_factories.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>

namespace carriers {

list_carriers::list_carriers(twdb::Database& db, bool editMode, QWidget* parent)
    : QDialog(parent), m_db(db), m_editMode(editMode)
{
    setObjectName(QStringLiteral("list_carriers"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(editMode ? QStringLiteral("Edit Carrier") : QStringLiteral("Delete Carrier"));

    tw::TableQuery q;
    q.columns = {{QStringLiteral("Carrier"), QStringLiteral("tw_name")}};
    q.from = QStringLiteral("tw_carriers");
    q.procedure = QStringLiteral("Procedure: list_carriers activate");
    m_model = new tw::TableModel([this]() -> twdb::Database& { return m_db; }, q, this);
    m_model->set_sort_keys({{0, Qt::AscendingOrder, tw::SortKind::Text}});

    auto* layout = new QVBoxLayout(this);
    lstCarriers = new QTableView(this);
    lstCarriers->setObjectName(QStringLiteral("lstCarriers"));
    lstCarriers->setAccessibleName(QStringLiteral("Carriers"));
    lstCarriers->setModel(m_model);
    lstCarriers->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstCarriers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstCarriers->horizontalHeader()->setStretchLastSection(true);
    lstCarriers->verticalHeader()->hide();
    layout->addWidget(lstCarriers);
    auto* buttons = new QHBoxLayout;
    btnEdit = new QPushButton(editMode ? QStringLiteral("Edit") : QStringLiteral("Delete"), this);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnEdit->setDefault(true);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    buttons->addWidget(btnEdit);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    resize(300, 320);

    connect(btnEdit, &QPushButton::clicked, this, &list_carriers::act);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(lstCarriers, &QTableView::doubleClicked, this, &list_carriers::act);
}

list_carriers::list_carriers(const twui::WindowContext& context)
    : list_carriers(TWNet::global_db(), context.params.job == TWNet::WindowParams::Job::Edit, context.owner)
{
}

bool list_carriers::event(QEvent* e)
{
    // Each activation reads the list again, so what the editor changed shows on return.
    if (e->type() == QEvent::WindowActivate)
        refill();
    return QDialog::event(e);
}

void list_carriers::refill()
{
    m_model->open();
    m_model->fetch_all();
    if (m_model->rowCount() > 0)
        lstCarriers->selectRow(0);
}

void list_carriers::act()
{
    const QModelIndexList rows = lstCarriers->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    int first = rows.first().row();
    for (const QModelIndex& r : rows)
        first = std::min(first, r.row());
    const QString name = m_model->index(first, 0).data(tw::TableModel::ValueRole).toString();
    if (m_editMode) {
        std::unique_ptr<frmAddCarrier> editor(frmAddCarrier::openEdit(m_db, name, this));
        if (editor)
            editor->exec();
        refill();
        return;
    }
    if (tw::msgbox(QStringLiteral("Delete the carrier %1?").arg(name), tw::Buttons::YesNo,
                   QStringLiteral("Delete Carrier"), tw::Icon::Question)
        != tw::Answer::Yes)
        return;
    const Outcome o = deleteCarrier(m_db, name);
    if (o.kind == Outcome::Refused)
        tw::msgbox(o.text, tw::Buttons::Ok, o.title);
    refill();
}

}  // namespace carriers
