/*
 * Fills the shared directory picker with the carrier query and supplies its two actions. The
 * constructor used by the window table delegates to the main one, where Job::Edit gives edit mode
 * and any other job delete mode. edit() opens the editor on a name, and remove() passes the name
 * to deleteCarrier.
 */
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
    core::TableQuery q;
    q.columns = {{QStringLiteral("Carrier"), QStringLiteral("tw_name"), core::SortKind::Text, false, {}}};
    q.from = QStringLiteral("tw_carriers");
    q.procedure = QStringLiteral("Procedure: list_carriers activate");
    return {
        QStringLiteral("Carrier"), QStringLiteral("lstCarriers"), q, {{0, Qt::AscendingOrder, core::SortKind::Text}}};
}

}  // namespace

list_carriers::list_carriers(platform::db::Database& db, bool editMode, QWidget* parent)
    : DirectoryPicker(db, editMode, carrierKind(), parent), lstCarriers(list())
{
    setObjectName(QStringLiteral("list_carriers"));
}

list_carriers::list_carriers(const core::WindowContext& context)
    : list_carriers(core::global_db(), context.params.job == core::WindowParams::Job::Edit, context.owner)
{
}

void list_carriers::edit(const QString& name)
{
    // Null when the carrier is gone, which openEdit has already told the user. The unique_ptr
    // deletes the dialog when exec returns instead of leaving it to the parent picker.
    std::unique_ptr<frmAddCarrier> editor(frmAddCarrier::openEdit(db(), name, this));
    if (editor)
        editor->exec();
}

Outcome list_carriers::remove(const QString& name) { return deleteCarrier(db(), name); }

}  // namespace carriers
