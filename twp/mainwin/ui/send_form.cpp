/*
 * Builds the main window and runs composing, sending, the heartbeat, the tray icon and the
 * closing. The constructor makes menus and controls, wires them, then calls load, which places the
 * window and lays it out. Clicks and Enter move entries between the two models of m_compose;
 * send_click queues the picked ones with the text and then clears what is spent. Several paths
 * share repeat_timer: sending and closing stop it, resizing and restoring shorten it. Many steps
 * let waiting events run, so handlers can be entered again in the middle of another; m_waiting
 * marks the stretches in which the window is disabled.
 */
#include "twp/mainwin/ui/send_form.h"

#include "platform/seams/error_trap.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/compose_model.h"
#include "twp/core/db_access.h"
#include "twp/core/preset_store.h"
#include "twp/core/recipient_list.h"
#include "twp/core/settings_store.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/disabled_window.h"
#include "twp/core/ui/frame_placement.h"
#include "twp/core/ui/window_procs.h"
#include "twp/mainwin/ui/counter_bar.h"
#include "twp/mainwin/ui/frm_adhoc.h"
#include "twp/mainwin/ui/frm_schedule.h"
#include "twp/mainwin/heartbeat.h"
#include "twp/mainwin/heartbeat_work.h"
#include "twp/mainwin/ui/mainwin_icons.h"
#include "twp/mainwin/ui/message_box_edit.h"
#include "twp/mainwin/ui/quick_button.h"
#include "twp/mainwin/send_rows.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cmath>

namespace mainwin {

namespace {

// The pick lists' entries as the lists show them: their text alone. The entries' model keeps more
// columns (short name, address...), and Qt tells a screen reader of a list's items by counting
// every column of its model, so a reader walking the list or following its current row heard
// those hidden fields instead of the entry's text. Rows are the model's own, one for one.
class ShownTextOnly : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Reports one column for the top level once the source has any: a source with four columns
    // shows as one. It is 0 without a source, and 0 below a valid parent because list rows have no
    // children.
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return sourceModel() && !parent.isValid() && sourceModel()->columnCount() > 0 ? 1 : 0;
    }
};

const QString kDisplay = QStringLiteral("display");
const QString kTitle = QStringLiteral("Tidewell Pro");

// The desktop font's line height against the 13 pixels the layout's twips were drawn for.
constexpr double kDesignLineHeight = 13.0;
// A twip is 1/1440 inch, so a 96 dpi screen has 1440 / 96 = 15 twips to a pixel.
constexpr double kDesignTwipsPerPixel = 15.0;

// Flags come back as numbers, not bools. The remove_... settings count as set at -1 alone, while
// large_font, small_font and clear_on_send count as set at any value but 0; keep the test that
// belongs to each.
std::int32_t setting_long(const char* name) { return core::get_setting_long(kDisplay, QLatin1String(name)); }
std::int32_t setting_flag(const char* name) { return core::get_setting_flag(kDisplay, QLatin1String(name)); }
void put_display(const char* name, qlonglong value) { core::put_setting(kDisplay, QLatin1String(name), value); }

// Lets waiting events run around a short pause, as the caption animation and the closing do.
void wait_seconds(double seconds)
{
    // Events run before the pause so that a requested repaint gets drawn, and after it for
    // whatever came in meanwhile. Their handlers can change the window's state, so callers must
    // not rely on what they read before the call.
    platform::do_events();
    platform::sleep_ms(qint64(std::lround(seconds * 1000)));
    platform::do_events();
}

// Design sizes are relative to a base of 8.25 points: with a 10 point desktop font, 9.75 becomes
// 10 * 9.75 / 8.25, about 11.8. The base must have its size in points, since a font set in pixels
// reports -1.
QFont scaled(const QFont& base, double designPoints)
{
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * designPoints / 8.25);
    return f;
}

QFont bold(QFont f)
{
    f.setBold(true);
    return f;
}

// The state is a set of flags, and a window can be minimized and maximized at once, so all three
// are masked together. closing_sequence stores a placement only for a window that passes this
// test.
bool normal_state(const QWidget* w)
{
    return !(w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

qlonglong twips(int pixels) { return qlonglong(std::lround(core::to_twips(pixels))); }

}  // namespace

send_form::send_form(SendFormHooks hooks, QWidget* parent) : QMainWindow(parent), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("send_form"));
    setWindowTitle(kTitle);
    setWindowIcon(tool_icon(ToolIcon::Program));
    // Registered before anything is built, because the hooks that load calls may already ask for
    // the program's main window.
    core::set_main_window(this);

    const double line = QFontMetricsF(QApplication::font()).height();
    // m_scale is the number of twips per pixel. A 13 pixel line gives 15; a 26 pixel line gives
    // 7.5, so every control gets twice the pixels. The clamp keeps a small font from shrinking the
    // layout below its design and stops the growth at 15 / 6 = 2.5 times. The inner max guards
    // against dividing by 0.
    m_scale = std::clamp(kDesignTwipsPerPixel * kDesignLineHeight / std::max(line, 1.0), 6.0, kDesignTwipsPerPixel);

    repeat_timer = new QTimer(this);
    repeat_timer->setObjectName(QStringLiteral("repeat_timer"));
    // The timer is only set up here. It starts running through MainWindowHost::start_heartbeat, or
    // when send_click restarts it on its way out.
    repeat_timer->setInterval(5000);
    connect(repeat_timer, &QTimer::timeout, this, &send_form::repeat_timer_Timer);
    // Alerts keep coming in while the window waits for a window of its own (the spell check, a
    // box): intake, scheduler and engine supervision go on at each turn of the waiting events.
    core::DisabledWindow::keep_running(repeat_timer);
    // The host has to exist first: the heartbeat is built on references to it and to the timer.
    m_heartbeatHost = make_heartbeat_host(*this);
    m_heartbeat = std::make_unique<Heartbeat>(*repeat_timer, *m_heartbeatHost);

    build_menus();
    build_controls();
    wire_menus();
    connect(&m_compose.unpicked(), &core::RecipientListModel::refilled, this, &send_form::refilled);
    m_compose.insert_preset = [this](int n) { insert_preset(n); };
    m_compose.caption_quick_buttons = [this] {
        // Does the same as the method of this name, for code that has the compose model but not
        // the window.
        for (size_t i = 0; i < btnProg.size(); ++i)
            btnProg[i]->setText(core::preset_table()[i + 1][1]);
    };
    // Has to come last: load sets fonts, captions and geometry on the controls made above.
    load();
}

send_form::~send_form()
{
    // Ends the disabled state while the window is still whole; left to the members' own
    // destruction, it would end after this body, with the window no longer registered.
    m_waiting.reset();
    // Another window may have been registered since; its entry must stay.
    if (core::main_window() == this)
        core::set_main_window(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Controls and menus

void send_form::build_controls()
{
    m_canvas = new QWidget(this);
    m_canvas->setObjectName(QStringLiteral("canvas"));
    setCentralWidget(m_canvas);
    // The canvas's own resize drives the layout, through eventFilter.
    m_canvas->installEventFilter(this);

    tbrMain = new QToolBar(m_canvas);
    tbrMain->setObjectName(QStringLiteral("tbrMain"));
    tbrMain->setIconSize(QSize(22, 22));
    tbrMain->setMovable(false);
    // The view buttons trigger the menu actions instead of opening windows themselves, so the menu
    // and the toolbar run the same code. The actions are looked up when the button is pressed, not
    // when it is made.
    auto tool = [this](ToolIcon icon, const QString& tip, const std::function<void()>& act) {
        QAction* a = tbrMain->addAction(tool_icon(icon), tip);
        a->setToolTip(tip);
        connect(a, &QAction::triggered, this, act);
    };
    tool(ToolIcon::CancelAll, QStringLiteral("Cancel all pending messages"), [this] { cancel_all_messages(); });
    tbrMain->addSeparator();
    tool(ToolIcon::Scheduled, QStringLiteral("Scheduled messages"), [this] { scheduled->trigger(); });
    tool(ToolIcon::Pending, QStringLiteral("Pending messages"), [this] { pending->trigger(); });
    tool(ToolIcon::Sent, QStringLiteral("Sent messages"), [this] { sent->trigger(); });
    tool(ToolIcon::Bad, QStringLiteral("Bad messages"), [this] { bad->trigger(); });
    tbrMain->addSeparator();
    tool(ToolIcon::History, QStringLiteral("History"), [this] { history->trigger(); });
    tbrMain->addSeparator();
    tool(ToolIcon::ActivityLog, QStringLiteral("Activity Log"), [this] { log->trigger(); });
    // This action is checkable, so a press of the button flips the menu's check mark as well.
    tool(ToolIcon::ActivityMonitor, QStringLiteral("Activity Monitor"), [this] { view_connection_monitor->trigger(); });

    fDialerStatus = new QLabel(m_canvas);
    fDialerStatus->setObjectName(QStringLiteral("fDialerStatus"));
    fDialerStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fDialerStatus->setFont(scaled(QApplication::font(), 6.75));

    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, m_canvas);
        l->setObjectName(QLatin1String(name));
        l->setFont(bold(QApplication::font()));
        return l;
    };
    Label2 = label("Label2", QStringLiteral("Recipients"));
    Label3 = label("Label3", QStringLiteral("Selected Recipients"));
    Label1 = label("Label1", QStringLiteral("Message Text"));
    lblCC = label("lblCC", QStringLiteral("Characters"));
    lblCC->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cc = label("cc", QStringLiteral("0"));
    cc->setFont(QApplication::font());
    cc->setContentsMargins(3, 0, 0, 0);

    // The lists and the message box are named after the captions above them for a screen reader
    // (Ctrl+R and Ctrl+E reach the lists, not their captions).
    auto list = [this](const char* name, core::RecipientListModel& model, QLabel* caption) {
        auto* v = new QListView(m_canvas);
        v->setObjectName(QLatin1String(name));
        v->setAccessibleName(caption->text());
        // Owned by the view, so it goes with it. It passes rows through one for one, so a row
        // number from the view can be used directly on the compose model.
        auto* shown = new ShownTextOnly(v);
        shown->setSourceModel(&model);
        v->setModel(shown);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setSelectionMode(QAbstractItemView::SingleSelection);
        v->setUniformItemSizes(true);
        v->setAlternatingRowColors(false);
        // Both filters are needed: keys and focus changes go to the view, mouse events go to its
        // viewport.
        v->installEventFilter(this);
        v->viewport()->installEventFilter(this);
        return v;
    };
    unpicked = list("unpicked", m_compose.unpicked(), Label2);
    picked = list("picked", m_compose.picked(), Label3);
    // The click comes after the press has passed through eventFilter, which is where the flags
    // that list_clicked reads are set.
    connect(unpicked, &QListView::clicked, this, [this](const QModelIndex& i) { list_clicked(unpicked, i.row()); });
    connect(picked, &QListView::clicked, this, [this](const QModelIndex& i) { list_clicked(picked, i.row()); });

    auto single = [this](const char* name, ToolIcon icon, const QString& tip) {
        auto* b = new QToolButton(m_canvas);
        b->setObjectName(QLatin1String(name));
        b->setIcon(tool_icon(icon));
        b->setIconSize(QSize(22, 22));
        b->setToolTip(tip);
        b->setAccessibleName(tip);  // a picture alone says nothing to a screen reader
        b->setAutoRaise(true);
        return b;
    };
    tbrClearRecipients = single("tbrClearRecipients", ToolIcon::ClearRecipients,
                                QStringLiteral("Clear Selected Recipients"));
    tbrClearMessage = single("tbrClearMessage", ToolIcon::ClearMessage, QStringLiteral("Clear Message Text"));
    tbrSchedule = single("tbrSchedule", ToolIcon::Schedule, QStringLiteral("Schedule This Message"));
    tbrSchedule->setIconSize(QSize(28, 28));
    connect(tbrClearRecipients, &QToolButton::clicked, this, &send_form::clear_recipients);
    connect(tbrClearMessage, &QToolButton::clicked, this, &send_form::clear_message);
    connect(tbrSchedule, &QToolButton::clicked, this, &send_form::schedule_message);

    message = new MessageTextEdit(m_canvas);
    message->setObjectName(QStringLiteral("message"));
    message->setAccessibleName(Label1->text());
    connect(message, &QPlainTextEdit::textChanged, this, &send_form::message_changed);

    for (int i = 0; i < 5; ++i) {
        // These captions last until caption_quick_buttons replaces them with the presets' own.
        auto* b = new QuickButton(QStringLiteral("Prog %1").arg(i + 1), m_canvas);
        b->setObjectName(QStringLiteral("btnProg%1").arg(i + 1));
        b->setFont(bold(QApplication::font()));
        b->setAutoDefault(false);
        // A mouse button going down on a quick button acts at once (wire_menus) and the press
        // goes no further, so a click comes only from the keyboard: it does what the left
        // mouse button does.
        connect(b, &QPushButton::clicked, this, [this, i] { quick_button_down(i + 1, Qt::LeftButton); });
        btnProg[size_t(i)] = b;
    }
    btnProgMore = new QPushButton(QStringLiteral("More"), m_canvas);
    btnProgMore->setObjectName(QStringLiteral("btnProgMore"));
    btnProgMore->setFont(bold(QApplication::font()));
    btnProgMore->setAutoDefault(false);
    connect(btnProgMore, &QPushButton::clicked, this, &send_form::prog_more_click);

    send = new SendButton(QStringLiteral("SEND"), m_canvas);
    send->setObjectName(QStringLiteral("send"));
    QFont sendFont = scaled(QApplication::font(), 15.75);
    // Qt takes the first family that is installed; the desktop's own comes last, so there is
    // something to fall back on.
    sendFont.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), sendFont.family()});
    sendFont.setBold(true);
    sendFont.setItalic(true);
    send->setFont(sendFont);
    send->setAutoDefault(false);
    connect(send, &QPushButton::clicked, this, &send_form::send_click);

    sbrCounters = new CounterBar(m_canvas);
}

void send_form::build_menus()
{
    QMenuBar* bar = menuBar();
    auto menu = [](QMenuBar* b, const char* name, const QString& caption) {
        QMenu* m = b->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        return m;
    };
    auto sub = [](QMenu* parent, const QString& caption) { return parent->addMenu(caption); };
    auto item = [](QMenu* m, const char* name, const QString& caption) {
        QAction* a = m->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;  // wired in wire_menus()
    };
    // An item opening a window: its caption is the window table's.
    auto window_item = [&item](QMenu* m, const char* name) {
        // The action's object name is also its key in the window table, so renaming one means
        // renaming the other. An unknown name stops a debug build at the assertion; with
        // assertions off, the item gets an empty caption.
        const core::WindowOpener* o = core::find_opener(name);
        Q_ASSERT_X(o, "send_form::build_menus", name);
        return item(m, name, o ? QString::fromUtf8(o->caption) : QString());
    };

    mnuFile = menu(bar, "mnuFile", QStringLiteral("&File"));
    QMenu* imp = sub(mnuFile, QStringLiteral("&Import"));
    import_tidewell32 = window_item(imp, "import_tidewell32");
    import_relayhub = window_item(imp, "import_relayhub");
    import_text = window_item(imp, "import_text");
    QMenu* exp = sub(mnuFile, QStringLiteral("&Export"));
    export_relayhub = window_item(exp, "export_relayhub");
    export_text = window_item(exp, "export_text");
    mnuFile->addSeparator();
    exit = mnuFile->addAction(QStringLiteral("E&xit"));
    exit->setObjectName(QStringLiteral("exit"));
    // Going through close() leads to closeEvent, so this item asks and stores the same things as
    // the close button in the window's frame.
    connect(exit, &QAction::triggered, this, [this] { platform::runAsInput([this] { close(); }); });

    mnuTools = menu(bar, "mnuTools", QStringLiteral("&Tools"));
    QMenu* setup = sub(mnuTools, QStringLiteral("&Settings"));
    setup_general = window_item(setup, "setup_general");
    setup_modem = window_item(setup, "setup_modem");
    setup_display = window_item(setup, "setup_display");
    setup_passwords = window_item(setup, "setup_passwords");
    setup_user_global = window_item(setup, "setup_user_global");
    check_spell = item(mnuTools, "check_spell", QStringLiteral("&Check Spelling"));
    presets = window_item(mnuTools, "presets");
    mnuTools->addSeparator();
    modem_scan = window_item(mnuTools, "modem_scan");
    port_scan = window_item(mnuTools, "port_scan");

    mnuCarriers = menu(bar, "mnuCarriers", QStringLiteral("&Carriers"));
    carriers_add = window_item(mnuCarriers, "carriers_add");
    carriers_edit = window_item(mnuCarriers, "carriers_edit");
    carriers_delete = window_item(mnuCarriers, "carriers_delete");

    mnuRecipients = menu(bar, "mnuRecipients", QStringLiteral("&Recipients"));
    recipients_add = window_item(mnuRecipients, "recipients_add");
    recipients_edit = window_item(mnuRecipients, "recipients_edit");
    recipients_delete = window_item(mnuRecipients, "recipients_delete");

    mnuGroups = menu(bar, "mnuGroups", QStringLiteral("&Groups"));
    groups_add = window_item(mnuGroups, "groups_add");
    groups_edit = window_item(mnuGroups, "groups_edit");
    groups_delete = window_item(mnuGroups, "groups_delete");
    groups_members = window_item(mnuGroups, "groups_members");

    mnuView = menu(bar, "mnuView", QStringLiteral("&View"));
    scheduled = window_item(mnuView, "scheduled");
    pending = window_item(mnuView, "pending");
    sent = window_item(mnuView, "sent");
    bad = window_item(mnuView, "bad");
    history = window_item(mnuView, "history");
    log = window_item(mnuView, "log");
    mnuView->addSeparator();
    view_connection_monitor = mnuView->addAction(QStringLiteral("Activity &Monitor"));
    view_connection_monitor->setObjectName(QStringLiteral("view_connection_monitor"));
    // The check mark is state, not decoration: resizeEvent and restored read it to decide whether
    // to bring the monitor back.
    view_connection_monitor->setCheckable(true);

    mnuReports = menu(bar, "mnuReports", QStringLiteral("&Reports"));
    QMenu* rs = sub(mnuReports, QStringLiteral("&Sent Messages"));
    rptSentRecipient = window_item(rs, "rptSentRecipient");
    rptSentDate = window_item(rs, "rptSentDate");
    rptSentCarrier = window_item(rs, "rptSentCarrier");
    QMenu* rsc = sub(mnuReports, QStringLiteral("Scheduled &Messages"));
    mnuScheduledRecipient = window_item(rsc, "mnuScheduledRecipient");
    rptScheduledDate = window_item(rsc, "rptScheduledDate");
    rptScheduledCarrier = window_item(rsc, "rptScheduledCarrier");
    QMenu* rst = sub(mnuReports, QStringLiteral("S&tatistics"));
    mnuStatisticsRecipient = window_item(rst, "mnuStatisticsRecipient");
    mnuStatisticsDate = window_item(rst, "mnuStatisticsDate");
    mnuStatisticsCarrier = window_item(rst, "mnuStatisticsCarrier");
    QMenu* rl = sub(mnuReports, QStringLiteral("&Lists"));
    mnuListRecipients = window_item(rl, "mnuListRecipients");
    mnuListGroups = window_item(rl, "mnuListGroups");
    mnuListCarriers = window_item(rl, "mnuListCarriers");

    mnuHelp = menu(bar, "mnuHelp", QStringLiteral("&Help"));
    Contents = item(mnuHelp, "Contents", QStringLiteral("&Contents"));
    keyboard_shortcuts = item(mnuHelp, "keyboard_shortcuts", QStringLiteral("&Keyboard Shorcuts"));
    mouse_shortcuts = item(mnuHelp, "mouse_shortcuts", QStringLiteral("&Mouse Shortcuts"));
    help_website = item(mnuHelp, "help_website", QStringLiteral("&Website"));
    mnuHelp->addSeparator();
    folders = window_item(mnuHelp, "folders");
    about = window_item(mnuHelp, "about");
}

// ---------------------------------------------------------------------------------------------
// Creation

void send_form::load()
{
    // Comes first because it also sets the check mark of the monitor item, which later resizes
    // read.
    place_window();

    // Each hook may be empty and is then skipped, so the window can be built without the
    // integration behind it. MainWindowHost fills them in before it creates the window.
    if (m_hooks.hook_window)
        m_hooks.hook_window();
    if (m_hooks.update_integration_settings)
        m_hooks.update_integration_settings();
    // 1 stands for running; closing_sequence passes 0.
    if (m_hooks.update_integration_running)
        m_hooks.update_integration_running(1);
    if (m_hooks.export_recipient_names)
        m_hooks.export_recipient_names();
    if (m_hooks.export_group_names)
        m_hooks.export_group_names();

    apply_fonts();
    fit_captions();
    pick_mouse_down = false;
    message->setMaxLength(max_message_length());
    hide_optional_controls();
    // Has to follow fit_captions, which may have widened the label rectangles that the layout
    // works from.
    apply_layout();
}

void send_form::place_window()
{
    const std::int32_t width = setting_long("send_form_width");
    const std::int32_t height = setting_long("send_form_height");
    // A stored width or height of 0 counts as no stored placement. The window then gets its design
    // size in the centre of the screen and is moved 1200 twips to the left, which leaves more room
    // for the activity monitor on its right.
    if (width == 0 || height == 0) {
        // The design size covers the area below the menu bar, while resize includes the bar, so
        // its height is added.
        const int menu = menuBar()->sizeHint().height();
        resize(int(std::lround(kDefaultInnerWidth / m_scale)), int(std::lround(kDefaultInnerHeight / m_scale)) + menu);
        update_minimum_size();
        core::center_on_screen(this);
        move(pos().x() - core::to_pixels(1200), pos().y());
        const QRect outer = frameGeometry();
        put_display("connection_monitor_top", twips(outer.top()));
        // The monitor starts 20 twips to the right of the main window: with left 1500 and width
        // 7500 it gets 1500 + 7500 + 20 = 9020.
        put_display("connection_monitor_left", twips(outer.left()) + twips(outer.width()) + 20);
        put_display("connection_monitor_height", twips(outer.height()));
        put_display("connection_monitor_width", 4000);
        core::put_setting(kDisplay, QStringLiteral("connection_monitor_visible"), true);
        core::put_setting(kDisplay, QStringLiteral("connection_monitor_scroll"), true);
        view_connection_monitor->setChecked(true);
    } else {
        const int top = core::to_pixels(setting_long("send_form_top"));
        const int left = core::to_pixels(setting_long("send_form_left"));
        move(left, top);
        // The stored size includes the frame, but resize sets the size without it, so the window
        // is a frame too large at first. The rectangle is kept for showEvent, which has this
        // corrected once the frame is known.
        m_restore_outer = QRect(left, top, core::to_pixels(width), core::to_pixels(height));
        resize(m_restore_outer.size());
        update_minimum_size();
        view_connection_monitor->setChecked(setting_flag("connection_monitor_visible") != 0);
    }
}

void send_form::apply_fonts()
{
    const QFont base = QApplication::font();
    const QFont text = setting_flag("large_font") != 0 ? scaled(base, 9.75) : base;
    unpicked->setFont(text);
    picked->setFont(text);
    message->setFont(text);
    // Comes after large_font and wins for the two lists: with both set, the lists use 6.75 and the
    // message box keeps 9.75.
    if (setting_flag("small_font") != 0) {
        unpicked->setFont(scaled(base, 6.75));
        picked->setFont(scaled(base, 6.75));
    }
}

void send_form::fit_captions()
{
    // The captions keep their design widths unless the desktop font needs more.
    auto fit = [this](QLabel* label, TwipRect& r) {
        // Widths can only grow here. At 15 twips per pixel, a caption that needs 80 pixels asks
        // for (80 + 2) * 15 = 1230 twips; a wider design width stays as it is.
        r.width = std::max(r.width, (label->sizeHint().width() + 2) * m_scale);
    };
    fit(Label1, m_geom.Label1);
    fit(Label2, m_geom.Label2);
    fit(Label3, m_geom.Label3);
    fit(lblCC, m_geom.lblCC);
}

// A setting of 0 or below reaches the message box as no limit.
int send_form::max_message_length() const { return setting_long("max_msg_length"); }

void send_form::hide_optional_controls()
{
    // This method only hides, which is enough for freshly built controls. Bringing something back
    // after a change of settings is the work of display_settings_changed, so a new optional
    // control needs a line in both.
    if (setting_flag("remove_presets") == -1) {
        for (QPushButton* b : btnProg)
            b->hide();
        btnProgMore->hide();
        presets->setVisible(false);
    }
    if (setting_flag("remove_options") == -1)
        tbrSchedule->hide();
    if (setting_flag("remove_logs") == -1)
        for (QAction* a : {pending, bad, sent, scheduled, history, log})
            a->setVisible(false);
    if (setting_flag("remove_reports") == -1)
        mnuReports->menuAction()->setVisible(false);
}

void send_form::display_settings_changed()
{
    // A lower limit cuts a text that is already in the box at once.
    message->setMaxLength(max_message_length());
    const bool presetsShown = setting_flag("remove_presets") != -1;
    for (QPushButton* b : btnProg)
        b->setVisible(presetsShown);
    btnProgMore->setVisible(presetsShown);
    presets->setVisible(presetsShown);
    tbrSchedule->setVisible(setting_flag("remove_options") != -1);
    // Items hidden at the start stay hidden while the flag is set; a change now greys them.
    const bool logsOffered = setting_flag("remove_logs") != -1;
    for (QAction* a : {pending, bad, sent, scheduled, history, log}) {
        a->setEnabled(logsOffered);
        if (logsOffered)
            a->setVisible(true);
    }
    mnuReports->menuAction()->setVisible(setting_flag("remove_reports") != -1);
    apply_fonts();
    // The same call as the Clear Selected Recipients button makes, so applying display settings
    // does to the recipient lists what that button does.
    core::show_users();
    apply_layout();
}

void send_form::caption_quick_buttons()
{
    // The table's row 0 belongs to no quick button: button 0 shows row 1, button 4 shows row 5.
    // Column 1 holds the caption.
    for (size_t i = 0; i < btnProg.size(); ++i)
        btnProg[i]->setText(core::preset_table()[i + 1][1]);
}

// ---------------------------------------------------------------------------------------------
// Layout

void send_form::update_minimum_size()
{
    // The minimum is meant for the window with its frame, but setMinimumSize takes the size
    // without it. Before the window shows, the frame counts as 0, so showEvent has this run again
    // later. Rounding up keeps the result from falling short: 6000 twips at 14 per pixel are
    // 428.6, which becomes 429.
    const int extraW = frameGeometry().width() - width();
    const int extraH = frameGeometry().height() - height();
    setMinimumSize(int(std::ceil(kMinOuterWidth / m_scale)) - extraW,
                   int(std::ceil(kMinOuterHeight / m_scale)) - extraH);
}

void send_form::set_rect(QWidget* w, const TwipRect& r)
{
    // Edges are rounded, not sizes, so controls that share an edge in twips also meet in pixels.
    // At 15 per pixel, left 100 and width 100 give edges 7 and 13 and a width of 6; rounding the
    // width itself would give 7 and overlap the neighbour that starts at 13. A negative size
    // becomes 0.
    const int left = int(std::lround(r.left / m_scale));
    const int top = int(std::lround(r.top / m_scale));
    const int right = int(std::lround(r.right() / m_scale));
    const int bottom = int(std::lround(r.bottom() / m_scale));
    w->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

void send_form::apply_layout()
{
    // The counter's width depends on its digits, so it is measured before the layout uses it.
    cc->adjustSize();
    m_geom.cc.width = cc->width() * m_scale;
    // Works on the canvas, not the window, so the menu bar's height is already left out. The
    // rectangles in m_geom are updated in place and then turned into pixels one by one.
    layout_send_form(m_geom, m_canvas->width() * m_scale, m_canvas->height() * m_scale);

    set_rect(tbrMain, m_geom.tbrMain);
    set_rect(fDialerStatus, m_geom.fDialerStatus);
    set_rect(Label2, m_geom.Label2);
    set_rect(Label3, m_geom.Label3);
    set_rect(unpicked, m_geom.unpicked);
    set_rect(picked, m_geom.picked);
    set_rect(tbrClearRecipients, m_geom.tbrClearRecipients);
    set_rect(Label1, m_geom.Label1);
    set_rect(lblCC, m_geom.lblCC);
    set_rect(cc, m_geom.cc);
    set_rect(message, m_geom.message);
    set_rect(tbrClearMessage, m_geom.tbrClearMessage);
    set_rect(tbrSchedule, m_geom.tbrSchedule);
    for (size_t i = 0; i < btnProg.size(); ++i)
        set_rect(btnProg[i], m_geom.btnProg[i]);
    set_rect(btnProgMore, m_geom.btnProgMore);
    set_rect(send, m_geom.send);
    set_rect(sbrCounters, m_geom.sbrCounters);
}

void send_form::place_counter()
{
    // The counter ends at the message box's right edge and its caption ends where it begins.
    cc->adjustSize();
    m_geom.cc.width = cc->width() * m_scale;
    // With the message box at 100, 5000 wide, and a counter of 300, the counter starts at 4800; a
    // caption 900 wide then starts at 3900. This reads the message rectangle of the last layout,
    // and moves just these two labels so that typing need not lay out the whole window.
    m_geom.cc.left = m_geom.message.left + m_geom.message.width - m_geom.cc.width;
    m_geom.lblCC.left = m_geom.cc.left - m_geom.lblCC.width;
    set_rect(cc, m_geom.cc);
    set_rect(lblCC, m_geom.lblCC);
}

void send_form::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    if (isMinimized())
        return;
    // There is no monitor yet while the window is being built: MainWindowHost sets it after the
    // constructor returns.
    if (view_connection_monitor->isChecked() && m_monitor)
        m_monitor->show();
}

void send_form::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (m_frame_corrected)
        return;
    // The correction belongs to the first showing alone. Repeating it when the window comes back
    // from the tray would undo a move or resize by the user.
    m_frame_corrected = true;
    // The minimum size and a stored placement are outer sizes: they lose the frame again once it
    // is known, some time after the window shows.
    core::keep_frame_on(this, m_restore_outer, [this] { update_minimum_size(); });
}

void send_form::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    // Qt sends this event both when the window gains and when it loses activation; the second test
    // keeps the gain.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
        on_activate();
    } else if (e->type() == QEvent::WindowStateChange) {
        // Comparing the old state with the present one finds the step into or out of minimized.
        // Going between normal and maximized matches neither branch.
        const auto old = static_cast<QWindowStateChangeEvent*>(e)->oldState();
        if (isMinimized() && !(old & Qt::WindowMinimized))
            minimized();
        else if (!isMinimized() && (old & Qt::WindowMinimized))
            restored();
    }
}

void send_form::on_activate()
{
    try {
        auto& st = core::state();
        if (st.start_minimized) {
            showMinimized();
            // Lowered before the waiting events run, so that an activation among them doesn't
            // minimize the window again.
            st.start_minimized = false;
            platform::do_events();
            return;
        }
        if (isMinimized())
            return;
        if (m_monitor)
            m_monitor->setVisible(setting_flag("connection_monitor_visible") != 0);
    } catch (const platform::ProgramExit&) {
        // Must stand before the catch-all, which would otherwise swallow the exception that ends
        // the program.
        throw;
    } catch (...) {
        // Activation passes over its errors.
    }
}

void send_form::minimized()
{
    // With any value but -1 the window goes to the tray. The monitor is hidden either way, so that
    // it doesn't stay on the screen alone.
    if (setting_flag("minimize_to_taskbar") != -1)
        go_to_systray();
    if (m_monitor)
        m_monitor->hide();
}

void send_form::restored()
{
    if (view_connection_monitor->isChecked() && m_monitor)
        m_monitor->show();
    apply_layout();
    // Makes the next heartbeat come after 100 ms instead of up to 5 seconds. On a stopped timer
    // this sets the interval without starting it.
    repeat_timer->setInterval(100);
}

void send_form::go_to_systray()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;  // no notification area: the window stays on the task bar
    // Made when first needed and removed by restore_from_systray, so each trip to the tray builds
    // a new icon.
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(tool_icon(ToolIcon::Program), this);
        m_tray->setToolTip(kTitle);
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
            if (r == QSystemTrayIcon::Trigger)
                restore_from_systray();
        });
    }
    // The icon is shown before the window is hidden, so there is a way back at every moment.
    m_tray->show();
    hide();
}

void send_form::restore_from_systray()
{
    showNormal();
    // Lets the change of state be handled first, so that restored has run before the window is
    // raised.
    platform::do_events();
    raise();
    activateWindow();
    platform::do_events();
    show();
    platform::do_events();
    // Tested again because the events above may have run closing_sequence, which deletes the icon.
    if (m_tray) {
        m_tray->hide();
        // This runs inside the icon's own activated signal, where deleting the sender at once
        // would pull it away beneath the signal still being delivered.
        m_tray->deleteLater();
        m_tray = nullptr;
    }
}

bool send_form::tray_icon_shown() const { return m_tray && m_tray->isVisible(); }

// ---------------------------------------------------------------------------------------------
// Closing

void send_form::closeEvent(QCloseEvent* e)
{
    if (closing_sequence())
        e->accept();
    else
        e->ignore();
}

bool send_form::closing_sequence(bool ask)
{
    // Asked unless the pending count shown is 0 (also before the first count).
    if (ask && sbrCounters->count(3) != 0) {
        const platform::Answer a = platform::msgbox(
            QStringLiteral("Messages are still pending.  Are you sure you want to quit?"), platform::Buttons::YesNo,
            QStringLiteral("Quit While Sending?"), platform::Icon::Question);
        if (a != platform::Answer::Yes)
            return false;
    }
    // Stopped before the next events run, so that no heartbeat starts work while the program is
    // being taken down.
    repeat_timer->stop();
    setCursor(Qt::WaitCursor);
    platform::do_events();
    if (m_tray) {
        m_tray->hide();
        // Deleted at once, unlike in restore_from_systray: the event loop that a deferred deletion
        // needs may not run again.
        delete m_tray;
        m_tray = nullptr;
    }
    if (m_hooks.unhook_window)
        m_hooks.unhook_window();
    if (m_hooks.update_integration_running)
        m_hooks.update_integration_running(0);
    if (m_hooks.put_reg_values)
        m_hooks.put_reg_values();
    // A window that is hidden in the tray, minimized or maximized has no useful placement, so the
    // values stored earlier stay. Both placements are put into the settings before save_settings
    // runs below.
    if (normal_state(this) && isVisible()) {
        const QRect outer = frameGeometry();
        put_display("send_form_top", twips(outer.top()));
        put_display("send_form_left", twips(outer.left()));
        put_display("send_form_height", twips(outer.height()));
        put_display("send_form_width", twips(outer.width()));
    }
    if (m_monitor && m_monitor->isVisible() && normal_state(m_monitor)) {
        const QRect outer = m_monitor->frameGeometry();
        put_display("connection_monitor_top", twips(outer.top()));
        put_display("connection_monitor_left", twips(outer.left()));
        put_display("connection_monitor_height", twips(outer.height()));
        put_display("connection_monitor_width", twips(outer.width()));
    }
    // The closing can come before the database is open; the settings are then not saved.
    if (core::global_db_open())
        core::with_databases([](const core::OpenDatabases& dbs) { core::save_settings(dbs); });
    // The hook takes the place of ending the program, it doesn't run before it. The return value
    // matters when whichever call is made comes back.
    if (m_hooks.end_program)
        m_hooks.end_program();
    else
        platform::end_program(0);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Compose and send

void send_form::set_main_enabled(bool enabled)
{
    // Calls are not counted: a second false changes nothing, and a single true enables the window
    // however many came before. Code that disables it around a call that may do the same must
    // expect it to be enabled on return.
    if (enabled)
        m_waiting.reset();
    else if (!m_waiting)
        m_waiting = std::make_unique<core::DisabledWindow>(this, core::DisabledWindow::Only{{}, true, false});
}

bool send_form::main_enabled() const { return !m_waiting; }

void send_form::message_changed()
{
    // Counts as the row will store it, so two letters with a line break between them show as 4.
    cc->setText(QString::number(stored_message_length(message->toPlainText())));
    place_counter();
}

void send_form::animate_send_caption()
{
    // The caption slides out to the right and comes back in from the left, six frames of 30 ms
    // each. Each wait lets events run, which is what gets the frame painted, and also lets other
    // handlers run before this returns.
    for (const char* frame : {"  SEN", "    SE", "      S", "D     S", "ND      ", "END    "}) {
        send->showFrame(QLatin1String(frame));
        wait_seconds(0.03);
    }
    send->endFrames();
}

void send_form::send_click()
{
    // Every way out switches the heartbeat on again.
    const auto heartbeat_back = qScopeGuard([this] { repeat_timer->start(); });

    core::RecipientListModel& list = m_compose.picked();
    // A refusal leaves before the window is disabled, so there is nothing to undo but the timer,
    // which the guard restarts.
    switch (check_send(list.count(), message->toPlainText())) {
    case SendRefusal::NoRecipient:
        platform::msgbox(QStringLiteral("You must select a recipient to send the message to."), platform::Buttons::Ok,
                         QStringLiteral("No Recipient"));
        return;
    case SendRefusal::NoMessage:
        platform::msgbox(QStringLiteral("You must enter a message to send."), platform::Buttons::Ok,
                         QStringLiteral("No Message"));
        return;
    case SendRefusal::None: break;
    }

    setCursor(Qt::WaitCursor);
    platform::do_events();
    set_main_enabled(false);
    // The constructor has this timer keep running while the window is disabled, so disabling alone
    // would not hold the heartbeat back while the rows are written.
    repeat_timer->stop();

    const QString procedure = QStringLiteral("Procedure: send_form send");
    const std::int32_t retry = platform::trapped(procedure, [] {
        return core::get_setting_long(QStringLiteral("connector"), QStringLiteral("retry_interval"));
    });
    // The hook, when set, replaces the core's source of unique numbers.
    const std::function<long()> draw = m_hooks.draw_unique ? m_hooks.draw_unique : [] { return core::get_unique(); };
    try {
        queue_send(core::global_db(), list.items(), message->toPlainText(), m_compose.schedule, retry, draw);
    } catch (const core::WriteRefused&) {
        // Other work holds the database: the message stays composed, to be sent once it ends.
        unsetCursor();
        set_main_enabled(true);
        return;
    }

    // The composed message is spent once its rows are written, before anything below lets other
    // windows run: a queue view's Copy done meanwhile hands the main window a new message, which
    // must not be cleared in its turn.
    unload_schedule_dialog();
    m_compose.schedule.clear_after_send();
    // Without this setting the recipients and the text stay for a further message; the schedule is
    // cleared in both cases.
    if (setting_flag("clear_on_send") != 0) {
        core::show_users();
        message->clear();
    }

    animate_send_caption();
    schedule_messages();
    update_counters();
    // Nothing else tells a screen-reader user that the message went into the queue.
    sbrCounters->announce(QStringLiteral("Message queued."));

    unsetCursor();
    set_main_enabled(true);
}

void send_form::repeat_timer_Timer()
{
    // A heartbeat hook replaces the built-in one; the two don't both run.
    if (m_hooks.heartbeat)
        m_hooks.heartbeat();
    else
        m_heartbeat->tick();
}

void send_form::clear_message() { message->clear(); }

void send_form::clear_recipients() { core::show_users(); }

void send_form::schedule_message() { open_window("tbrSchedule"); }

void send_form::upfocus_click() { focus_list(unpicked); }

void send_form::upfocus2_click() { focus_list(picked); }

void send_form::focus_list(QListView* list)
{
    // The focus ends on the list without passing through the other one: a screen reader follows
    // every focus event, and a bounce through the other list sent it there and back. A list that
    // has the focus already told the reader of its current row as the row moved; it shows that
    // row selected, or, left empty, tells the reader of itself.
    if (!list->hasFocus()) {
        list->setFocus(Qt::OtherFocusReason);  // the list shows its current row as it takes the focus
        return;
    }
    // The list has the focus already, so setFocus would send no event, and what is needed has to
    // be done by hand.
    if (list->model() && list->model()->rowCount() > 0) {
        show_current(list);
    } else if (QAccessible::isActive()) {
        QAccessibleEvent event(list, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void send_form::refilled()
{
    // Taking the focus while the window is hidden or waits for another window would pull the user
    // away from where they are working.
    if (isVisible() && main_enabled() && unpicked->isEnabled()) {
        unpicked->setFocus();
        // The list may have had the focus already: then no focus event shows its new rows.
        show_current(unpicked);
    }
}

void send_form::show_current(QListView* list)
{
    const QAbstractItemModel* m = list->model();
    if (!m || m->rowCount() == 0)
        return;
    QModelIndex current = list->currentIndex();
    // With no current row, for instance after a refill, the first one is used.
    if (!current.isValid())
        current = m->index(0, 0);
    // Makes the current row the selected one as well; list_key_enter moves a row only when it is
    // both.
    list->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
    list->scrollTo(current);
}

core::RecipientListModel& send_form::model_of(const QListView* list) const
{
    return list == unpicked ? m_compose.unpicked() : m_compose.picked();
}

void send_form::list_clicked(QListView* list, int row)
{
    if (!pick_mouse_down)
        return;  // a selection moved with the keyboard moves nothing
    set_main_enabled(false);
    core::RecipientListModel& model = model_of(list);
    // The row is checked against the model as it is now, and a row without text is passed over.
    if (row >= 0 && row < model.count() && !model.item(row).text().isEmpty()) {
        // A copy, because the row is removed below while the entry is still needed.
        const core::RecipientListItem entry = model.item(row);
        if (pick_shift_down) {
            core::WindowParams details;
            // Filled for a group alone; for a single recipient the label stays empty.
            details.info_group_label = entry.group ? entry.name.trimmed() : QString();
            details.info_name = entry.short_name.trimmed();
            open_window("recipient_details", &details);
        } else if (list == unpicked) {
            // An ad-hoc entry stays in Recipients, so it can be picked again with another address.
            // An empty answer adds nothing.
            if (entry.adhoc) {
                const QString pin = ask_adhoc_pin(this);
                if (!pin.isEmpty())
                    m_compose.picked().add(core::make_adhoc_pick(entry, pin));
            } else {
                m_compose.picked().add(entry);
                m_compose.unpicked().remove(row);
            }
        } else {
            m_compose.picked().remove(row);
            // An ad-hoc pick carries its own address: it never goes back to Recipients.
            if (!entry.is_adhoc_pick())
                m_compose.unpicked().add(entry);
        }
    }
    set_main_enabled(true);
    // One press allows one move; the next click needs a press of its own.
    pick_mouse_down = false;
}

void send_form::list_key_enter(QListView* list)
{
    const QModelIndex current = list->currentIndex();
    if (current.isValid() && list->selectionModel()->isSelected(current)) {
        core::RecipientListModel& from = model_of(list);
        core::RecipientListModel& to = list == unpicked ? m_compose.picked() : m_compose.unpicked();
        const core::RecipientListItem entry = from.item(current.row());
        to.add(entry);
        from.remove(current.row());
    }
    // The focus stays on the list where Enter was pressed and its new current row is shown
    // selected, so pressing Enter again moves the next entry.
    if (list == unpicked)
        upfocus_click();
    else
        upfocus2_click();
}

bool send_form::eventFilter(QObject* obj, QEvent* e)
{
    if (obj == m_canvas && e->type() == QEvent::Resize) {
        apply_layout();
        // Brings the next heartbeat forward, as restored does.
        repeat_timer->setInterval(100);
        return false;
    }
    QListView* list = nullptr;
    // The canvas is already watched while the lists are still being made, hence the null tests
    // before each viewport is asked for.
    if (unpicked && (obj == unpicked || obj == unpicked->viewport()))
        list = unpicked;
    else if (picked && (obj == picked || obj == picked->viewport()))
        list = picked;
    if (!list)
        return QMainWindow::eventFilter(obj, e);

    switch (e->type()) {
    case QEvent::FocusIn:
        // A click picks its own row; the keyboard picks the row it is shown.
        if (obj == list && static_cast<QFocusEvent*>(e)->reason() != Qt::MouseFocusReason)
            show_current(list);
        return false;
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton) {
            // A left press just leaves notes for list_clicked; the view still gets the event and
            // sends the click that does the move.
            pick_mouse_down = true;
            pick_shift_down = me->modifiers().testFlag(Qt::ShiftModifier);
            return false;
        }
        pick_shift_down = false;
        if (list == unpicked) {
            // Any other button opens the filter for Recipients, with the main window disabled
            // meanwhile; on the other list it just sets the focus. The press is then kept from the
            // view, so it changes no selection.
            set_main_enabled(false);
            open_window("recipient_filter");
            set_main_enabled(true);
            upfocus_click();
        } else {
            upfocus2_click();
        }
        return true;
    }
    // The press of any other button was kept from the view, so its release is kept back too.
    case QEvent::MouseButtonRelease: return static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton;
    case QEvent::MouseButtonDblClick: return true;  // the first press of the pair already made its click
    case QEvent::KeyPress: {
        // Keys are handled at the view alone, so one key press can't act twice.
        if (obj != list)
            return false;
        // Forgets an earlier press, so that a selection moved with the keys is not taken for a
        // click.
        pick_mouse_down = false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            list_key_enter(list);
            return true;
        }
        return false;
    }
    default: return false;
    }
}

}  // namespace mainwin
