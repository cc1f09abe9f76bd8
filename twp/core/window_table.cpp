/*
 * Holds two constant tables and the lookups over them. kWindows gives a window its object name and
 * the way it opens; kOpeners lists the ways to reach a window, with the password gate, the prompt
 * and the parameters that go with each. The two are joined by WindowId: find_opener() turns an
 * item name into its opener, and window_info() turns that opener's window into its row. For
 * example, "groups_edit" leads to list_groups behind the maintenance gate with Job::Edit, and the
 * row of list_groups says Modal.
 */
#include "twp/core/window_table.h"

#include "twp/core/access_passwords.h"

#include <algorithm>
#include <stdexcept>

namespace core {

namespace {

using M = Modality;
using W = WindowId;
using Job = WindowParams::Job;

// One row for each WindowId. Rows are found by id, so their order is free, but a new id needs a
// row here: the compiler does not notice a gap, and window_info() throws for it. The modality
// belongs to the window and not to the opener, so the three openers of list_groups all open it the
// same way. A change here therefore reaches every menu item, panel or button that leads to the
// window.
const WindowInfo kWindows[] = {
    {W::frmImportTdw32, "frmImportTdw32", M::Modal},
    {W::frmImportRH, "frmImportRH", M::Modal},
    {W::frmImportText, "frmImportText", M::Modal},
    {W::frmExportToNet, "frmExportToNet", M::Modal},
    {W::frmExportText, "frmExportText", M::Modal},
    {W::setup_form, "setup_form", M::Modal},
    {W::modem_setup, "modem_setup", M::Modal},
    {W::frmDisplayOptions, "frmDisplayOptions", M::Modal},
    {W::frmPasswordSetup, "frmPasswordSetup", M::Modal},
    {W::frmGlobalSettings, "frmGlobalSettings", M::Modal},
    {W::frmMorePresets, "frmMorePresets", M::ModalMainDisabled},
    {W::preset_form, "preset_form", M::ModalMainDisabled},
    {W::frmModemScan, "frmModemScan", M::ModalMainDisabled},
    {W::frmPortScan, "frmPortScan", M::ModalMainDisabled},
    {W::frmAddCarrier, "frmAddCarrier", M::Modal},
    {W::list_carriers, "list_carriers", M::Modal},
    {W::frmAddRecipient, "frmAddRecipient", M::Modal},
    {W::list_recipients, "list_recipients", M::Modal},
    {W::add_group, "add_group", M::Modal},
    {W::list_groups, "list_groups", M::Modal},
    {W::frmInfo, "frmInfo", M::Modal},
    {W::sched_form, "sched_form", M::FreeStanding},
    {W::pending_form, "pending_form", M::FreeStanding},
    {W::sent_form, "sent_form", M::FreeStanding},
    {W::bad_form, "bad_form", M::FreeStanding},
    {W::log_form, "log_form", M::FreeStanding},
    {W::modem_log_form, "modem_log_form", M::FreeStanding},
    {W::frmReports, "frmReports", M::Modal},
    {W::frmRecipientList, "frmRecipientList", M::Modal},
    {W::frmFolders, "frmFolders", M::Modal},
    {W::about_form, "about_form", M::Modal},
    {W::frmFailureWarning, "frmFailureWarning", M::FreeStanding},
    {W::frmSchedule, "frmSchedule", M::Modal},
};

// Prompts that several openers share, so that their wording stays the same: the three imports, the
// five settings windows, and the two group items that edit a group or set its members. Prompts of
// the other gated rows stand in the rows themselves.
const char* const kImport = "A password is required to import data";
const char* const kSetup = "A password is required for the setup screens";
const char* const kEditGroups = "A password is required to edit groups";

// Parameters that differ from the defaults only in the job. Lists that serve several purposes
// depend on it: "carriers_edit" and "carriers_delete" open the same list_carriers and differ here
// in Job::Edit and Job::Delete.
WindowParams job(Job j)
{
    WindowParams p;
    p.job = j;
    return p;
}
// Parameters that carry only a report number; the job stays Default. The tens give the kind of
// report and the units the order or the list, so 12 is scheduled messages by date/time. Rows that
// use this spell out Gate::None and an empty prompt, because the initialisers of a row go by
// position and params comes last.
WindowParams report(int type)
{
    WindowParams p;
    p.report_type = type;
    return p;
}
// Opens frmInfo as the recipient filter. The "recipient_details" row opens the same window without
// this flag, and its names are known only at the click, so the table cannot hold them. The same
// goes for the preset number of "btnProg", which stays 0 here although presets count from 1.
WindowParams filter()
{
    WindowParams p;
    p.info_filter = true;
    return p;
}

// Every menu item and submenu has an access key of its own within its menu, except where the
// captions themselves share one (Scheduled and Sent in View; Recipients and Reports on the bar).
const WindowOpener kOpeners[] = {
    {"import_tidewell32", "&File/&Import", "From &Tidewell32", W::frmImportTdw32, Gate::Maintenance, kImport},
    {"import_relayhub", "&File/&Import", "From &Relayhub", W::frmImportRH, Gate::Maintenance, kImport},
    {"import_text", "&File/&Import", "From Text &File", W::frmImportText, Gate::Maintenance, kImport},
    // It writes carrier passwords out, as the text export does: the same gate.
    {"export_relayhub", "&File/&Export", "To &Relayhub", W::frmExportToNet, Gate::Maintenance,
     "A password is required to export data"},
    {"export_text", "&File/&Export", "To Text &File", W::frmExportText, Gate::Maintenance,
     "A password is required to export data"},

    {"setup_general", "&Tools/&Settings", "&General", W::setup_form, Gate::Setup, kSetup},
    {"setup_modem", "&Tools/&Settings", "&Connection", W::modem_setup, Gate::Setup, kSetup},
    {"setup_display", "&Tools/&Settings", "&Display", W::frmDisplayOptions, Gate::Setup, kSetup},
    {"setup_passwords", "&Tools/&Settings", "&Passwords", W::frmPasswordSetup, Gate::Setup, kSetup},
    {"setup_user_global", "&Tools/&Settings", "&User/Global", W::frmGlobalSettings, Gate::Setup, kSetup},
    {"presets", "&Tools", "&Preset Messages", W::frmMorePresets},
    {"modem_scan", "&Tools", "&Modem Scan", W::frmModemScan},
    {"port_scan", "&Tools", "P&ort Scan", W::frmPortScan},

    {"carriers_add", "&Carriers", "&Add", W::frmAddCarrier, Gate::Maintenance, "A password is required to add carriers",
     job(Job::Add)},
    {"carriers_edit", "&Carriers", "&Edit", W::list_carriers, Gate::Maintenance,
     "A password is required to edit carriers", job(Job::Edit)},
    {"carriers_delete", "&Carriers", "&Delete", W::list_carriers, Gate::Maintenance,
     "A password is required to delete carriers", job(Job::Delete)},
    {"recipients_add", "&Recipients", "&Add", W::frmAddRecipient, Gate::Maintenance,
     "A password is required to add recipients", job(Job::Add)},
    {"recipients_edit", "&Recipients", "&Edit", W::list_recipients, Gate::Maintenance,
     "A password is required to edit recipients", job(Job::Edit)},
    {"recipients_delete", "&Recipients", "&Delete", W::list_recipients, Gate::Maintenance,
     "A password is required to delete recipients", job(Job::Delete)},
    {"groups_add", "&Groups", "&Add", W::add_group, Gate::Maintenance, "A password is required to add groups"},
    {"groups_edit", "&Groups", "&Edit", W::list_groups, Gate::Maintenance, kEditGroups, job(Job::Edit)},
    {"groups_delete", "&Groups", "&Delete", W::list_groups, Gate::Maintenance,
     "A password is required to delete groups", job(Job::Delete)},
    {"groups_members", "&Groups", "&Members", W::list_groups, Gate::Maintenance, kEditGroups, job(Job::Members)},

    {"scheduled", "&View", "&Scheduled", W::sched_form},
    {"pending", "&View", "&Pending", W::pending_form},
    {"sent", "&View", "&Sent", W::sent_form},
    {"bad", "&View", "&Bad", W::bad_form},
    {"history", "&View", "&History", W::log_form},
    {"log", "&View", "&Activity Log", W::modem_log_form},

    {"rptSentRecipient", "&Reports/&Sent Messages", "by &Recipient", W::frmReports, Gate::None, "", report(1)},
    {"rptSentDate", "&Reports/&Sent Messages", "by &Date/Time", W::frmReports, Gate::None, "", report(2)},
    {"rptSentCarrier", "&Reports/&Sent Messages", "by &Carrier", W::frmReports, Gate::None, "", report(3)},
    {"mnuScheduledRecipient", "&Reports/Scheduled &Messages", "by &Recipient", W::frmReports, Gate::None, "",
     report(11)},
    {"rptScheduledDate", "&Reports/Scheduled &Messages", "by &Date/Time", W::frmReports, Gate::None, "", report(12)},
    {"rptScheduledCarrier", "&Reports/Scheduled &Messages", "by &Carrier", W::frmReports, Gate::None, "", report(13)},
    {"mnuStatisticsRecipient", "&Reports/S&tatistics", "by &Recipient", W::frmReports, Gate::None, "", report(21)},
    {"mnuStatisticsDate", "&Reports/S&tatistics", "by &Date/Time", W::frmReports, Gate::None, "", report(22)},
    {"mnuStatisticsCarrier", "&Reports/S&tatistics", "by &Carrier", W::frmReports, Gate::None, "", report(23)},
    {"mnuListRecipients", "&Reports/&Lists", "&Recipients", W::frmRecipientList, Gate::None, "", report(31)},
    {"mnuListGroups", "&Reports/&Lists", "&Groups", W::frmRecipientList, Gate::None, "", report(32)},
    {"mnuListCarriers", "&Reports/&Lists", "&Carriers", W::frmRecipientList, Gate::None, "", report(33)},

    {"folders", "&Help", "&Folders", W::frmFolders},
    {"about", "&Help", "&About", W::about_form},

    // Outside the menus. The status-bar panels (the right button on "Pend:" cancels instead).
    {"panel_sched", "", "", W::sched_form},
    {"panel_pend", "", "", W::pending_form},
    {"panel_sent", "", "", W::sent_form},
    {"panel_bad", "", "", W::bad_form},
    // "More" and Ctrl+P; a quick button pressed with another than the left mouse button, with
    // the preset's number.
    {"btnProgMore", "", "", W::frmMorePresets},
    {"btnProg", "", "", W::preset_form},
    // Ctrl+F and the right button on Recipients; Shift with a click on an entry, with its names.
    {"recipient_filter", "", "", W::frmInfo, Gate::None, "", filter()},
    {"recipient_details", "", "", W::frmInfo},
    {"tbrSchedule", "", "", W::frmSchedule},
    // The heartbeat's count of a changed Bad number.
    {"failure_warning", "", "", W::frmFailureWarning},
};

}  // namespace

// Whatever is not Setup gets the maintenance level, Gate::None included. A caller must therefore
// test for None first, or an opener without a gate would ask for the maintenance password.
int gate_level(Gate gate) { return gate == Gate::Setup ? kSetupLevel : kMaintenanceLevel; }

// The span looks into the static table, so it stays valid while the program runs and nothing is
// copied.
std::span<const WindowInfo> window_infos() { return kWindows; }

// Searches the rows from the top and returns a reference into the table, which the caller may
// keep.
const WindowInfo& window_info(WindowId id)
{
    for (const WindowInfo& w : kWindows)
        if (w.id == id)
            return w;
    // A missing row is a mistake in the program and not in its input, so it throws instead of
    // returning a stand-by row with a wrong modality.
    throw std::logic_error("a window id without its row in the window table");
}

// In table order. Rows are built with job(), report() and filter(), which may run only at program
// start, so a static initialiser in another source file must not count on finding them filled.
std::span<const WindowOpener> window_openers() { return kOpeners; }

// Unlike window_info(), an unknown name is an ordinary result here, and the caller must check for
// nullptr. The pointer leads into the static table and is not the caller's to delete.
const WindowOpener* find_opener(QAnyStringView item)
{
    // The first match wins, so item names must stay unique over the menus and the openers outside
    // them: a second row with the same name would never be found.
    const auto* it = std::find_if(std::begin(kOpeners), std::end(kOpeners), [&](const WindowOpener& o) {
        // The comparison is case-sensitive, so "rptsentdate" does not find "rptSentDate". The
        // names in the table are read as Latin-1.
        return QAnyStringView::compare(item, QLatin1String(o.item)) == 0;
    });
    return it == std::end(kOpeners) ? nullptr : it;
}

}  // namespace core
