// The program's windows: one line per window of the window table that is built. A window still to
// come is listed in kNotBuilt instead, so that its menu items stay disabled.
#include "twp/core/ui/window_factories.h"

#include "twp/core/compose_model.h"
#include "twp/carriers/ui/frm_add_carrier.h"
#include "twp/carriers/ui/list_carriers.h"
#include "twp/groups/ui/group_editor.h"
#include "twp/groups/ui/group_windows.h"
#include "twp/groups/ui/preset_windows.h"
#include "twp/mainwin/ui/frm_schedule.h"

namespace twui {

using TWNet::WindowId;

const WindowFactories& program_windows()
{
    static const WindowFactories windows{
        {WindowId::frmSchedule, make_window<mainwin::frmSchedule>()},
        {WindowId::frmAddCarrier, make_window<carriers::frmAddCarrier>()},
        {WindowId::list_carriers, make_window<carriers::list_carriers>()},
        {WindowId::add_group, make_window<groups::add_group>()},
        {WindowId::list_groups, make_window<groups::list_groups>()},
        {WindowId::frmMorePresets, make_window<groups::frmMorePresets>()},
        {WindowId::preset_form, make_window<groups::preset_form>()},
    };
    return windows;
}

namespace {

const WindowId kNotBuilt[] = {
    WindowId::frmImportTdw32,    WindowId::frmImportRH,      WindowId::frmImportText,   WindowId::frmExportToNet,
    WindowId::frmExportText,     WindowId::setup_form,       WindowId::modem_setup,     WindowId::frmDisplayOptions,
    WindowId::frmPasswordSetup,  WindowId::frmGlobalSettings,
    WindowId::frmModemScan,      WindowId::frmPortScan,
    WindowId::frmAddRecipient,   WindowId::list_recipients,
    WindowId::frmInfo,           WindowId::sched_form,       WindowId::pending_form,    WindowId::sent_form,
    WindowId::bad_form,          WindowId::log_form,         WindowId::modem_log_form,  WindowId::frmReports,
    WindowId::frmRecipientList,  WindowId::frmFolders,       WindowId::about_form,      WindowId::frmFailureWarning,
};

}  // namespace

std::span<const WindowId> windows_not_built() { return kNotBuilt; }

}  // namespace twui
