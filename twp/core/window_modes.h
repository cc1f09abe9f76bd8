#pragma once
// What a menu item of the main window sets right before it opens a window that serves more than
// one purpose, so that the window knows its job when it loads. The values stay between uses.
namespace TWNet {

struct WindowModes {
    bool carrier_list_edit = false;    // list_carriers: edit (true) or delete a carrier
    bool recipient_list_edit = false;  // list_recipients: edit (true) or delete a recipient
    bool group_list_edit = false;      // list_groups: edit a group ...
    bool group_list_members = false;   // ... or set its members; both false: delete a group
    // The report frmReports or frmRecipientList builds: 1-3 sent by recipient, date/time, carrier;
    // 11-13 scheduled; 21-23 statistics; 31 recipients, 32 groups, 33 carriers.
    int report_type = 0;
    // The preset used or edited last (1..100); preset_form edits this one.
    int preset_index = 0;
};

WindowModes& window_modes();
void reset_window_modes();

}  // namespace TWNet
