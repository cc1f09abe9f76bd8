// What the user reaches from the main window besides composing: the menu items with their password
// gates and the windows they open, the keyboard shortcuts, the quick preset buttons, the clicks on
// the status bar and on the two list headings, the help file and the web page.
#include "twp/mainwin/ui/send_form.h"

#include "platform/process/processes.h"
#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/access_passwords.h"
#include "twp/core/compose_model.h"
#include "twp/core/preset_store.h"
#include "twp/core/recipient_list.h"
#include "twp/core/settings_store.h"
#include "twp/core/twnet_state.h"
#include "twp/mainwin/ui/check_spelling.h"
#include "twp/mainwin/ui/counter_bar.h"
#include "twp/mainwin/heartbeat_work.h"
#include "twp/mainwin/help_texts.h"
#include "twp/mainwin/ui/message_box_edit.h"
#include "twp/groups/preset_insertion.h"
#include "twp/core/ui/disabled_window.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextCursor>
#include <optional>

namespace mainwin {

namespace {

const QString kTitle = QStringLiteral("Tidewell Pro");

// A text box takes some keys for itself before any shortcut: the window's own shortcut keys go to
// the window instead, so that the box never also handles them. Select All stays the box's: in a
// text box Ctrl+A selects the text, as everywhere else, and cancels no messages.
class WindowKeysFirst : public QObject {
public:
    explicit WindowKeysFirst(send_form* w) : QObject(w), m_w(w) {}

    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::ShortcutOverride)
            return false;
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->matches(QKeySequence::SelectAll))
            return false;
        const QKeySequence pressed(key->keyCombination());
        for (const QAction* a : m_w->actions())
            if (a->isEnabled() && a->shortcuts().contains(pressed)) {
                e->ignore();  // not the box's: the shortcut takes it
                return true;
            }
        return false;
    }

private:
    send_form* m_w;
};

// A mouse button going down on a quick button; a left click on a list heading; a double click in
// the message box.
class ClickWatch : public QObject {
public:
    ClickWatch(send_form* w) : QObject(w), m_w(w) {}

    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress) {
            for (size_t i = 0; i < m_w->btnProg.size(); ++i)
                if (obj == m_w->btnProg[i]) {
                    m_w->quick_button_down(int(i) + 1, static_cast<QMouseEvent*>(e)->button());
                    return true;
                }
        }
        if (e->type() == QEvent::MouseButtonDblClick && obj == m_w->message->viewport()) {
            m_w->spell_check(false);
            return true;
        }
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            if (obj == m_w->Label2)
                m_w->upfocus_click();
            else if (obj == m_w->Label3)
                m_w->upfocus2_click();
        }
        return false;
    }

private:
    send_form* m_w;
};

}  // namespace

void send_form::not_there_yet()
{
    platform::msgbox(QStringLiteral("This part of Tidewell Pro is not there yet."), platform::Buttons::Ok, kTitle,
                     platform::Icon::Information);
}

core::OpenResult send_form::open_window(const char* item, const core::WindowParams* params)
{
    const core::WindowOpener* opener = core::find_opener(item);
    Q_ASSERT_X(opener, "send_form::open_window", item);
    if (!opener)
        return core::OpenResult::NotBuilt;
    core::OpenHost host;
    host.owner = this;
    host.compose = &m_compose;
    host.set_main_enabled = [this](bool on) { set_main_enabled(on); };
    const core::OpenResult r = core::open_window(m_hooks.windows, *opener, host, params);
    if (r == core::OpenResult::NotBuilt)
        not_there_yet();
    return r;
}

void send_form::wire_menus()
{
    // Every menu item of the window table opens its window through the table; an item whose window
    // is not built yet stays disabled, so it never asks for a password.
    for (const core::WindowOpener& o : core::window_openers()) {
        if (!*o.menu)
            continue;
        QAction* a = findChild<QAction*>(QLatin1String(o.item));
        Q_ASSERT_X(a, "send_form::wire_menus", o.item);
        if (!a)
            continue;
        a->setEnabled(m_hooks.windows.built(o.window));
        const char* item = o.item;
        connect(a, &QAction::triggered, this,
                [this, item] { platform::runAsInput([this, item] { open_window(item); }); });
    }
    connect(check_spell, &QAction::triggered, this, [this] { platform::runAsInput([this] { spell_check(true); }); });
    connect(view_connection_monitor, &QAction::triggered, this, [this](bool checked) {
        if (!m_monitor) {
            view_connection_monitor->setChecked(!checked);
            not_there_yet();
            return;
        }
        if (checked) {
            m_monitor->show();
            m_monitor->raise();
        } else {
            m_monitor->close();  // its closing removes the mark and stores its placement
        }
        core::put_setting(QStringLiteral("display"), QStringLiteral("connection_monitor_visible"), checked);
    });

    connect(Contents, &QAction::triggered, this, [this] { platform::runAsInput([this] { show_help_file(); }); });
    connect(keyboard_shortcuts, &QAction::triggered, this, [] {
        platform::runAsInput(
            [] { platform::msgbox(keyboard_shortcuts_text(), platform::Buttons::Ok, kKeyboardShortcutsTitle); });
    });
    connect(mouse_shortcuts, &QAction::triggered, this, [] {
        platform::runAsInput(
            [] { platform::msgbox(mouse_shortcuts_text(), platform::Buttons::Ok, kMouseShortcutsTitle); });
    });
    connect(help_website, &QAction::triggered, this, [this] { platform::runAsInput([this] { show_website(); }); });

    connect(sbrCounters, &CounterBar::panelClicked, this, &send_form::panel_click);
    auto* clicks = new ClickWatch(this);
    for (QPushButton* b : btnProg)
        b->installEventFilter(clicks);
    Label2->installEventFilter(clicks);
    Label3->installEventFilter(clicks);
    message->viewport()->installEventFilter(clicks);
    build_shortcuts();
}

void send_form::build_shortcuts()
{
    // Window shortcuts: they act whichever control of the window has the focus, and the key goes
    // no further. Only the exact modifiers count (Ctrl+Shift+A is not Ctrl+A).
    auto key = [this](const char* name, const QList<QKeySequence>& keys, const std::function<void()>& act) {
        auto* a = new QAction(this);
        a->setObjectName(QLatin1String(name));
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, act);
    };
    const auto ctrl = [](Qt::Key k) { return QKeySequence(Qt::CTRL | k); };

    // Where a text box has the focus, Ctrl+A is the box's Select All (WindowKeysFirst).
    key("key_cancel_all", {ctrl(Qt::Key_A)}, [this] {
        cancel_all_messages();
        work().counters.suppress_failure_warning = true;  // whatever the answer was
    });
    key("key_erase", {ctrl(Qt::Key_E)}, [this] {
        core::show_users();
        message->clear();
    });
    key("key_filter", {ctrl(Qt::Key_F)}, [this] { open_window("recipient_filter"); });
    // Also while the quick buttons and the menu item are hidden.
    key("key_presets", {ctrl(Qt::Key_P)}, [this] { btnProgMore->click(); });
    key("key_recipients", {ctrl(Qt::Key_R)}, [this] {
        unpicked->setFocus();
        show_current(unpicked);
    });
    key("key_send", {ctrl(Qt::Key_S), QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter)},
        [this] { send->click(); });
    key("key_text", {ctrl(Qt::Key_T)}, [this] { message->setFocus(); });
    for (int n = 1; n <= 9; ++n) {
        key(qPrintable(QStringLiteral("key_preset_%1").arg(n)), {ctrl(Qt::Key(Qt::Key_0 + n))}, [this, n] {
            insert_preset(n);
            QTextCursor c = message->textCursor();
            c.movePosition(QTextCursor::End);
            message->setTextCursor(c);
            message->setFocus();
        });
    }
    // The digits of the keypad are no preset keys; taken here, they would otherwise count as the
    // digits of the main keyboard.
    QList<QKeySequence> keypad;
    for (int n = 1; n <= 9; ++n)
        keypad << QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key(Qt::Key_0 + n)));
    key("key_keypad_digits", keypad, [] {});

    // The menu shows the key of its item; the window's action does what the key does, so the item
    // takes the key only while its menu is open.
    presets->setShortcut(ctrl(Qt::Key_P));
    presets->setShortcutContext(Qt::WidgetShortcut);

    message->installEventFilter(new WindowKeysFirst(this));
}

void send_form::quick_button_down(int k, Qt::MouseButton button)
{
    m_compose.last_preset = k;
    if (button != Qt::LeftButton) {
        // preset_form captions itself: the description followed by kPresetEditorCaptionTail.
        core::WindowParams preset;
        preset.preset_index = k;
        open_window("btnProg", &preset);
        return;
    }
    if (core::preset_table()[size_t(k)][2].trimmed().isEmpty()) {
        platform::msgbox(groups::kNotProgrammedText, platform::Buttons::Ok, groups::kNotProgrammedTitle);
        return;
    }
    insert_preset(k);
}

void send_form::insert_preset(int n)
{
    m_compose.last_preset = n;
    const core::PresetRow& preset = core::preset_table()[size_t(n)];
    const QString& recipient = preset[3];
    if (!recipient.trimmed().isEmpty()) {
        message->clear();
        if (groups::in_directory(core::global_db(), recipient)) {
            core::show_users();
            // The entry of that short name. An ad-hoc recipient stays: it needs an address typed
            // for it, which only a pick with the mouse asks for.
            core::RecipientListModel& from = m_compose.unpicked();
            const int row = from.find_short_name(recipient);
            if (row >= 0 && !from.item(row).adhoc) {
                m_compose.picked().add(from.item(row));
                from.remove(row);
            }
        }
    }
    const QTextCursor c = message->textCursor();
    const int start = c.selectionStart();
    message->setPlainText(
        groups::insert_preset_text(message->toPlainText(), start, c.selectionEnd() - start, preset[2]));
}

void send_form::prog_more_click() { open_window("btnProgMore"); }

void send_form::panel_click(int panel, bool right_button)
{
    status_right_click = right_button;
    switch (panel) {
    case 2: open_window("panel_sched"); break;
    case 3:
        if (status_right_click)
            cancel_all_messages();
        else
            open_window("panel_pend");
        break;
    case 4: open_window("panel_sent"); break;
    case 5: open_window("panel_bad"); break;
    default: break;
    }
}

void send_form::spell_check(bool from_menu)
{
    QString text = message->toPlainText();
    SpellCheckOptions options;
    std::optional<core::DisabledWindow> waiting;
    options.disableForm = [this, &waiting] {
        if (!waiting)
            waiting.emplace(this);
    };
    options.enableForm = [&waiting] { waiting.reset(); };
    const SpellCheckEnd end = check_spelling(this, text, from_menu, options);
    if (!end)
        return;
    // Put in only when changed: a check stopped half way leaves the caret and the undo steps as
    // they were.
    const QString checked = text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (checked != message->toPlainText())
        message->setPlainText(checked);
    // A check run to its end leaves the user writing on at the end of the message: the next key
    // typed lands in the text, never on a button (Space on SEND would send what is not finished).
    if (end.completed && message->isEnabled()) {
        message->setFocus(Qt::OtherFocusReason);
        message->moveCursor(QTextCursor::End);
    }
}

void send_form::show_help_file()
{
    const QString folder = core::state().app_folder;
    const QString file = folder + QStringLiteral("twp.chm");
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    const bool opened = !folder.isEmpty() && QFileInfo(file).isFile() && !opener.isEmpty()
        && platform::proc::processes().startDetached(opener, {file}, folder);
    if (!opened)
        platform::msgbox(QStringLiteral("Unable to open help file"), platform::Buttons::Ok,
                         QStringLiteral("Help Not Available"));
}

void send_form::show_website()
{
    const QString browser = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (browser.isEmpty()) {
        platform::msgbox(QStringLiteral("Your internet browser couldn't be started.  Our website is ") + kWebsite,
                         platform::Buttons::Ok, QStringLiteral("Browser Not Found"), platform::Icon::Warning);
        return;
    }
    if (!platform::proc::processes().startDetached(browser, {kWebsite}, QString()))
        platform::msgbox(QStringLiteral("Web Page not Opened"), platform::Buttons::Ok, QStringLiteral("URL Failed"),
                         platform::Icon::Warning);
}

}  // namespace mainwin
