// The program's windows: one line per window of the window table that is built. A window still to
// come is listed in kNotBuilt instead, so that its menu items stay disabled.
#include "twp/core/ui/window_factories.h"

#include "twp/core/compose_model.h"
#include "twp/carriers/ui/frm_add_carrier.h"
#include "twp/carriers/ui/list_carriers.h"
#include "twp/mainwin/ui/frm_schedule.h"
#include "twp/reports/ui/frm_recipient_list.h"
#include "twp/reports/ui/frm_reports.h"

namespace twui {

using TWNet::WindowId;

const WindowFactories& program_windows()
{
    static const WindowFactories windows{
        {WindowId::frmSchedule, make_window<mainwin::frmSchedule>()},
        {WindowId::frmAddCarrier, make_window<carriers::frmAddCarrier>()},
        {WindowId::list_carriers, make_window<carriers::list_carriers>()},
        {WindowId::frmReports, make_window<reports::frmReports>()},
        {WindowId::frmRecipientList, make_window<reports::frmRecipientList>()},
    };
    return windows;
}

namespace {

const WindowId kNotBuilt[] = {
    WindowId::frmImportTdw32,    WindowId::frmImportRH,      WindowId::frmImportText,   WindowId::frmExportToNet,
    WindowId::frmExportText,     WindowId::setup_form,       WindowId::modem_setup,     WindowId::frmDisplayOptions,
    WindowId::frmPasswordSetup,  WindowId::frmGlobalSettings, WindowId::frmMorePresets, WindowId::preset_form,
    WindowId::frmModemScan,      WindowId::frmPortScan,
    WindowId::frmAddRecipient,   WindowId::list_recipients,  WindowId::add_group,       WindowId::list_groups,
    WindowId::frmInfo,           WindowId::sched_form,       WindowId::pending_form,    WindowId::sent_form,
    WindowId::bad_form,          WindowId::log_form,         WindowId::modem_log_form,
    WindowId::frmFolders,       WindowId::about_form,      WindowId::frmFailureWarning,
};

}  // namespace

std::span<const WindowId> windows_not_built() { return kNotBuilt; }

}  // namespace twui
