#pragma once
// Every window the main program opens from its menus, shortcuts, status-bar panels, quick buttons
// and toolbar, as data: which window, how it opens, behind which password, and what it is told
// about its job. The windows themselves register their factories with the window library
// (twp/core/ui/window_factories.h); this table stays free of widgets so its rules are tested
// without any.
#include <QString>
#include <QAnyStringView>
#include <span>

namespace core {

// The windows by the names they carry. A window of another area adds its id here and a factory
// in the window library.
enum class WindowId {
    frmImportTdw32,
    frmImportRH,
    frmImportText,
    frmExportToNet,
    frmExportText,
    setup_form,
    modem_setup,
    frmDisplayOptions,
    frmPasswordSetup,
    frmGlobalSettings,
    frmMorePresets,
    preset_form,
    frmModemScan,
    frmPortScan,
    frmAddCarrier,
    list_carriers,
    frmAddRecipient,
    list_recipients,
    add_group,
    list_groups,
    frmInfo,
    sched_form,
    pending_form,
    sent_form,
    bad_form,
    log_form,
    modem_log_form,
    frmReports,
    frmRecipientList,
    frmFolders,
    about_form,
    frmFailureWarning,
    frmSchedule,
};

enum class Modality {
    Modal,  // modal over the main window; the opener waits until it closes
    ModalMainDisabled,  // the main window disabled while it is open, enabled again when it closes
    FreeStanding,  // not modal; an open one comes to the front instead of a second one
};

// The password an opener asks for before the window opens.
enum class Gate {
    None,
    Maintenance,  // level 0: directory editing, import, export
    Setup,  // level 1: the settings windows
};
// The level check_password_level takes for a gate (only for gates other than None).
int gate_level(Gate gate);

// What the window is told about its job, handed to its constructor. Only the fields its window
// reads mean anything.
struct WindowParams {
    enum class Job {
        Default,
        Add,  // frmAddCarrier, frmAddRecipient: a new entry (EditMode False)
        Edit,  // list_carriers, list_recipients, list_groups: edit the chosen entry
        Delete,  // the same lists: delete it
        Members,  // list_groups: set the chosen group's members
    };
    Job job = Job::Default;
    // frmReports, frmRecipientList: 1-3 sent by recipient, date/time, carrier; 11-13 scheduled;
    // 21-23 statistics; 31 recipients, 32 groups, 33 carriers.
    int report_type = 0;
    int preset_index = 0;  // preset_form: the preset it edits (1..100)
    bool info_filter = false;  // frmInfo: opens as the recipient filter ...
    QString info_name;  // ... or shows this short name's details
    QString info_group_label;  // a group's display name without its mark; empty: a recipient

    bool operator==(const WindowParams&) const = default;
};

struct WindowInfo {
    WindowId id;
    const char* name;  // the window's object name
    Modality modality;
};

// One way to open a window: a menu item or another control of the main window.
struct WindowOpener {
    const char* item;  // object name of the menu item, or of the opener outside the menus
    const char* menu;  // the menu path ("&File/&Import"); empty outside the menus
    const char* caption;  // the menu item's caption; empty outside the menus
    WindowId window;
    Gate gate = Gate::None;
    const char* prompt = "";  // what the password prompt shows
    WindowParams params = {};
};

std::span<const WindowInfo> window_infos();
const WindowInfo& window_info(WindowId id);

std::span<const WindowOpener> window_openers();
// The opener of an item name; nullptr when there is none.
const WindowOpener* find_opener(QAnyStringView item);

}  // namespace core
