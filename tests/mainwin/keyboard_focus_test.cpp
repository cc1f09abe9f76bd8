// The windows as a keyboard and screen-reader user works them: keys sent to the focused control as
// they are typed, and the focus, its role and its name read back through the accessibility
// interface, as a screen reader hears them. Real windows, offscreen, with the bridge switched on.
#include "every_window.h"
#include "mainwin_fixture.h"
#include "twp/core/ui/window_polish.h"
#include "twp/mainwin/ui/frm_schedule.h"
#include "twp/mainwin/ui/mainwin_icons.h"
#include "twp/mainwin/ui/message_box_edit.h"
#include "twp/mainwin/ui/send_form.h"
#include "twp/mainwin/ui/widget_prompter.h"
#include "twp/views/ui/modem_log_form.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QFile>
#include <QItemSelectionModel>
#include <QListView>
#include <QMessageBox>
#include <QMetaEnum>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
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
template <class W>
std::unique_ptr<QTimer> when_shown(std::function<void(W*)> act)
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
    int pending_count()
    {
        return db().query("SELECT COUNT(*) AS n FROM tw_messages WHERE tw_sent = 0").number("n");
    }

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
    for (const auto& enter : {std::pair{Qt::Key_Return, Qt::NoModifier}, std::pair{Qt::Key_Enter, Qt::KeypadModifier}}) {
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
        {"SEND", [&] { return main.send; }, [] {},
         [&] { return prompter.texts().join(" | "); }},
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

// Tab and Shift+Tab leave every table and list of every window for the controls beside it, and a
// list that takes the focus with rows has its current row selected, so that the row a screen
// reader announces is the one Edit, Enter and Space act on.
TEST_F(KeyboardFocus, TabLeavesEveryListAndTheFocusedRowIsSelected)
{
    pending("call the desk");
    core::ComposeModel compose;
    mainwin::send_form main(hooks());
    core::show_users();
    std::vector<mainwin_test::WindowToOpen> windows{{"send_form", [&]() -> QWidget* { return &main; }}};
    for (const mainwin_test::WindowToOpen& w : mainwin_test::every_window(main, compose, db()))
        windows.push_back(w);

    int with_rows = 0;
    for (const mainwin_test::WindowToOpen& w : windows) {
        SCOPED_TRACE(w.name.toStdString());
        QWidget* window = w.make();
        ASSERT_NE(window, nullptr);
        std::unique_ptr<QWidget> owned(window == &main ? nullptr : window);
        activate(window);
        for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
            if (view->window() != window || !view->isVisible() || !view->isEnabled()
                || !(view->focusPolicy() & Qt::TabFocus) || qobject_cast<QComboBox*>(view->parentWidget()))
                continue;
            SCOPED_TRACE(view->objectName().toStdString());
            // A list of choices (each click toggles an entry) keeps its choice: nothing is chosen
            // for the user.
            const bool choices = view->selectionMode() == QAbstractItemView::MultiSelection;
            const bool rows = view->model() && view->model()->rowCount(view->rootIndex()) > 0;
            with_rows += rows ? 1 : 0;
            // A list that is the window's only control keeps the focus, whatever the key.
            bool alone = true;
            for (QWidget* other : window->findChildren<QWidget*>())
                alone = alone && !(other->window() == window && other->isVisible() && other->isEnabled()
                                   && (other->focusPolicy() & Qt::TabFocus) && !within(other, view));
            for (const auto back : {false, true}) {
                view->clearFocus();
                view->clearSelection();
                view->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
                ASSERT_EQ(focus(), view);
                if (rows && !choices) {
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
        window->hide();
    }
    EXPECT_GE(with_rows, 6);  // the walk met filled lists (presets, groups, members, on-call...)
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
        {"Edit Group", [&] { return from_table(WindowId::list_groups, {.job = Job::Edit}); },
         "Cell \"ops\" selected"},
        {"Set Group Members", [&] { return new groups::group_maint(db(), "ops", &main); },
         "ListItem \"Zed\" selected"},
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
    key(Qt::Key_Space);  // Enter is the window's Apply
    EXPECT_EQ(heard_in_add, (QStringList{"Stop Time: SpinBox \"Stop Time\"", "Stop Day: ComboBox \"Stop Day\"",
                                         "Start Time: SpinBox \"Start Time\"", "Start Day: ComboBox \"Start Day\"",
                                         "Recipient: ComboBox \"Recipient\""}));
}

// Windows that used to open with nothing focused: the Activity Log on its lines.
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
    EXPECT_TRUE(heard().endsWith(" selected")) << heard().toStdString();
}

}  // namespace
