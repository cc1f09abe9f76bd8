// The windows as a keyboard and screen-reader user works them: keys sent to the focused control as
// they are typed, and the focus, its role and its name read back through the accessibility
// interface, as a screen reader hears them. Real windows, offscreen, with the bridge switched on.
#include "every_window.h"
#include "tests/support/main/reader_tellings.h"
#include "mainwin_fixture.h"
#include "twp/core/ui/busy_window.h"
#include "twp/core/ui/window_keys.h"
#include "twp/core/ui/work_progress.h"
#include "twp/core/ui/window_polish.h"
#include "twp/mainwin/ui/counter_bar.h"
#include "twp/mainwin/ui/frm_schedule.h"
#include "twp/mainwin/ui/mainwin_icons.h"
#include "twp/mainwin/ui/message_box_edit.h"
#include "twp/mainwin/ui/send_form.h"
#include "twp/mainwin/ui/widget_prompter.h"
#include "twp/views/ui/frm_find.h"
#include "twp/views/ui/message_view.h"
#include "twp/views/ui/modem_log_form.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QFile>
#include <QItemSelectionModel>
#include <QListView>
#include <QMessageBox>
#include <QMetaEnum>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <future>
#include <memory>

namespace {

QWidget* focus() { return QApplication::focusWidget(); }

// Types a key as a user does: to whatever has the focus.
void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* to = focus() ? focus() : QApplication::activeWindow();
    ASSERT_NE(to, nullptr);
    QTest::keyClick(to, k, mods);
}

// What a screen reader says of the focus: the role and name of the focused control, or of the
// focused row of a focused list or table, and "selected" when that row is.
QString heard()
{
    QAccessibleInterface* a = focus() ? QAccessible::queryAccessibleInterface(focus()) : nullptr;
    if (!a)
        return "(nothing)";
    if (QAccessibleInterface* row = a->focusChild(); row && row != a)
        a = row;
    QString out = QString(QMetaEnum::fromType<QAccessible::Role>().valueToKey(a->role())) + " \""
        + a->text(QAccessible::Name) + "\"";
    if (a->state().selected)
        out += " selected";
    return out;
}

// Runs `act` on the next modal window of type W once it is up and has the focus (a box may open
// after other events); the watch ends with the returned timer.
template <class W> std::unique_ptr<QTimer> when_shown(std::function<void(W*)> act)
{
    auto poll = std::make_unique<QTimer>();
    poll->setInterval(5);
    QTimer* t = poll.get();
    QObject::connect(t, &QTimer::timeout, t, [t, act] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        if (w && w->isVisible() && QApplication::activeWindow() == w && QApplication::focusWidget()) {
            t->stop();
            act(w);
        }
    });
    poll->start();
    return poll;
}

// A button as a user tells it from the others: its caption, else its screen-reader name.
QString shown_name(const QAbstractButton* b)
{
    const QString name = !b->text().isEmpty() ? b->text() : b->accessibleName();
    return name.isEmpty() ? b->objectName() : name;
}

bool within(const QWidget* w, const QWidget* outer)
{
    for (; w; w = w->parentWidget())
        if (w == outer)
            return true;
    return false;
}

class KeyboardFocus : public mainwin_test::MainwinDb {
protected:
    void SetUp() override
    {
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        QAccessible::setActive(true);
        MainwinDb::SetUp();
        core::install_window_polish(mainwin::tool_icon(mainwin::ToolIcon::Program));
        db().execute("INSERT INTO tw_carriers (tw_name) VALUES ('Metro Paging')");
        addRecipient("jdoe", "John Doe");
        addRecipient("zed", "Zed");
        addRecipient("ops", "Operations", true);
        db().execute("INSERT INTO tw_groups (tw_group, tw_recipient) VALUES ('ops', 'jdoe')");
        db().execute("INSERT INTO tw_oncalltable VALUES ('ops', 'jdoe', 1, '1899-12-30 08:00:00', 5, "
                     "'1899-12-30 17:00:00'), ('ops', 'jdoe', 6, '1899-12-30 08:00:00', 7, '1899-12-30 17:00:00')");
    }
    void TearDown() override
    {
        platform::setPrompter(&prompter);
        MainwinDb::TearDown();
    }

    void pending(const QString& text)
    {
        db().execute("INSERT INTO tw_messages (tw_recipient, tw_message, tw_date_time_requested, tw_sent, tw_error, "
                     "tw_scheduled, tw_repeat_interval, tw_transaction) VALUES ('jdoe', ?, ?, 0, 0, -1, 0, 1)",
                     {text, clock.now().addSecs(-60)});
    }
    int pending_count() { return db().query("SELECT COUNT(*) AS n FROM tw_messages WHERE tw_sent = 0").number("n"); }

    static void activate(QWidget* w)
    {
        w->show();
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }

    mainwin::SendFormHooks hooks()
    {
        mainwin::SendFormHooks h;
        h.schedule_messages = [] {};
        h.update_counters = [] {};
        h.end_program = [] {};
        h.windows.add(core::WindowId::frmMorePresets, [this](const core::WindowContext&) -> QWidget* {
            opened << "Preset Messages";
            return nullptr;
        });
        return h;
    }

    // The main window, then every window a user can open, one at a time: each made when its turn
    // comes, shown, active and handed to `visit`, then hidden (and deleted, but for the main window).
    void walk_windows(mainwin::send_form& main, const std::function<void(const QString&, QWidget*)>& visit)
    {
        core::ComposeModel compose;
        std::vector<mainwin_test::WindowToOpen> windows{{"send_form", [&main]() -> QWidget* { return &main; }}};
        for (const mainwin_test::WindowToOpen& w : mainwin_test::every_window(main, compose, db()))
            windows.push_back(w);
        for (const mainwin_test::WindowToOpen& w : windows) {
            SCOPED_TRACE(w.name.toStdString());
            QWidget* window = w.make();
            ASSERT_NE(window, nullptr);
            std::unique_ptr<QWidget> owned(window == &main ? nullptr : window);
            activate(window);
            visit(w.name, window);
            window->hide();
        }
    }

    QStringList opened;
};

// Ctrl+A in the message box selects its text; where no text box has the focus it still asks
// whether to cancel every pending message, with No as the answer Enter gives, and the focus goes
// back to the control that had it.
TEST_F(KeyboardFocus, ControlASelectsTextInTheBoxAndAsksWithNoElsewhere)
{
    mainwin::send_form main(hooks());
    core::show_users();
    activate(&main);
    pending("call the desk");

    main.message->setFocus();
    QTest::keyClicks(focus(), "yes, the server is down");
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(main.message->textCursor().selectedText(), "yes, the server is down");
    key(Qt::Key_Y);  // typing on replaces the selected text, and answers nothing
    EXPECT_EQ(main.message->toPlainText(), "y");
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(pending_count(), 1);

    mainwin::WidgetPrompter boxes;
    platform::setPrompter(&boxes);
    for (const auto& enter :
         {std::pair{Qt::Key_Return, Qt::NoModifier}, std::pair{Qt::Key_Enter, Qt::KeypadModifier}}) {
        main.unpicked->setFocus();
        const QString before = heard();
        QString title, in_box;
        const auto watch = when_shown<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            in_box = heard();
            key(enter.first, enter.second);
        });
        key(Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(title, "Cancel Pending Messages");
        EXPECT_EQ(in_box, "Button \"No\"");
        EXPECT_EQ(pending_count(), 1);  // answered No
        EXPECT_TRUE(QTest::qWaitFor([&] { return focus() == main.unpicked; }));
        EXPECT_EQ(heard(), before);
    }
}

// Enter and keypad Enter press the main window's buttons as Space does; the screen reader calls
// each a push button by its name.
TEST_F(KeyboardFocus, EnterPressesTheFocusedButtonAsSpaceDoes)
{
    mainwin::send_form main(hooks());
    core::show_users();
    activate(&main);

    struct Case {
        const char* name;
        std::function<QWidget*()> button;
        std::function<void()> before;
        std::function<QString()> done;  // what the press did
    };
    QStringList schedules;
    std::unique_ptr<QTimer> watch;
    const Case cases[] = {
        {"SEND", [&] { return main.send; }, [] {}, [&] { return prompter.texts().join(" | "); }},
        {"More", [&] { return main.btnProgMore; }, [] {}, [&] { return opened.join(" | "); }},
        {"Clear Message Text", [&] { return main.tbrClearMessage; }, [&] { main.message->setPlainText("text"); },
         [&] { return main.message->toPlainText().isEmpty() ? QString("cleared") : QString(); }},
        {"Clear Selected Recipients", [&] { return main.tbrClearRecipients; },
         [&] { main.compose().picked().add(main.compose().unpicked().item(0)); },
         [&] { return main.compose().picked().count() == 0 ? QString("cleared") : QString(); }},
        {"Schedule This Message", [&] { return main.tbrSchedule; },
         [&] {
             watch = when_shown<mainwin::frmSchedule>([&](mainwin::frmSchedule* d) {
                 schedules << d->windowTitle();
                 d->reject();
             });
         },
         [&] { return schedules.join(" | "); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& enter : {std::pair{Qt::Key_Space, Qt::NoModifier}, std::pair{Qt::Key_Return, Qt::NoModifier},
                                  std::pair{Qt::Key_Enter, Qt::KeypadModifier}}) {
            SCOPED_TRACE(enter.first);
            prompter.clear();
            opened.clear();
            schedules.clear();
            c.before();
            activate(&main);  // back from the schedule dialog
            c.button()->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(focus(), c.button());
            EXPECT_EQ(heard(), QString("Button \"%1\"").arg(c.name));
            key(enter.first, enter.second);
            EXPECT_FALSE(c.done().isEmpty());
        }
    }
}

// A message queued by SEND (pressed by Enter) or by Ctrl+S from the message box is told to a screen
// reader where it speaks: as the description of the control the user is on (the event itself is
// heard over the bus in tests/keys_e2e); the status bar's first panel takes the same text as its
// name while it still shows nothing. SEND's caption plays its animation meanwhile, and a reader on
// SEND hears "SEND" throughout, not the frames.
TEST_F(KeyboardFocus, AQueuedMessageIsAnnounced)
{
    mainwin::send_form main(hooks());
    core::show_users();
    activate(&main);
    main.compose().picked().add(main.compose().unpicked().item(0));
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(main.sbrCounters->panel(1));
    ASSERT_NE(status, nullptr);
    QAccessibleInterface* send = QAccessible::queryAccessibleInterface(main.send);
    ASSERT_NE(send, nullptr);
    QStringList drawn, named;
    platform::setBeforeWait([&] {
        if (!drawn.contains(main.send->shownText()))
            drawn << main.send->shownText();
        if (!named.contains(send->text(QAccessible::Name)))
            named << send->text(QAccessible::Name);
    });
    const auto no_more_looks = qScopeGuard([] { platform::setBeforeWait({}); });
    const struct {
        const char* how;
        QWidget* from;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        long pending;  // the count the bar shows afterwards (the counting is the fixture's hook)
    } cases[] = {{"SEND", main.send, Qt::Key_Return, Qt::NoModifier, 5},
                 {"Ctrl+S", main.message, Qt::Key_S, Qt::ControlModifier, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        main.message->setPlainText(QString("queued by %1").arg(c.how));
        for (const auto& [panel, count] :
             {std::pair{2, 0L}, std::pair{3, c.pending}, std::pair{4, 12L}, std::pair{5, 1L}})
            main.sbrCounters->setCount(panel, count);
        const int before = pending_count();
        activate(&main);
        c.from->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focus(), c.from);
        drawn.clear();
        named.clear();
        twtest::ReaderTellings reader;
        key(c.key, c.mods);
        EXPECT_EQ(pending_count(), before + 1);
        const QString told = QString("Message queued. Sched: 0, Pend: %1, Sent: 12, Bad: 1").arg(c.pending);
        EXPECT_EQ(focus(), c.from);
        QAccessibleInterface* on = QAccessible::queryAccessibleInterface(c.from);
        ASSERT_NE(on, nullptr);
        EXPECT_EQ(reader.told(), QStringList{told});
        EXPECT_TRUE(on->text(QAccessible::Description).isEmpty());
        EXPECT_EQ(status->text(QAccessible::Name), told);
        EXPECT_TRUE(main.sbrCounters->panel(1)->text().isEmpty());
        // The picture moved; the name did not.
        EXPECT_TRUE(drawn.contains("  SEN") && drawn.contains("END    ")) << drawn.join('|').toStdString();
        EXPECT_EQ(named, QStringList{"SEND"});
        EXPECT_EQ(main.send->text(), "SEND");
        EXPECT_EQ(main.send->shownText(), "SEND");
    }
}

// Enter and keypad Enter on a focused push or tool button press that button, and no other, in
// every window: a window's default button (Apply, Find Next) answers Enter only where the focus is
// on no other button. What a button does is taken off it first, so only which one was pressed is
// seen (the windows stay open, nothing they would open comes up).
TEST_F(KeyboardFocus, EnterPressesTheFocusedButtonAndNoOtherInEveryWindow)
{
    mainwin::send_form main(hooks());
    core::show_users();
    int with_default = 0;
    walk_windows(main, [&](const QString&, QWidget* window) {
        QList<QAbstractButton*> buttons;
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
            if (b->window() == window && (qobject_cast<QPushButton*>(b) || qobject_cast<QToolButton*>(b)))
                buttons << b;
        QStringList pressed;
        for (QAbstractButton* b : buttons) {
            for (const char* signal :
                 {SIGNAL(clicked(bool)), SIGNAL(pressed()), SIGNAL(released()), SIGNAL(toggled(bool))})
                b->disconnect(signal);
            QObject::connect(b, &QAbstractButton::clicked, b, [&pressed, b] { pressed << shown_name(b); });
            if (auto* p = qobject_cast<QPushButton*>(b); p && p->isDefault() && p->isVisible())
                ++with_default;
        }
        for (QAbstractButton* b : buttons) {
            if (!b->isVisible() || !b->isEnabled() || !(b->focusPolicy() & Qt::TabFocus))
                continue;
            SCOPED_TRACE(shown_name(b).toStdString());
            for (const auto& enter :
                 {std::pair{Qt::Key_Return, Qt::NoModifier}, std::pair{Qt::Key_Enter, Qt::KeypadModifier}}) {
                activate(window);
                b->setFocus(Qt::TabFocusReason);
                ASSERT_EQ(focus(), b);
                pressed.clear();
                key(enter.first, enter.second);
                EXPECT_EQ(pressed, QStringList{shown_name(b)});
                EXPECT_TRUE(window->isVisible());
            }
        }
    });
    EXPECT_GT(with_default, 0);  // the walk met windows with a default button of their own
}

// Tab and Shift+Tab leave every table and list of every window for the controls beside it, and a
// list that takes the focus with rows has its current row selected, so that the row a screen
// reader announces is the one Edit, Enter and Space act on.
TEST_F(KeyboardFocus, TabLeavesEveryListAndTheFocusedRowIsSelected)
{
    pending("call the desk");
    mainwin::send_form main(hooks());
    core::show_users();
    int with_rows = 0;
    QStringList keeping;
    walk_windows(main, [&](const QString& name, QWidget* window) {
        for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
            if (view->window() != window || !view->isVisible() || !view->isEnabled()
                || !(view->focusPolicy() & Qt::TabFocus) || qobject_cast<QComboBox*>(view->parentWidget()))
                continue;
            SCOPED_TRACE(view->objectName().toStdString());
            // A list of choices (each click toggles an entry) keeps its choice: nothing is chosen
            // for the user.
            const bool choices = view->selectionMode() == QAbstractItemView::MultiSelection;
            const bool keeps = core::keeps_selection_on_focus(view);
            if (keeps)
                keeping << name + "/" + view->objectName();
            const bool rows = view->model() && view->model()->rowCount(view->rootIndex()) > 0;
            with_rows += rows ? 1 : 0;
            // A list that is the window's only control keeps the focus, whatever the key.
            bool alone = true;
            for (QWidget* other : window->findChildren<QWidget*>())
                alone = alone
                    && !(other->window() == window && other->isVisible() && other->isEnabled()
                         && (other->focusPolicy() & Qt::TabFocus) && !within(other, view));
            for (const auto back : {false, true}) {
                view->clearFocus();
                view->clearSelection();
                view->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
                ASSERT_EQ(focus(), view);
                if (rows && keeps) {
                    // Its selection is where Find goes on from: a row is current, and told of,
                    // but none is selected for the user.
                    EXPECT_TRUE(view->currentIndex().isValid());
                    EXPECT_NE(heard(), "(nothing)");
                    EXPECT_FALSE(heard().endsWith(" selected")) << heard().toStdString();
                    EXPECT_FALSE(view->selectionModel()->hasSelection());
                } else if (rows && !choices) {
                    EXPECT_TRUE(heard().endsWith(" selected")) << heard().toStdString();
                    EXPECT_TRUE(view->selectionModel()->isSelected(view->currentIndex()));
                } else if (choices) {
                    EXPECT_FALSE(view->selectionModel()->hasSelection());
                }
                if (alone)
                    continue;
                key(back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
                EXPECT_FALSE(within(focus(), view)) << (back ? "Shift+Tab" : "Tab") << " stayed in the list";
            }
        }
    });
    EXPECT_GE(with_rows, 6);  // the walk met filled lists (presets, groups, members, on-call...)
    // Only the lists Find searches keep their selection as the focus comes.
    EXPECT_EQ(keeping, (QStringList{"log_form/Status_Grid", "modem_log_form/log_list"}));
}

// Windows that open on a list put the focus on it with its row selected: what a screen reader
// announces is what Edit, Enter and Space act on.
TEST_F(KeyboardFocus, ListWindowsOpenOnASelectedRow)
{
    using core::WindowId;
    using Job = core::WindowParams::Job;
    core::ComposeModel compose;
    mainwin::send_form main(hooks());
    const auto from_table = [&](WindowId id, core::WindowParams p) {
        return (*mainwin::program_windows().find(id))(core::WindowContext{p, &main, &compose});
    };
    const struct {
        const char* title;
        std::function<QWidget*()> open;
        QString heard;
    } cases[] = {
        {"Preset Messages", [&] { return from_table(WindowId::frmMorePresets, {}); }, "Cell \"1\" selected"},
        {"Group List", [&] { return from_table(WindowId::list_groups, {.job = Job::Members}); },
         "Cell \"ops\" selected"},
        {"Edit Group", [&] { return from_table(WindowId::list_groups, {.job = Job::Edit}); }, "Cell \"ops\" selected"},
        {"Set Group Members", [&] { return new groups::group_maint(db(), "ops", &main); }, "ListItem \"Zed\" selected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::unique_ptr<QWidget> w(c.open());
        activate(w.get());
        EXPECT_EQ(w->windowTitle(), c.title);
        EXPECT_EQ(heard(), c.heard);
    }
}

// Add Schedule, opened from the On-Call Schedule as a user opens it: the key drawn under each label
// takes the focus to its box, which is read out by the label's name.
TEST_F(KeyboardFocus, AddScheduleKeysMoveToTheirBoxes)
{
    mainwin::send_form main(hooks());
    groups::frmOnCallSched schedule(db(), "ops", &main);
    activate(&schedule);
    QStringList heard_in_add;
    const auto watch = when_shown<groups::frmAddOncall>([&](groups::frmAddOncall* add) {
        QList<QLabel*> labels = add->findChildren<QLabel*>();
        std::reverse(labels.begin(), labels.end());  // each from the one after it
        for (QLabel* l : labels) {
            const qsizetype at = l->text().indexOf('&');
            if (at < 0 || at + 1 >= l->text().size())
                continue;
            key(Qt::Key(l->text()[at + 1].toUpper().unicode()), Qt::AltModifier);
            heard_in_add << QString(l->text()).remove('&') + ": " + heard();
        }
        add->reject();
    });
    schedule.btnAdd->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    EXPECT_EQ(heard_in_add,
              (QStringList{"Stop Time: SpinBox \"Stop Time\"", "Stop Day: ComboBox \"Stop Day\"",
                           "Start Time: SpinBox \"Start Time\"", "Start Day: ComboBox \"Start Day\"",
                           "Recipient: ComboBox \"Recipient\""}));
}

// The history opened as its menu item opens it, over more rows than the list reads in one go: a
// screen reader is told of its first row as the current one at once, not only after a key, and the
// row is not selected (nothing is selected after the list is built).
TEST_F(KeyboardFocus, TheHistoryOpensOnAToldRowWithNoneSelected)
{
    db().execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
        "INSERT INTO tw_messages (tw_message_id, tw_recipient, tw_pin, tw_message, tw_carrier, "
        "tw_date_time_requested, tw_from, tw_scheduled, tw_sent, tw_error, tw_transaction, tw_priority) "
        "SELECT i, 'jdoe', '', 'filler ' || i, 'Metro Paging', datetime('2024-01-01', '+' || i || ' minutes'), "
        "'ops', -1, -1, 0, 2000 + i, 5 FROM n");
    core::ComposeModel compose;
    mainwin::send_form main(hooks());
    activate(&main);
    const core::WindowParams params;
    std::unique_ptr<QWidget> w(
        (*mainwin::program_windows().find(core::WindowId::log_form))(core::WindowContext{params, &main, &compose}));
    activate(w.get());
    auto* history = qobject_cast<views::message_view*>(w.get());
    ASSERT_TRUE(history);
    QTableView* grid = history->Status_Grid;
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->model()->rowCount() > 0; }));
    QApplication::processEvents();
    EXPECT_LT(grid->model()->rowCount(), 5000);
    int shown = 0;
    while (grid->isColumnHidden(shown))
        ++shown;
    EXPECT_EQ(focus(), grid);
    EXPECT_EQ(heard(), "Cell \"" + grid->model()->index(0, shown).data().toString() + "\"");
    EXPECT_FALSE(grid->selectionModel()->hasSelection());
    // Several rows may be selected (Shift and Ctrl extend the selection): the table says so, and
    // so does its row, as Qt's own views say it.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->state().multiSelectable);
    EXPECT_TRUE(table->state().extSelectable);
    QAccessibleInterface* row = table->focusChild();
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->state().multiSelectable);
    EXPECT_TRUE(row->state().extSelectable);
}

// The parts of Qt's own windows are named for a screen reader: a message box's icon by the kind of
// message and its row of buttons, whatever box the program's one prompt shows; a progress window's
// bar (which reads out only its value) by what the work does, in the long work's window and in the
// busy one.
TEST_F(KeyboardFocus, MessageBoxesAndProgressWindowsNameTheirParts)
{
    mainwin::send_form main(hooks());
    activate(&main);
    mainwin::WidgetPrompter boxes;
    platform::setPrompter(&boxes);
    const auto back = qScopeGuard([this] { platform::setPrompter(&prompter); });
    const struct {
        platform::Icon icon;
        const char* kind;  // empty: the box shows no icon
    } icons[] = {{platform::Icon::Information, "Information"},
                 {platform::Icon::Warning, "Warning"},
                 {platform::Icon::Critical, "Error"},
                 {platform::Icon::Question, "Question"},
                 {platform::Icon::None, ""}};
    for (const auto& c : icons) {
        SCOPED_TRACE(c.kind);
        QString icon = "(no icon)", row = "(none)";
        const auto watch = when_shown<QMessageBox>([&](QMessageBox* box) {
            if (auto* l = box->findChild<QLabel*>("qt_msgboxex_icon_label"); l && l->isVisible())
                icon = QAccessible::queryAccessibleInterface(l)->text(QAccessible::Name);
            if (auto* r = box->findChild<QDialogButtonBox*>())
                row = QAccessible::queryAccessibleInterface(r)->text(QAccessible::Name);
            key(Qt::Key_Escape);
        });
        platform::msgbox("The report could not be printed", platform::Buttons::Ok, "Report Not Printed", c.icon);
        EXPECT_EQ(icon, *c.kind ? QString(c.kind) : QString("(no icon)"));
        EXPECT_EQ(row, "Buttons");
    }

    const auto bar_name = [](QWidget* window) {
        auto* bar = window ? window->findChild<QProgressBar*>() : nullptr;
        return bar ? QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Name) : QString("(no bar)");
    };
    {
        core::WorkProgress progress(&main, "Printing the report...", platform::clock().monotonicMs() - 5000);
        ASSERT_TRUE(progress(0.5));
        EXPECT_EQ(bar_name(main.findChild<QProgressDialog*>("work_progress")), "Printing the report...");
    }
    // The busy window's work lasts until the window was looked at.
    QString busy = "(not shown)";
    std::promise<void> looked;
    const auto watch = when_shown<QProgressDialog>([&](QProgressDialog* w) {
        busy = bar_name(w);
        looked.set_value();
    });
    core::run_showing(&main, "Tidewell Pro", "Compacting the database...",
                      [done = looked.get_future().share()] { done.wait_for(std::chrono::seconds(60)); });
    EXPECT_EQ(busy, "Compacting the database...");
}

// Windows that used to open with nothing focused: the Activity Log on its lines, its newest line
// current and told of, none selected.
TEST_F(KeyboardFocus, TheActivityLogOpensOnItsLines)
{
    QFile log(dir.path() + "/TWP.log");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("3/5/2024 10:00:00 AM\tgeneral\tDelivery Engine Started\r\n"
              "3/5/2024 10:00:01 AM\tgeneral\tCarrier Fax skipped\r\n");
    log.close();
    views::modem_log_form w(dir.path());
    activate(&w);
    // Its first activation reads the log, with the window disabled meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.log_list->model()->rowCount() == 2 && w.isEnabled(); }));
    EXPECT_EQ(focus(), w.log_list);
    EXPECT_EQ(heard(), "ListItem \"3/5/2024 10:00:01 AM\tgeneral\tCarrier Fax skipped\"");
    EXPECT_FALSE(w.log_list->selectionModel()->hasSelection());
}

// The Activity Log's first Find, worked by keys from the window as it opened: nothing is selected,
// so Find Next starts at the oldest line and Find Prev at the newest, in a log of two lines and in
// one far longer than the list shows. Escape closes Find and the user is back in the lines.
TEST_F(KeyboardFocus, TheActivityLogsFirstFindStartsAtAnEndAndEscapeReturnsToTheLines)
{
    mainwin::send_form main(hooks());
    activate(&main);
    const struct {
        int lines;
        bool next;  // Find Next pressed, or Find Prev
        int found;
    } cases[] = {
        {2, true, 0},
        {2, false, 1},
        {400, true, 0},
        {400, false, 399},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1 lines, %2").arg(c.lines).arg(c.next ? "Find Next" : "Find Prev").toStdString());
        // "beacon" is in the first and the last line only.
        QFile log(dir.path() + "/TWP.log");
        ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (int i = 0; i < c.lines; ++i)
            log.write(QString("3/5/2024 10:00:00 AM\tgeneral\tline %1%2\r\n")
                          .arg(i)
                          .arg(i == 0 || i == c.lines - 1 ? " beacon" : "")
                          .toLatin1());
        log.close();
        views::modem_log_form w(dir.path());
        activate(&w);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.log_list->model()->rowCount() == c.lines && w.isEnabled(); }));
        ASSERT_EQ(focus(), w.log_list);
        EXPECT_FALSE(w.log_list->selectionModel()->hasSelection());

        w.btnFind->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Space);
        views::frmFind* f = views::frmFind::current();
        ASSERT_TRUE(f);
        ASSERT_TRUE(QTest::qWaitForWindowActive(f));
        ASSERT_EQ(focus(), f->txtFind);
        QTest::keyClicks(focus(), "beacon");
        (c.next ? f->btnFindNext : f->btnFindPrev)->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Space);
        const QModelIndexList selected = w.log_list->selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1) << prompter.shown().size();
        EXPECT_EQ(selected[0].row(), c.found);

        key(Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &w && focus() == w.log_list; }))
            << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none") << " "
            << (focus() ? focus()->objectName().toStdString() : "none");
        EXPECT_FALSE(views::frmFind::current());
        // The row found is still the one selected and told of.
        EXPECT_TRUE(heard().endsWith(" selected")) << heard().toStdString();
        EXPECT_EQ(w.log_list->selectionModel()->selectedRows().size(), 1);
    }
}

// Find Next from its button finds nothing: "No Match", and the window system hands the window
// back, after the box, through another window of the program (the main window): the user is still
// on Find Next. Brought forward by the user a while later, the window puts them in the text box.
TEST_F(KeyboardFocus, AfterNoMatchTheUserStaysOnFindNextWhereverTheActivationPassed)
{
    mainwin::send_form main(hooks());
    activate(&main);
    QFile log(dir.path() + "/TWP.log");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
    log.write("3/5/2024 10:00:00 AM\tgeneral\tline 0\r\n3/5/2024 10:00:01 AM\tgeneral\tline 1\r\n");
    log.close();
    views::modem_log_form w(dir.path());
    activate(&w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.log_list->model()->rowCount() == 2 && w.isEnabled(); }));
    w.btnFind->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    views::frmFind* f = views::frmFind::current();
    ASSERT_TRUE(f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    QTest::keyClicks(focus(), "nowhere");
    f->btnFindNext->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    EXPECT_EQ(prompter.texts(), QStringList{"Not matches found"});
    for (QWidget* passed : {static_cast<QWidget*>(&main), static_cast<QWidget*>(f)}) {
        QApplication::setActiveWindow(passed);
        QApplication::processEvents();
    }
    EXPECT_EQ(focus(), f->btnFindNext);
    clock.advanceMs(5000);
    for (QWidget* passed : {static_cast<QWidget*>(&main), static_cast<QWidget*>(f)}) {
        QApplication::setActiveWindow(passed);
        QApplication::processEvents();
    }
    EXPECT_EQ(focus(), f->txtFind);
    f->close();
}

}  // namespace
