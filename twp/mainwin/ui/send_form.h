#pragma once
// The main window "Tidewell Pro": the message box, the two pick lists, SEND, the toolbars, the
// quick preset buttons, the counters and the menu bar. It lives as long as the program; closing it
// ends the program.
//
// Its controls stand where the layout rules put them (send_form_layout.h). Those rules count in
// twips; the window maps them to pixels with a scale taken from the desktop font, so that the
// controls keep their proportions to the text they show. Stored window placements (the display
// settings) are in screen twips (core::twips_per_pixel()).
#include "twp/core/compose_model.h"
#include "twp/mainwin/ui/program_windows.h"
#include "twp/mainwin/ui/send_button.h"
#include "twp/mainwin/send_form_layout.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QToolButton;
class QKeyEvent;

namespace core {
class DisabledWindow;
class RecipientListModel;
}

namespace intake {
struct ReceivedRecord;
}
namespace mainwin {

class CounterBar;
class Heartbeat;
class HeartbeatHost;
class HeartbeatWork;
class MessageTextEdit;

// What the window calls that other parts of the program provide. Unset entries are skipped
// (tests, and parts that are not built in yet).
struct SendFormHooks {
    // Core integration (registry key, name lists, window hook, database password).
    std::function<void()> update_integration_settings;
    std::function<void(int)> update_integration_running;
    std::function<void()> export_recipient_names;
    std::function<void()> export_group_names;
    std::function<void()> hook_window;
    std::function<void()> unhook_window;
    std::function<void()> put_reg_values;
    // Scheduler, counters and cancel-all; the window's own (on the heartbeat's work) when unset.
    std::function<void()> schedule_messages;
    std::function<void()> update_counters;
    std::function<void()> cancel_all_messages;
    // One heartbeat tick (repeat_timer's Timer event); the window's own (heartbeat.h) when unset.
    std::function<void()> heartbeat;
    // Where the closing ends the program; the program's exit when unset.
    std::function<void()> end_program;
    // The transaction number of a Send; core::get_unique when unset.
    std::function<long()> draw_unique;
    // A stop request of another program (Stop = 1 in the integration key); never when unset.
    std::function<bool()> stop_request;
    // The windows the menus, shortcuts, panels and buttons open (the window table's); a window
    // without a factory is a part that is not there yet.
    core::WindowFactories windows = mainwin::program_windows();
};

class send_form : public QMainWindow {
    Q_OBJECT
public:
    // Creating the window is its Load: placement, integration, fonts, limits and optional controls
    // from the settings store, which must be loaded first.
    explicit send_form(SendFormHooks hooks = {}, QWidget* parent = nullptr);
    ~send_form() override;

    SendFormHooks& hooks() { return m_hooks; }
    // The message being composed: the pick lists, the schedule chosen, the preset used last.
    core::ComposeModel& compose() { return m_compose; }

    // --- controls, named as the window names them
    QToolBar* tbrMain = nullptr;
    QLabel* fDialerStatus = nullptr;
    QLabel* Label1 = nullptr;  // "Message Text"
    QLabel* Label2 = nullptr;  // "Recipients"
    QLabel* Label3 = nullptr;  // "Selected Recipients"
    QLabel* lblCC = nullptr;
    QLabel* cc = nullptr;
    QListView* unpicked = nullptr;
    QListView* picked = nullptr;
    QToolButton* tbrClearRecipients = nullptr;
    QToolButton* tbrClearMessage = nullptr;
    QToolButton* tbrSchedule = nullptr;
    MessageTextEdit* message = nullptr;
    std::array<QPushButton*, 5> btnProg{};
    QPushButton* btnProgMore = nullptr;
    SendButton* send = nullptr;
    CounterBar* sbrCounters = nullptr;
    QTimer* repeat_timer = nullptr;  // the heartbeat; off until the start-up switches it on

    // --- menu bar
    QMenu* mnuFile = nullptr;
    QMenu* mnuTools = nullptr;
    QMenu* mnuCarriers = nullptr;
    QMenu* mnuRecipients = nullptr;
    QMenu* mnuGroups = nullptr;
    QMenu* mnuView = nullptr;
    QMenu* mnuReports = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction *import_tidewell32 = nullptr, *import_relayhub = nullptr, *import_text = nullptr;
    QAction *export_relayhub = nullptr, *export_text = nullptr, *exit = nullptr;
    QAction *setup_general = nullptr, *setup_modem = nullptr, *setup_display = nullptr;
    QAction *setup_passwords = nullptr, *setup_user_global = nullptr;
    QAction *check_spell = nullptr, *presets = nullptr, *modem_scan = nullptr, *port_scan = nullptr;
    QAction *carriers_add = nullptr, *carriers_edit = nullptr, *carriers_delete = nullptr;
    QAction *recipients_add = nullptr, *recipients_edit = nullptr, *recipients_delete = nullptr;
    QAction *groups_add = nullptr, *groups_edit = nullptr, *groups_delete = nullptr, *groups_members = nullptr;
    QAction *scheduled = nullptr, *pending = nullptr, *sent = nullptr, *bad = nullptr;
    QAction *history = nullptr, *log = nullptr, *view_connection_monitor = nullptr;
    QAction *rptSentRecipient = nullptr, *rptSentDate = nullptr, *rptSentCarrier = nullptr;
    QAction *mnuScheduledRecipient = nullptr, *rptScheduledDate = nullptr, *rptScheduledCarrier = nullptr;
    QAction *mnuStatisticsRecipient = nullptr, *mnuStatisticsDate = nullptr, *mnuStatisticsCarrier = nullptr;
    QAction *mnuListRecipients = nullptr, *mnuListGroups = nullptr, *mnuListCarriers = nullptr;
    QAction *Contents = nullptr, *keyboard_shortcuts = nullptr, *mouse_shortcuts = nullptr;
    QAction *help_website = nullptr, *folders = nullptr, *about = nullptr;

    // The left button went down on a pick list and its click is not handled yet; with the Shift
    // state it had.
    bool pick_mouse_down = false;
    bool pick_shift_down = false;

    // --- procedures
    void send_click();  // SEND
    void upfocus_click();  // focus ends on Recipients
    void upfocus2_click();  // focus ends on Selected Recipients
    void focus_list(QListView* list);
    void clear_message();  // tbrClearMessage
    void clear_recipients();  // tbrClearRecipients
    void schedule_message();  // tbrSchedule
    Q_INVOKABLE void schedule_messages();  // the scheduler
    Q_INVOKABLE void update_counters();  // the counters and open queue views
    // A queue view's Cancel: the next counter update shows no failure warning for it.
    Q_INVOKABLE void suppress_failure_warning();
    void cancel_all_messages();
    void go_to_systray();
    void restore_from_systray();
    void on_activate();  // the window became the active window

    // --- heartbeat, window messages, engine status
    // A record of another program (the engine's monitor and status lines, send requests).
    void ReceiveWM(quint32 kind, const QString& text);
    // The engine status label: its text as set ("\r\n" between two lines), shown on two lines.
    QString dialer_status() const { return m_dialerStatus; }
    void set_dialer_status(const QString& text);
    // The queue work of the heartbeat on the program's global database, made at first use (once
    // the start-up has left the databases as they stay); records received before are handled then.
    HeartbeatWork& work();
    // The closing for a stop request: the closing sequence without the pending question, since
    // the program ends whatever the answer.
    void stop_program();

    // --- menus, shortcuts, presets, status bar
    // Opens the window of a window-table opener ("carriers_edit", "panel_pend", ...) with its gate
    // and modality, and the opener's parameters unless others are given; says so when that part is
    // not there yet.
    core::OpenResult open_window(const char* item, const core::WindowParams* params = nullptr);
    void not_there_yet();
    // A mouse button down on quick button k (1..5).
    void quick_button_down(int k, Qt::MouseButton button);
    // Preset n (1..100) into the message box: its recipient selected alone, its text inserted.
    void insert_preset(int n);
    void prog_more_click();
    void panel_click(int panel, bool right_button);
    // The spell check of the message text: the Tools item (from_menu) or a double click in it.
    void spell_check(bool from_menu);
    void show_help_file();
    void show_website();
    // The last button pressed on the status bar was the right one.
    bool status_right_click = false;

    // "Disables" the main window while a handler or a modal window of its own runs: the window
    // waits (core::DisabledWindow), held: no input reaches it, its controls keep their look.
    void set_main_enabled(bool enabled);
    bool main_enabled() const;

    // The activity monitor window (the queue views' subsystem builds it).
    void set_monitor(QWidget* monitor) { m_monitor = monitor; }
    QWidget* monitor() const { return m_monitor; }
    bool tray_icon_shown() const;

    // Twips of the layout rules per pixel.
    double layout_scale() const { return m_scale; }
    // Lays the controls out for the present size.
    void apply_layout();

    // The message box's longest text, from display.max_msg_length.
    int max_message_length() const;
    // After Display Setup applied: the message length, the optional controls, the fonts, the
    // recipient lists and the layout follow the display settings at once.
    void display_settings_changed();
    // The quick buttons show the descriptions of presets 1 to 5 (after the presets were reloaded).
    void caption_quick_buttons();

public slots:
    // The heartbeat tick (Timer event of repeat_timer): runs hooks().heartbeat.
    void repeat_timer_Timer();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    void build_controls();
    void build_menus();
    void wire_menus();
    void build_shortcuts();
    void act_on_record(const intake::ReceivedRecord& r);
    void load();
    void place_window();
    void apply_fonts();
    void fit_captions();
    void hide_optional_controls();
    void update_minimum_size();
    void message_changed();
    void place_counter();
    void list_clicked(QListView* list, int row);
    void list_key_enter(QListView* list);
    // A list that takes the keyboard shows its current row, selected (the first when it has none),
    // so Enter moves the entry the user sees and Down goes to the next one.
    static void show_current(QListView* list);
    void minimized();
    void restored();
    bool closing_sequence(bool ask = true);
    void refilled();
    void animate_send_caption();
    void set_rect(QWidget* w, const TwipRect& r);
    core::RecipientListModel& model_of(const QListView* list) const;

    SendFormHooks m_hooks;
    core::ComposeModel m_compose;
    SendFormGeometry m_geom = design_geometry();
    double m_scale = 15.0;
    QWidget* m_canvas = nullptr;
    QPointer<QWidget> m_monitor;
    QSystemTrayIcon* m_tray = nullptr;
    QRect m_restore_outer;  // a stored outer frame, to take again once the frame is known
    bool m_frame_corrected = false;
    std::unique_ptr<core::DisabledWindow> m_waiting;  // while the main window is "disabled"

    std::unique_ptr<HeartbeatWork> m_work;
    std::unique_ptr<HeartbeatHost> m_heartbeatHost;
    std::unique_ptr<Heartbeat> m_heartbeat;
    std::vector<std::pair<quint32, QString>> m_earlyRecords;  // received before the work was made
    QString m_dialerStatus;
};

// The heartbeat's calls on this window (send_form_heartbeat.cpp).
std::unique_ptr<HeartbeatHost> make_heartbeat_host(send_form& window);

}  // namespace mainwin
