// The settings windows as the main window's menus open them: what the main window shows after
// their Apply, and the setup gate after a password was set.
#include "settings_ui_fixture.h"

#include "twp/core/preset_store.h"
#include "twp/mainwin/ui/message_box_edit.h"
#include "twp/mainwin/ui/send_form.h"
#include "twp/settings/ui/frm_display_options.h"
#include "twp/settings/ui/frm_global_settings.h"
#include "twp/settings/ui/frm_password_setup.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace settings;
using settings_ui_test::SettingsDb;
using settings_ui_test::show_active;
using settings_ui_test::tick;

namespace {

// Opening a settings window blocks until it is closed, so a test first queues the steps with
// when_open and then opens the window.
class FromTheMainWindow : public SettingsDb {
protected:
    // Runs `act` on the modal window the next opening shows.
    template <class W> void when_open(std::function<void(W&)> act)
    {
        // The timer fires as soon as an event loop runs, which is the one of the modal window.
        // `act` is captured by copy because when_open has returned by then.
        QTimer::singleShot(0, [this, act] {
            auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
            // Stays false when no window or one of another class came up. The tests assert it,
            // since otherwise the steps would be skipped unnoticed.
            opened = w != nullptr;
            if (w)
                act(*w);
        });
    }
    bool opened = false;
};

TEST_F(FromTheMainWindow, DisplayApplyBringsTheMainWindowUpToDate)
{
    mainwin::send_form f;
    core::show_users();
    show_active(f);
    when_open<frmDisplayOptions>([](frmDisplayOptions& d) {
        // The steps end with Apply, which also has to close the window; otherwise open_window
        // would not come back.
        d.fMaxLength->setText("300");
        tick(d.flagBoxes[size_t(DisplayFlag::RemovePresets)]);
        tick(d.flagBoxes[size_t(DisplayFlag::RemoveLogs)]);
        tick(d.flagBoxes[size_t(DisplayFlag::RemoveReports)]);
        QTest::mouseClick(d.apply, Qt::LeftButton);
    });
    EXPECT_EQ(f.open_window("setup_display"), core::OpenResult::Opened);
    ASSERT_TRUE(opened);
    EXPECT_EQ(f.message->maxLength(), 300);
    EXPECT_FALSE(f.btnProg[0]->isVisible());
    EXPECT_FALSE(f.btnProgMore->isVisible());
    EXPECT_FALSE(f.pending->isEnabled());
    EXPECT_FALSE(f.mnuReports->menuAction()->isVisible());
    // The monitor entry is no part of the three removed groups and has to stay usable.
    EXPECT_TRUE(f.view_connection_monitor->isEnabled());

    // Ticking the same boxes a second time clears them. Reports is left out, so its menu must stay
    // hidden while presets and logs come back.
    when_open<frmDisplayOptions>([](frmDisplayOptions& d) {
        tick(d.flagBoxes[size_t(DisplayFlag::RemovePresets)]);
        tick(d.flagBoxes[size_t(DisplayFlag::RemoveLogs)]);
        QTest::mouseClick(d.apply, Qt::LeftButton);
    });
    f.open_window("setup_display");
    EXPECT_TRUE(f.btnProg[4]->isVisible());
    EXPECT_TRUE(f.pending->isEnabled());
    EXPECT_FALSE(f.mnuReports->menuAction()->isVisible());
}

TEST_F(FromTheMainWindow, ChoosingUserPresetsRecaptionsTheQuickButtons)
{
    // Changes the user's table alone, so a caption "Mine 1" can come from no other place. The &
    // joins text and number.
    core::user_db().execute("UPDATE tw_presets SET tw_description = 'Mine ' & tw_index");
    mainwin::send_form f;
    show_active(f);
    when_open<frmGlobalSettings>([](frmGlobalSettings& d) {
        // A radio button reacts on its circle and caption, not on its whole width, so the click
        // goes 6 pixels in from the left edge at half height.
        QTest::mouseClick(d.optUser[kPresetsRow], Qt::LeftButton, {}, QPoint(6, d.optUser[kPresetsRow]->height() / 2));
        QTest::mouseClick(d.btnApply, Qt::LeftButton);
    });
    f.open_window("setup_user_global");
    ASSERT_TRUE(opened);
    // The buttons count from 0 and the preset table from 1: button 0 shows row 1 and button 4
    // shows row 5. Column 1 is the description.
    EXPECT_EQ(f.btnProg[0]->text(), core::preset_table()[1][1]);
    EXPECT_EQ(f.btnProg[4]->text(), core::preset_table()[5][1]);
    EXPECT_EQ(f.btnProg[0]->text(), "Mine 1");
}

TEST_F(FromTheMainWindow, ANewAdminPasswordGuardsTheSetupWindows)
{
    mainwin::send_form f;
    show_active(f);
    when_open<frmPasswordSetup>([](frmPasswordSetup& d) {
        d.fAdmin1->setFocus();
        // Typed key by key, because setText does not send the signal for edits made by the user.
        QTest::keyClicks(d.fAdmin1, "keeper");
        d.fAdmin2->setFocus();
        QTest::keyClicks(d.fAdmin2, "keeper");
        QTest::keyClick(d.fAdmin2, Qt::Key_Return);
    });
    // No password is set yet, so this first opening passes the gate without an asker in place.
    f.open_window("setup_passwords");
    ASSERT_TRUE(opened);

    QStringList asked;
    // Answers each question with a wrong password and keeps the prompt. It refers to the local
    // list, so it is taken out again at the end of the test.
    core::set_password_asker([&](const QString& prompt) {
        asked << prompt;
        return std::optional<QString>("wrong");
    });
    opened = false;
    EXPECT_EQ(f.open_window("setup_general"), core::OpenResult::Refused);
    // Exactly one question: a wrong answer refuses the window at once and does not ask again.
    EXPECT_EQ(asked, QStringList{"A password is required for the setup screens"});
    core::set_password_asker({});
}

}  // namespace
