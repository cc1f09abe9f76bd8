// The program's windows: one line per window of the window table that is built. A window still to
// come is listed in kNotBuilt instead, so that its menu items stay disabled.
#include "twp/core/ui/window_factories.h"

#include "twp/core/compose_model.h"
#include "twp/carriers/ui/frm_add_carrier.h"
#include "twp/carriers/ui/list_carriers.h"
#include "twp/exchange/ui/frm_export_text.h"
#include "twp/exchange/ui/frm_export_to_net.h"
#include "twp/exchange/ui/frm_import_rh.h"
#include "twp/exchange/ui/frm_import_tdw32.h"
#include "twp/exchange/ui/frm_import_text.h"
#include "twp/mainwin/ui/frm_schedule.h"
#include "twp/views/ui/message_view.h"
#include "twp/views/ui/modem_log_form.h"

namespace twui {

using TWNet::WindowId;

const WindowFactories& program_windows()
{
    static const WindowFactories windows{
        {WindowId::frmSchedule, make_window<mainwin::frmSchedule>()},
        {WindowId::frmAddCarrier, make_window<carriers::frmAddCarrier>()},
        {WindowId::list_carriers, make_window<carriers::list_carriers>()},
        {WindowId::sched_form, make_window<views::sched_form>()},
        {WindowId::pending_form, make_window<views::pending_form>()},
        {WindowId::sent_form, make_window<views::sent_form>()},
        {WindowId::bad_form, make_window<views::bad_form>()},
        {WindowId::log_form, make_window<views::log_form>()},
        {WindowId::modem_log_form, make_window<views::modem_log_form>()},
        {WindowId::frmExportText, make_window<twexchange::frmExportText>()},
        {WindowId::frmImportText, make_window<twexchange::frmImportText>()},
        {WindowId::frmImportTdw32, make_window<twexchange::frmImportTdw32>()},
        {WindowId::frmImportRH, make_window<twexchange::frmImportRH>()},
        {WindowId::frmExportToNet, make_window<twexchange::frmExportToNet>()},
    };
    return windows;
}

namespace {

const WindowId kNotBuilt[] = {
    WindowId::setup_form,       WindowId::modem_setup,     WindowId::frmDisplayOptions,
    WindowId::frmPasswordSetup,  WindowId::frmGlobalSettings, WindowId::frmMorePresets, WindowId::preset_form,
    WindowId::frmModemScan,      WindowId::frmPortScan,
    WindowId::frmAddRecipient,   WindowId::list_recipients,  WindowId::add_group,       WindowId::list_groups,
    WindowId::frmInfo,           WindowId::frmReports,
    WindowId::frmRecipientList,  WindowId::frmFolders,       WindowId::about_form,      WindowId::frmFailureWarning,
};

}  // namespace

std::span<const WindowId> windows_not_built() { return kNotBuilt; }

}  // namespace twui
