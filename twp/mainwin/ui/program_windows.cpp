// The program's windows: one line per window of the window table that is built.
#include "twp/mainwin/ui/program_windows.h"

#include "twp/core/compose_model.h"
#include "twp/carriers/ui/frm_add_carrier.h"
#include "twp/carriers/ui/list_carriers.h"
#include "twp/recipients/ui/list_recipients.h"
#include "twp/groups/ui/group_editor.h"
#include "twp/groups/ui/group_windows.h"
#include "twp/groups/ui/preset_windows.h"
#include "twp/exchange/ui/frm_export_text.h"
#include "twp/exchange/ui/frm_export_to_net.h"
#include "twp/exchange/ui/frm_import_rh.h"
#include "twp/exchange/ui/frm_import_tdw32.h"
#include "twp/exchange/ui/frm_import_text.h"
#include "twp/mainwin/ui/frm_schedule.h"
#include "twp/recipients/ui/frm_add_recipient.h"
#include "twp/recipients/ui/frm_info.h"
#include "twp/mainwin/ui/send_form.h"
#include "twp/mainwin/heartbeat_work.h"
#include "twp/settings/ui/about_form.h"
#include "twp/settings/ui/frm_display_options.h"
#include "twp/settings/ui/frm_failure_warning.h"
#include "twp/settings/ui/frm_folders.h"
#include "twp/settings/ui/frm_global_settings.h"
#include "twp/settings/ui/frm_modem_scan.h"
#include "twp/settings/ui/frm_port_scan.h"
#include "twp/settings/ui/frm_password_setup.h"
#include "twp/settings/ui/modem_setup.h"
#include "twp/settings/ui/setup_form.h"
#include "twp/views/ui/message_view.h"
#include "twp/views/ui/modem_log_form.h"
#include "twp/reports/ui/frm_recipient_list.h"
#include "twp/reports/ui/frm_reports.h"

namespace mainwin {

using core::make_window;
using core::WindowContext;
using core::WindowFactories;
using core::WindowId;

namespace {

// The settings windows that change what the main window shows tell it so.
core::WindowFactory display_options()
{
    // The factory runs each time the window is opened. An owner that is no send_form, or no owner
    // at all, makes the cast give null: the window is still built, but nothing is connected.
    return [](const WindowContext& c) -> QWidget* {
        auto* w = new settings::frmDisplayOptions(c);
        if (auto* main = qobject_cast<mainwin::send_form*>(c.owner))
            QObject::connect(w, &settings::frmDisplayOptions::applied, main,
                             &mainwin::send_form::display_settings_changed);
        return w;
    };
}

// Same pattern as display_options, for a narrower change: when this window reports that the
// presets were loaded again, the main window sets the captions of its quick buttons anew and
// leaves its other controls alone.
core::WindowFactory global_settings()
{
    // The connection is made inside the factory because the owner is known only when the window is
    // opened. Qt drops the connection by itself when either window is destroyed, so neither side
    // has to undo it.
    return [](const WindowContext& c) -> QWidget* {
        auto* w = new settings::frmGlobalSettings(c);
        if (auto* main = qobject_cast<mainwin::send_form*>(c.owner))
            QObject::connect(w, &settings::frmGlobalSettings::presets_reloaded, main,
                             &mainwin::send_form::caption_quick_buttons);
        return w;
    };
}

// Closing the warning counts again without a second warning for that count.
core::WindowFactory failure_warning()
{
    // The window is handed back unshown; the lambda connected here runs later, when the warning
    // reports that it has closed.
    return [](const WindowContext& c) -> QWidget* {
        auto* w = new settings::frmFailureWarning(c);
        // Giving main as the context object ties the lambda to its life: if the main window goes
        // first, the connection goes too and the captured pointer is not used again.
        if (auto* main = qobject_cast<mainwin::send_form*>(c.owner))
            QObject::connect(w, &settings::frmFailureWarning::closed, main, [main] {
                // The flag is raised for this one count. It has to be lowered right after it, or
                // later counts would keep quiet about new failures as well.
                main->work().counters.suppress_failure_warning = true;
                main->update_counters();
                main->work().counters.suppress_failure_warning = false;
            });
        return w;
    };
}

}  // namespace

// Hands out the one table that ties each window id to the function that makes its window. Looking
// up an entry creates no window; that happens when the factory is called with a WindowContext.
const core::WindowFactories& program_windows()
{
    // Built at the first call and kept until the program ends, so callers may hold on to the
    // reference. Most entries use make_window, which suits a window that needs nothing beyond its
    // context. frmInfo brings its own open function, and the three made by the functions above
    // also connect their window to the main window. A new window needs its line here, with its own
    // id.
    static const WindowFactories windows{
        {WindowId::frmSchedule, make_window<mainwin::frmSchedule>()},
        {WindowId::frmAddCarrier, make_window<carriers::frmAddCarrier>()},
        {WindowId::list_carriers, make_window<carriers::list_carriers>()},
        {WindowId::frmAddRecipient, make_window<recipients::frmAddRecipient>()},
        {WindowId::list_recipients, make_window<recipients::list_recipients>()},
        {WindowId::frmInfo, &recipients::frmInfo::open},
        {WindowId::add_group, make_window<groups::add_group>()},
        {WindowId::list_groups, make_window<groups::list_groups>()},
        {WindowId::frmMorePresets, make_window<groups::frmMorePresets>()},
        {WindowId::preset_form, make_window<groups::preset_form>()},
        {WindowId::setup_form, make_window<settings::setup_form>()},
        {WindowId::modem_setup, make_window<settings::modem_setup>()},
        {WindowId::frmDisplayOptions, mainwin::display_options()},
        {WindowId::frmPasswordSetup, make_window<settings::frmPasswordSetup>()},
        {WindowId::frmGlobalSettings, mainwin::global_settings()},
        {WindowId::frmFolders, make_window<settings::frmFolders>()},
        {WindowId::about_form, make_window<settings::about_form>()},
        {WindowId::frmFailureWarning, mainwin::failure_warning()},
        {WindowId::frmModemScan, make_window<settings::frmModemScan>()},
        {WindowId::frmPortScan, make_window<settings::frmPortScan>()},
        {WindowId::sched_form, make_window<views::sched_form>()},
        {WindowId::pending_form, make_window<views::pending_form>()},
        {WindowId::sent_form, make_window<views::sent_form>()},
        {WindowId::bad_form, make_window<views::bad_form>()},
        {WindowId::log_form, make_window<views::log_form>()},
        {WindowId::modem_log_form, make_window<views::modem_log_form>()},
        {WindowId::frmReports, make_window<reports::frmReports>()},
        {WindowId::frmRecipientList, make_window<reports::frmRecipientList>()},
        {WindowId::frmExportText, make_window<exchange::frmExportText>()},
        {WindowId::frmImportText, make_window<exchange::frmImportText>()},
        {WindowId::frmImportTdw32, make_window<exchange::frmImportTdw32>()},
        {WindowId::frmImportRH, make_window<exchange::frmImportRH>()},
        {WindowId::frmExportToNet, make_window<exchange::frmExportToNet>()},
    };
    return windows;
}

}  // namespace mainwin
