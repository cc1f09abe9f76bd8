// The spell check of the real main window: the heartbeat goes on while the check's dialog and its
// last box wait, and a check run to its end leaves the user writing on in the message box.
#include "heartbeat_fixture.h"

#include "twp/core/ui/disabled_window.h"
#include "twp/mainwin/ui/check_spelling.h"
#include "twp/mainwin/ui/frm_spell_check.h"
#include "twp/mainwin/ui/message_box_edit.h"
#include "twp/mainwin/ui/send_button.h"

#include <QAction>
#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QTimer>

using namespace heartbeat_test;
using mainwin::frmSpellCheck;

namespace {

// Scripted boxes that first run `whileShown`, as the real box lets events run while it waits.
class WaitingPrompter : public platform::ScriptedPrompter {
public:
    platform::Answer ask(const platform::PromptRequest& r) override
    {
        if (whileShown)
            whileShown(r);
        return ScriptedPrompter::ask(r);
    }
    std::function<void(const platform::PromptRequest&)> whileShown;
};

class SpellCheckInMainWindow : public HeartbeatFixture {
protected:
    void SetUp() override
    {
        HeartbeatFixture::SetUp();
        platform::setPrompter(&boxes);
        addRecipient("jdoe", "John Doe");
    }

    mainwin::send_form& openChecking(mainwin::SendFormHooks hooks)
    {
        mainwin::send_form& f = open(std::move(hooks));
        core::put_setting("display", "spell_check", true);
        return f;
    }

    // Answers each word the dialog asks about with `answer`, from inside the dialog's own loop.
    void answerWith(std::function<void(frmSpellCheck&)> answer)
    {
        answerer.disconnect();
        QObject::connect(&answerer, &QTimer::timeout, [this, answer] {
            auto* dlg = qobject_cast<frmSpellCheck*>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            answerer.stop();  // the answer may let events run: no second answer inside it
            answer(*dlg);
            answerer.start(0);
        });
        answerer.start(0);
    }

    void runCheck()
    {
        w->findChild<QAction*>("check_spell")->trigger();
        answerer.stop();
    }

    // Whether a heartbeat tick comes while the caller waits (the timer fires every few ms; the
    // fixture's fake clock stands still, so the bound is the real one).
    bool tickComes()
    {
        const int before = ticks;
        return QTest::qWaitFor([&] { return ticks > before; }, 3000);
    }

    WaitingPrompter boxes;
    QTimer answerer;
    int ticks = 0;
};

TEST_F(SpellCheckInMainWindow, TheHeartbeatTicksWhileTheDialogAndItsLastBoxWait)
{
    mainwin::SendFormHooks hooks = programHooks();
    hooks.heartbeat = [this] { ++ticks; };
    mainwin::send_form& f = openChecking(std::move(hooks));
    f.message->setPlainText("helo wrld");
    f.repeat_timer->start(10);

    QStringList ticked;
    answerWith([&](frmSpellCheck& dlg) {
        EXPECT_TRUE(core::DisabledWindow::waiting(&f));
        if (tickComes())
            ticked << "dialog: " + dlg.run().word();
        dlg.btnIgnore->click();
    });
    boxes.whileShown = [&](const platform::PromptRequest& r) {
        EXPECT_TRUE(core::DisabledWindow::waiting(&f));
        if (tickComes())
            ticked << "box: " + r.text;
    };
    runCheck();
    EXPECT_EQ(ticked, QStringList({"dialog: helo", "dialog: wrld", "box: The spelling check is complete."}));
    EXPECT_FALSE(core::DisabledWindow::waiting(&f));
    EXPECT_TRUE(f.repeat_timer->isActive());
}

// Whatever control the user started the check from, a check run to its end leaves the focus in
// the message box with the caret at the end of the text, so the next keys typed go on with the
// message: no Space or Enter lands on SEND. A check cancelled leaves the user where they were,
// caret included.
TEST_F(SpellCheckInMainWindow, ACheckRunToItsEndLeavesTheUserWritingOnAtTheEndOfTheMessage)
{
    mainwin::send_form& f = openChecking(programHooks());
    const int row = core::unpicked_list().find_short_name("jdoe");
    ASSERT_GE(row, 0);
    core::picked_list().add(core::unpicked_list().item(row));
    core::unpicked_list().remove(row);

    const struct {
        const char* name;
        QWidget* from;
        int caret;
        bool cancel;
        int caretAfter;
        const char* textAfter;
    } cases[] = {
        {"from the message", f.message, 0, false, 9, "helo wrld and more"},
        {"from the recipients", f.unpicked, 0, false, 9, "helo wrld and more"},
        {"from SEND", f.send, 0, false, 9, "helo wrld and more"},
        {"cancelled", f.message, 2, true, 2, "he and morelo wrld"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.message->setPlainText("helo wrld");
        QTextCursor caret = f.message->textCursor();
        caret.setPosition(c.caret);
        f.message->setTextCursor(caret);
        c.from->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), c.from);
        answerWith([&c](frmSpellCheck& dlg) { (c.cancel ? dlg.btnCancel : dlg.btnIgnore)->click(); });
        runCheck();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &f; }));

        EXPECT_EQ(QApplication::focusWidget(), f.message);
        EXPECT_EQ(f.message->textCursor().position(), c.caretAfter);
        QTest::keyClicks(QApplication::focusWidget(), " and more");
        EXPECT_EQ(f.message->toPlainText(), c.textAfter);
        EXPECT_TRUE(pendingRows().isEmpty());
    }
}

}  // namespace
