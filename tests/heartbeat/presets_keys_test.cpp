// The quick preset buttons, the preset insertion and the keyboard shortcuts of the main window.
#include "heartbeat_fixture.h"

#include "twp/mainwin/ui/message_box_edit.h"
#include "twp/groups/preset_insertion.h"

#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QTextCursor>

using namespace heartbeat_test;
using core::picked_list;
using core::unpicked_list;

namespace {

// Checks how preset text reaches the message box, first through the insertion function alone and
// then through quick buttons and keys in an open main window. The fixture fills the directory and
// the preset table before any window exists, and openWith() then builds the main window with three
// window factories replaced by recorders. Tests pick recipients, place the caret and send clicks
// or keys, then read back the message text, the global recipient lists, `opened` and the prompter.
// Tests that open the window repeatedly reset `w` at the end of each round.
TEST(PresetText, GoesInAtTheCaretReplacesASelectionAndIsAppendedAtEitherEnd)
{
    struct Case {
        int caret, selection;
        QString expected;
    } cases[] = {
        {5, 0, "Hello[P] world"},  // at the caret
        {6, 5, "Hello [P]"},  // a selection replaced
        {0, 5, "[P] world"},  // a selection from the start replaced
        {0, 0, "Hello world[P]"},  // a caret at the start appends
        {11, 0, "Hello world[P]"},  // ... and at the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(groups::insert_preset_text("Hello world", c.caret, c.selection, "[P]"), c.expected)
            << c.caret << "/" << c.selection;
    EXPECT_EQ(groups::insert_preset_text("", 0, 0, " text "), " text ");
}

// Drives the main window with a small known directory and preset table. The recipient lists are
// reached through global accessors, so pick() and the checks work on the same models as the
// window.
class PresetsAndKeys : public HeartbeatFixture {
protected:
    // The base set-up comes first, since the recipients and the group need the directory it
    // prepares. The presets each stand for a case: 1 names a group, 2 has text only, 3 only
    // blanks, 4 a recipient that was not added, 5 the ad-hoc recipient, and 7 a recipient without
    // text.
    void SetUp() override
    {
        HeartbeatFixture::SetUp();
        addRecipient("jdoe", "John Doe");
        addRecipient("zed", "Zed");
        addRecipient("field", "Field Tech", "PageCo", false, true);
        addGroup("ops", "Operations", {"jdoe"});
        preset(1, "Down", "Server down", "ops");
        preset(2, "Ack", " ack ", "");
        preset(3, "Blank", "   ", "");
        preset(4, "Gone", "Who?", "nobody");
        preset(5, "Field", "Go", "field");
        preset(7, "Seven", "", "zed");
    }
    void preset(int n, const QString& description, const QString& text, const QString& recipient)
    {
        // The table is indexed by the preset number itself, while btnProg starts at 0: preset 2 is
        // preset_table()[2] and btnProg[1].
        core::preset_table()[size_t(n)] = {QString(" %1").arg(n), description, text, recipient};
    }
    mainwin::send_form& openWith()
    {
        // Only the three windows below are replaced. Their factories return null, so the call is
        // recorded and no window has to be closed by the test.
        mainwin::SendFormHooks h = programHooks();
        // preset_form is handed the preset it edits; frmMorePresets reads the one used last.
        h.windows.add(core::WindowId::preset_form, [this](const core::WindowContext& c) -> QWidget* {
            opened << QString("preset_form %1%2").arg(c.params.preset_index).arg(mainDisabled());
            return nullptr;
        });
        h.windows.add(core::WindowId::frmMorePresets, [this](const core::WindowContext& c) -> QWidget* {
            opened << QString("frmMorePresets %1%2").arg(c.compose->last_preset).arg(mainDisabled());
            return nullptr;
        });
        h.windows.add(core::WindowId::frmInfo, [this](const core::WindowContext& c) -> QWidget* {
            opened << QString("frmInfo filter=%1").arg(c.params.info_filter);
            return nullptr;
        });
        return open(std::move(h));
    }
    // Evaluated inside the factories, at the moment a window would open.
    QString mainDisabled() const { return w->main_enabled() ? "" : " (main disabled)"; }
    QStringList shown(const core::RecipientListModel& m)
    {
        QStringList s;
        for (const auto& it : m.items())
            s << it.text();
        return s;
    }
    // Moves the entry between the two models directly, without a click. The name must be in the
    // unpicked list, because find_short_name() gives -1 when it is not.
    void pick(const QString& short_name)
    {
        const int row = unpicked_list().find_short_name(short_name);
        // Added before it is removed, since after the removal the row no longer holds this
        // recipient.
        picked_list().add(unpicked_list().item(row));
        unpicked_list().remove(row);
    }
    void typeInto(const QString& text, int caret)
    {
        w->message->setPlainText(text);
        QTextCursor c = w->message->textCursor();
        // setPlainText() resets the caret, so it is placed afterwards. textCursor() returns a
        // copy, which takes effect only once it is handed back with setTextCursor().
        c.setPosition(caret);
        w->message->setTextCursor(c);
    }
    void key(int k, Qt::KeyboardModifiers mods)
    {
        // Goes to the focused widget, as a typed key would, which lets the tests show that a
        // shortcut depends on the focus or not. With nothing focused the main window gets it.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
        QTest::keyClick(target, Qt::Key(k), mods);
    }
    void press(int button, Qt::MouseButton b = Qt::LeftButton)
    {
        // `button` is the preset number, counted from 1, hence the subtraction. The release
        // follows so that no button is left down for the next press.
        QTest::mousePress(w->btnProg[size_t(button - 1)], b);
        QTest::mouseRelease(w->btnProg[size_t(button - 1)], b);
    }

    QStringList opened;
};

TEST_F(PresetsAndKeys, AQuickButtonWithARecipientReplacesTextAndSelection)
{
    for (int after : {-1, 0}) {
        SCOPED_TRACE(after);
        // Written before the window opens. Nonzero puts the group mark behind the name,
        // "Operations (G)", and zero in front, "(G) Operations".
        core::put_setting("display", "group_label_after", after);
        mainwin::send_form& f = openWith();
        pick("zed");
        typeInto("old text", 3);
        press(1);
        // Preset 1 names a recipient, so the whole text goes and the caret at 3 plays no part. Zed
        // goes back to the unpicked list while the group leaves it.
        EXPECT_EQ(f.message->toPlainText(), "Server down");
        EXPECT_EQ(shown(picked_list()), QStringList{after ? "Operations (G)" : "(G) Operations"});
        EXPECT_EQ(unpicked_list().find_short_name("ops"), -1);
        EXPECT_NE(unpicked_list().find_short_name("zed"), -1);
        EXPECT_EQ(f.compose().last_preset, 1);
        // Closes this window before the next round opens one with the other setting.
        w.reset();
    }
}

TEST_F(PresetsAndKeys, AQuickButtonWithoutRecipientInsertsAtTheCaret)
{
    mainwin::send_form& f = openWith();
    pick("zed");
    typeInto("Hello world", 5);
    press(2);
    // The preset's own blanks are kept: "Hello" + " ack " + " world" leaves two spaces before
    // "world". Without a recipient in the preset, the earlier pick stays too.
    EXPECT_EQ(f.message->toPlainText(), "Hello ack  world");
    EXPECT_EQ(shown(picked_list()), QStringList{"Zed"});
}

TEST_F(PresetsAndKeys, RecipientsMissingOrAdHocAreNotPicked)
{
    mainwin::send_form& f = openWith();
    pick("zed");
    typeInto("typed", 2);
    press(4);  // its recipient left the directory: the text still replaces the box
    EXPECT_EQ(f.message->toPlainText(), "Who?");
    EXPECT_EQ(shown(picked_list()), QStringList{"Zed"});
    press(5);  // an ad-hoc recipient needs its address typed: it stays in Recipients
    EXPECT_EQ(f.message->toPlainText(), "Go");
    // Unlike a recipient that is not in the directory, a known ad-hoc one still clears the earlier
    // picks: Zed is gone although nobody took his place.
    EXPECT_TRUE(picked_list().items().empty());
    EXPECT_NE(unpicked_list().find_short_name("field"), -1);
}

TEST_F(PresetsAndKeys, AnEmptyQuickButtonSaysSoAndChangesNothing)
{
    mainwin::send_form& f = openWith();
    typeInto("typed", 2);
    // Preset 3 holds three spaces and no recipient; blanks count as no text, so the box appears
    // and "typed" stays.
    press(3);  // blanks only
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].title, "Not Programmed");
    EXPECT_EQ(prompter.shown()[0].text, groups::kNotProgrammedText);
    EXPECT_EQ(f.message->toPlainText(), "typed");
}

TEST_F(PresetsAndKeys, OtherButtonsOpenThePresetEditor)
{
    openWith();
    press(2, Qt::RightButton);
    press(4, Qt::MiddleButton);
    // The recorded number is that of the preset, and both openings found the main window disabled.
    EXPECT_EQ(opened, (QStringList{"preset_form 2 (main disabled)", "preset_form 4 (main disabled)"}));
}

TEST_F(PresetsAndKeys, SpaceOrEnterOnAFocusedQuickButtonDoesWhatALeftClickDoes)
{
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
    } keys[] = {{Qt::Key_Space, {}}, {Qt::Key_Return, {}}, {Qt::Key_Enter, Qt::KeypadModifier}};
    // A new window for every key, so the text, the last preset and the focus of one round cannot
    // help the next.
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        mainwin::send_form& f = openWith();
        typeInto("Hello world", 5);
        f.btnProg[1]->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(f.btnProg[1]->hasFocus());
        // Sent to the button itself and not through key(). btnProg[1] is preset 2, so the result
        // must equal that of a left click on it.
        QTest::keyClick(f.btnProg[1], Qt::Key(k.key), k.mods);
        EXPECT_EQ(f.message->toPlainText(), "Hello ack  world");
        EXPECT_EQ(f.compose().last_preset, 2);
        // An empty one says so, as its click does.
        f.btnProg[2]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f.btnProg[2], Qt::Key(k.key), k.mods);
        ASSERT_EQ(prompter.shown().size(), 1u);
        EXPECT_EQ(prompter.shown()[0].title, "Not Programmed");
        EXPECT_EQ(f.message->toPlainText(), "Hello ack  world");
        EXPECT_TRUE(opened.isEmpty());
        // The prompter belongs to the fixture and outlives the window, so it is emptied here to
        // keep the count of one box true in each round.
        prompter.clear();
        w.reset();
    }
}

TEST_F(PresetsAndKeys, ControlDigitInsertsWithoutTheEmptyBoxAndTakesTheKey)
{
    core::put_setting("display", "remove_presets", -1);  // hidden buttons change nothing
    mainwin::send_form& f = openWith();
    typeInto("abc", 1);
    // The focus starts outside the message box, so the check below proves that the shortcut moves
    // it there.
    f.unpicked->setFocus();
    key(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(f.message->toPlainText(), "a ack bc");
    EXPECT_TRUE(f.message->hasFocus());
    // The text "a ack bc" has 8 characters, so the caret ends up behind the whole text and not
    // behind the inserted part, which would be 6.
    EXPECT_EQ(f.message->textCursor().position(), 8);
    key(Qt::Key_7, Qt::ControlModifier);  // no text: its recipient is picked, no box
    EXPECT_EQ(shown(picked_list()), QStringList{"Zed"});
    // Preset 7 has a recipient, so its empty text replaces the box instead of being inserted.
    EXPECT_EQ(f.message->toPlainText(), "");
    EXPECT_TRUE(prompter.shown().empty());

    // The focused control never sees a shortcut key; other keys reach it.
    int seen = 0;
    struct Spy : QObject {
        // A pointer, because a local class cannot use the local variables of the function around
        // it.
        int* count;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // A simulated key with Ctrl held also sends a press of the Ctrl key itself, which must
            // not count as the shortcut reaching the box.
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() != Qt::Key_Control)
                ++*count;
            // Returning false lets the event go on, so the spy changes nothing in what it watches.
            return false;
        }
    } spy;
    spy.count = &seen;
    f.message->installEventFilter(&spy);
    key(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(seen, 0);
    key(Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(seen, 0);
    key(Qt::Key_2, Qt::ControlModifier | Qt::KeypadModifier);  // the keypad's digits are no preset keys
    EXPECT_EQ(f.message->toPlainText(), " ack ");  // only the first Ctrl+2 (the box was emptied by Ctrl+7)
    key(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(seen, 1);
    key(Qt::Key_P, Qt::ControlModifier);
    // The 2 is the preset last used: Ctrl+2 came after Ctrl+7, and the keypad digit did not count.
    EXPECT_EQ(opened, QStringList{"frmMorePresets 2 (main disabled)"});
}

TEST_F(PresetsAndKeys, ShortcutsWithTheirExactModifiers)
{
    mainwin::send_form& f = openWith();
    // One unsent message requested a minute ago gives cancel-all something to delete, so that a
    // refusal can be told from an empty queue.
    db().execute("INSERT INTO tw_messages (tw_recipient, tw_message, tw_date_time_requested, tw_sent, tw_error, "
                 "tw_scheduled, tw_repeat_interval, tw_transaction) VALUES ('jdoe', 'x', ?, 0, 0, -1, 0, 1)",
                 {clock.now().addSecs(-60)});
    typeInto("text", 0);
    f.message->setFocus();
    key(Qt::Key_A, Qt::ControlModifier);  // in the text box: Select All, nothing asked
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(f.message->textCursor().selectedText(), "text");
    EXPECT_FALSE(f.work().counters.suppress_failure_warning);

    f.unpicked->setFocus();
    prompter.script({platform::Answer::No});
    key(Qt::Key_A, Qt::ControlModifier);  // asked, answered No: nothing deleted, the warning suppressed
    EXPECT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(pendingRows().size(), 1);
    // The key suppresses the warning even when the answer is No, unlike the right click on the
    // status bar.
    EXPECT_TRUE(f.work().counters.suppress_failure_warning);
    f.message->setFocus();

    prompter.clear();
    // With somebody picked, a Ctrl+Shift+E taken for Ctrl+E would show, because it would clear the
    // list checked below.
    pick("zed");
    for (auto [k, mods] : std::initializer_list<std::pair<int, Qt::KeyboardModifiers>>{
             {Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier},
             {Qt::Key_S, Qt::ControlModifier | Qt::AltModifier},
             {Qt::Key_Return, Qt::AltModifier | Qt::ShiftModifier},
             {Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier}})
        key(k, mods);
    EXPECT_TRUE(prompter.shown().empty());  // neither cancel-all nor SEND asked anything
    EXPECT_EQ(shown(picked_list()), QStringList{"Zed"});
    picked_list().clear();
    // pick() took Zed out of the unpicked list and clear() does not put him back. Filling the list
    // again lets the later pick("zed") find him.
    core::show_users();
    typeInto("text", 0);
    f.message->setFocus();

    key(Qt::Key_S, Qt::ControlModifier);  // SEND: nobody picked
    key(Qt::Key_Return, Qt::AltModifier);
    // The prompter was cleared before the inexact keys, so these two boxes come from Ctrl+S and
    // Alt+Enter, one each.
    EXPECT_EQ(prompter.texts(),
              QStringList({"You must select a recipient to send the message to.",
                           "You must select a recipient to send the message to."}));

    pick("zed");
    key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(f.message->toPlainText(), "");
    EXPECT_TRUE(picked_list().items().empty());
    // Ctrl+R and Ctrl+T are tried in turn so that each has to move the focus away from where the
    // other left it.
    key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(f.unpicked->hasFocus());
    key(Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(f.message->hasFocus());
    key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(opened, QStringList{"frmInfo filter=1"});
}

}  // namespace

namespace {

TEST_F(PresetsAndKeys, TheMenuShowsItsKeyAndAWindowThatTakesNoInputTakesNoKey)
{
    mainwin::send_form& f = openWith();
    EXPECT_EQ(f.presets->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    f.message->setFocus();
    f.set_main_enabled(false);
    key(Qt::Key_P, Qt::ControlModifier);
    // Preset 1 has both text and a recipient, so a key that got through would leave its text in
    // the box. Should disabling the window take the focus away, key() sends to the main window
    // instead.
    key(Qt::Key_1, Qt::ControlModifier);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(f.message->toPlainText(), "");
    f.set_main_enabled(true);
    key(Qt::Key_P, Qt::ControlModifier);
    // The same key works once input is allowed again, so the silence before came from the disabled
    // state. The 0 shows that the ignored Ctrl+1 was not noted as the last preset either.
    EXPECT_EQ(opened, QStringList{"frmMorePresets 0 (main disabled)"});
}

}  // namespace
