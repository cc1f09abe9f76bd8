#include "twp/carriers/ui/list_carriers.h"

#include "twp/carriers/directory_delete.h"
#include "twp/carriers/ui/frm_add_carrier.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/window_factories.h"

#include <memory>

namespace carriers {

namespace {

PickerKind carrierKind()
{
    tw::TableQuery q;
    q.columns = {{QStringLiteral("Carrier"), QStringLiteral("tw_name"), tw::SortKind::Text, false, {}}};
    q.from = QStringLiteral("tw_carriers");
    q.procedure = QStringLiteral("Procedure: list_carriers activate");
    return {QStringLiteral("Carrier"), QStringLiteral("lstCarriers"), q, {{0, Qt::AscendingOrder, tw::SortKind::Text}}};
}

}  // namespace

list_carriers::list_carriers(twdb::Database& db, bool editMode, QWidget* parent)
    : DirectoryPicker(db, editMode, carrierKind(), parent), lstCarriers(list())
{
    setObjectName(QStringLiteral("list_carriers"));
}

list_carriers::list_carriers(const twui::WindowContext& context)
    : list_carriers(TWNet::global_db(), context.params.job == TWNet::WindowParams::Job::Edit, context.owner)
{
}

void list_carriers::edit(const QString& name)
{
    std::unique_ptr<frmAddCarrier> editor(frmAddCarrier::openEdit(db(), name, this));
    if (editor)
        editor->exec();
}

Outcome list_carriers::remove(const QString& name) { return deleteCarrier(db(), name); }

}  // namespace carriers
