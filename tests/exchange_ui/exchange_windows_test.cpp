// The text export and import windows, offscreen, driven through their controls.
#include "tests/support/lib/gtest_qt_print.h"

#include "platform/db/database.h"
#include "platform/seams/prompt.h"
#include "tests/exchange/gateway_fixture.h"
#include "tests/support/lib/sqlite_cli.h"
#include "twp/exchange/ui/frm_export_text.h"
#include "twp/exchange/ui/frm_import_text.h"
#include "twp/exchange/ui/frm_export_to_net.h"
#include "twp/exchange/ui/frm_import_rh.h"
#include "twp/exchange/ui/frm_import_tdw32.h"
#include "twp/schema/create_database.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <map>
#include <utility>
#include <vector>
#include <gtest/gtest.h>

namespace {

// Each test starts with its own temporary folder, a new database holding one carrier, and a
// scripted prompter that takes the messages the windows would show. The tests build a window on
// `*db`, press its controls or call its click handlers, then compare the widgets, the recorded
// messages and the database. Nothing waits for a user, so a run goes from button press to result
// inside the test.
class ExchangeWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The schema has to be written to the file before `Database::open` opens it, since the
        // insert below needs `tw_carriers` to exist.
        schema::CreateNewGlobalDatabase(dir.path() + "/twp.mdb");
        db = platform::db::Database::open(dir.path() + "/twp.mdb");
        // Several tests lean on this one row: the text export counts it, the text import matches
        // it by name, and the gateway export would write it if Carriers stayed ticked. It is given
        // no phone number, so a number found later must have come from an import.
        db->execute(
            "insert into tw_carriers (tw_name, tw_dial_type, tw_maxchars, tw_priority) values ('Metro', 'tap', 80, 100)");
        platform::setPrompter(&prompts);
    }
    void TearDown() override
    {
        // Both hooks outlive a single test, while the prompter is a member of this fixture and an
        // asker may hold references to a test's locals. Clearing them here also covers a test that
        // stopped early at a failed ASSERT.
        platform::setPrompter(nullptr);
        exchange::set_file_asker({});
    }
    std::unique_ptr<platform::db::Database> db;
    QTemporaryDir dir;
    platform::ScriptedPrompter prompts;
};

TEST_F(ExchangeWindows, ExportWindowCaptionsKeyboardAndARun)
{
    exchange::frmExportText w(*db);
    w.show();
    EXPECT_EQ(w.windowTitle(), "Export To Text File");
    EXPECT_EQ(w.lblKind->text(), "Data to Export");
    // A label's buddy receives the focus when the label's shortcut key is pressed, so this ties
    // the label to the box for keyboard use.
    EXPECT_EQ(w.lblFile->buddy(), w.fFile);
    EXPECT_EQ(w.btnApply->text(), "Export");
    EXPECT_TRUE(w.btnApply->isDefault());
    EXPECT_EQ(w.btnBrowse->text(), "...");
    // The caption "..." tells a screen reader nothing, so the button needs a spoken name of its
    // own.
    EXPECT_FALSE(w.btnBrowse->accessibleName().isEmpty());
    EXPECT_TRUE(w.optCarriers->isChecked());
    EXPECT_EQ(w.optCarriers->nextInFocusChain(), w.optRecipients);
    w.optMembers->setChecked(true);
    EXPECT_FALSE(w.optCarriers->isChecked());  // one kind at a time

    // Browse offers the kind's file name in the global database folder; Cancel keeps the box.
    QString askedName;
    // Takes the place of the file dialog. Title, offered name and the save flag are packed into
    // one string so that a single comparison checks all three, and the empty optional plays
    // Cancel.
    exchange::set_file_asker([&](QWidget*, const QString& title, const QString&, const QString& name, bool save) {
        askedName = title + "/" + name + (save ? "/save" : "/open");
        return std::optional<QString>();
    });
    // A known text in the box beforehand shows whether a cancelled Browse writes to it.
    w.fFile->setText("kept");
    QTest::mouseClick(w.btnBrowse, Qt::LeftButton);
    EXPECT_EQ(askedName, "Export Group Members/members.txt/save");
    EXPECT_EQ(w.fFile->text(), "kept");

    // Back to carriers, the kind for which the fixture has a row; the expected count of 1 below is
    // that row.
    w.optCarriers->setChecked(true);
    w.fFile->setText(dir.path() + "/carriers.txt");
    QTest::mouseClick(w.btnApply, Qt::LeftButton);
    // Stops here if the count is wrong, because the next lines index element 0. Exactly one
    // message also means that the cancelled Browse raised none.
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].title, "Export Complete");
    EXPECT_EQ(prompts.shown()[0].text, " 1 carrier records exported");
    EXPECT_TRUE(w.isEnabled());
    EXPECT_TRUE(QFile::exists(dir.path() + "/carriers.txt"));

    // Pictures are saved only on request. The variable names the folder, which must exist already,
    // as saving a pixmap does not create it.
    if (qEnvironmentVariableIsSet("TW_SCREENSHOTS"))
        w.grab().save(qEnvironmentVariable("TW_SCREENSHOTS") + "/frmExportText.png");
}

// Imports the same one-record file twice, first with the overwrite box clear and then ticked, so
// the tick is the only thing that differs between the two runs.
TEST_F(ExchangeWindows, ImportWindowOverwritesWhenTicked)
{
    QFile f(dir.path() + "/carriers.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The second field, Metro, equals the name of the carrier already stored, which makes this a
    // matching record. The third field, 9, arrives in `tw_phone_number` and is what the test looks
    // for at the end.
    f.write("\"500\",\"Metro\",\"9\",\"x\",160,\"\",0,\"tap\",1,\"\",\"\",#FALSE#,\"\",100\r\n");
    // Closing flushes the record to disk before the window reads the file.
    f.close();
    exchange::frmImportText w(*db);
    w.show();
    EXPECT_EQ(w.windowTitle(), "Import From Text File");
    EXPECT_EQ(w.lblKind->text(), "Type of Data to Import");
    EXPECT_EQ(w.fOverwrite->text(), "Overwrite existing matching records");
    EXPECT_FALSE(w.fOverwrite->isChecked());
    EXPECT_EQ(w.btnApply->text(), "Import");
    w.fFile->setText(dir.path() + "/carriers.txt");
    QTest::mouseClick(w.btnApply, Qt::LeftButton);
    w.fOverwrite->setChecked(true);
    QTest::mouseClick(w.btnApply, Qt::LeftButton);
    // The messages are in the order of the clicks: the record is skipped on the first run and
    // imported on the second.
    EXPECT_EQ(prompts.texts(),
              QStringList({" 0 carrier records imported, 1 carrier records skipped.",
                           " 1 carrier records imported, 0 carrier records skipped."}));
    // The number shows that the stored carrier took the file's values, and the count of 1 that the
    // import did not add a second Metro beside it.
    EXPECT_EQ(db->scalar("select tw_phone_number from tw_carriers").toString(), "9");
    EXPECT_EQ(db->scalar("select count(*) from tw_carriers").toInt(), 1);
    if (qEnvironmentVariableIsSet("TW_SCREENSHOTS"))
        w.grab().save(qEnvironmentVariable("TW_SCREENSHOTS") + "/frmImportText.png");
}

}  // namespace

namespace {

TEST_F(ExchangeWindows, OlderProductWindowBrowsesUntilAFolderHoldsTheDatabase)
{
    QDir().mkpath(dir.path() + "/none");
    QDir().mkpath(dir.path() + "/old");
    // Browse looks for `twdb.mdb` in the chosen folder. An empty file is enough for it to accept
    // the folder, so no real database is needed here.
    QFile db25(dir.path() + "/old/twdb.mdb");
    ASSERT_TRUE(db25.open(QIODevice::WriteOnly));
    db25.close();
    exchange::frmImportTdw32 w(*db);
    w.show();
    EXPECT_EQ(w.windowTitle(), "Import From Tidewell32");
    EXPECT_EQ(w.Label3->buddy(), w.fPath);
    EXPECT_EQ(w.Label2->buddy(), w.fCarrier);
    EXPECT_EQ(w.fOverwrite->text(), "Overwrite existing recipients with same name");
    EXPECT_TRUE(w.btnApply->isDefault());

    // The answers the folder dialog will give, in order. Once both are used up the asker returns
    // an empty string, which is how a cancelled dialog looks to the window.
    QStringList offered{dir.path() + "/none", dir.path() + "/old"};
    QStringList starts;
    exchange::frmImportTdw32::set_folder_asker([&](QWidget*, const QString& start, const QString& title) {
        EXPECT_EQ(title, "Select Tidewell32's program folder:");
        starts << start;
        return offered.isEmpty() ? QString() : offered.takeFirst();
    });
    // One click uses both answers: `none` lacks the file, so the message appears and the window
    // asks again, and `old` is then accepted. The box receives the path with a closing "/".
    w.btnBrowse_Click();
    EXPECT_EQ(w.fPath->text(), dir.path() + "/old/");
    EXPECT_EQ(prompts.texts(), QStringList{"The Tidewell32 database file was not found at this location"});
    // The second question starts from the folder just refused, so the user continues from there.
    EXPECT_EQ(starts.last(), dir.path() + "/none/");
    w.btnBrowse_Click();  // cancelled: the box is emptied
    EXPECT_EQ(w.fPath->text(), "");

    // A folder that holds the file is put back, so that the message concerns the carrier name and
    // not the path.
    w.fPath->setText(dir.path() + "/old");
    w.btnApply_Click();  // no carrier name yet
    EXPECT_EQ(prompts.shown().back().title, "No Carrier Name");
    // The asker refers to this test's locals and `TearDown` does not clear it, so it is removed
    // here. An ASSERT added between setting and clearing it could leave it installed.
    exchange::frmImportTdw32::set_folder_asker({});
    if (qEnvironmentVariableIsSet("TW_SCREENSHOTS"))
        w.grab().save(qEnvironmentVariable("TW_SCREENSHOTS") + "/frmImportTdw32.png");
}

}  // namespace

namespace {

// Points both gateway windows at a folder that was never created and compares how they end: the
// import window closes after its message, the export window stays open.
TEST_F(ExchangeWindows, GatewayWindowsCaptionsAndTheirRuns)
{
    exchange::frmImportRH in(*db);
    EXPECT_EQ(in.windowTitle(), "Import From Relayhub");
    EXPECT_EQ(in.lblWhat->text(), "What to Import");
    EXPECT_TRUE(in.chkCarriers->isChecked() && in.chkRecipients->isChecked() && in.chkGroups->isChecked());
    EXPECT_TRUE(in.optReplace->isChecked());
    EXPECT_EQ(in.Label3->buddy(), in.fPath);
    in.fPath->setText(dir.path() + "/nowhere");
    // The window must have been visible first, otherwise the later check that it is hidden would
    // hold without any closing.
    in.show();
    in.btnApply_Click();
    EXPECT_EQ(prompts.shown().back().title, "Database Not Found");
    EXPECT_FALSE(in.isVisible());  // the window closes after the message

    exchange::frmExportToNet out(*db);
    out.show();
    EXPECT_EQ(out.windowTitle(), "Export To Relayhub");
    EXPECT_EQ(out.lblWhat->text(), "What to Export");
    EXPECT_EQ(out.btnApply->text(), "Export");
    out.fPath->setText(dir.path() + "/nowhere");
    out.btnApply_Click();
    EXPECT_EQ(out.fPath->text(), dir.path() + "/nowhere/");  // completed with its "/"
    EXPECT_EQ(prompts.shown().back().title, "Database Not Found");
    EXPECT_TRUE(out.isVisible());
    if (qEnvironmentVariableIsSet("TW_SCREENSHOTS"))
        out.grab().save(qEnvironmentVariable("TW_SCREENSHOTS") + "/frmExportToNet.png");
}

// While the gateway export runs, only Export and Close are disabled: the choices stay open to the
// user, and one changed meanwhile counts from then on (Carriers unticked before their turn: none
// is written). The focus is back on Export afterwards.
TEST_F(ExchangeWindows, TheGatewayExportKeepsItsChoicesOpenWhileItRuns)
{
    QDir().mkpath(dir.path() + "/gw");
    // Creates the gateway's database under the name the export looks for in the chosen folder. The
    // same file is queried at the end to see what was written.
    twtest::sqliteScript(dir.path() + "/gw/relayhub.mdb", exchangetest::gatewayLayoutSql(700));
    exchange::frmExportToNet out(*db);
    out.fPath->setText(dir.path() + "/gw");
    out.show();
    out.activateWindow();
    // `QApplication::focusWidget()` gives a widget only while a window of the program is active,
    // so the focus check at the end depends on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&out));
    out.btnApply->setFocus();
    std::map<QString, bool> enabled;
    // Pairing each control with its name lets a failed comparison of the two maps say which
    // control was in the wrong state.
    const std::vector<std::pair<QString, QWidget*>> controls{
        {"chkCarriers", out.chkCarriers}, {"chkRecipients", out.chkRecipients},
        {"chkGroups", out.chkGroups},     {"optReplace", out.optReplace},
        {"optSkip", out.optSkip},         {"fPath", out.fPath},
        {"btnBrowse", out.btnBrowse},     {"btnApply", out.btnApply},
        {"btnClose", out.btnClose}};
    // The timer is set before the key press, so it fires once the running export lets events
    // through. Had it fired before or after the run, Export and Close would be recorded as enabled
    // and the comparison would fail.
    QTimer::singleShot(0, &out, [&] {
        for (const auto& [name, c] : controls)
            enabled[name] = c->isEnabled();
        out.chkCarriers->setChecked(false);
    });
    // Space presses the focused button, and the call returns only when the export has finished, so
    // the results can be read straight after it.
    QTest::keyClick(out.btnApply, Qt::Key_Space);
    const std::map<QString, bool> expected{{"chkCarriers", true}, {"chkRecipients", true}, {"chkGroups", true},
                                           {"optReplace", true},  {"optSkip", true},       {"fPath", true},
                                           {"btnBrowse", true},   {"btnApply", false},     {"btnClose", false}};
    EXPECT_EQ(enabled, expected);
    ASSERT_FALSE(prompts.shown().empty());
    EXPECT_EQ(prompts.shown().back().title, "Export Summary");
    // Metro would be in this table if the export had read the tick once at its start.
    EXPECT_EQ(twtest::sqliteScript(dir.path() + "/gw/relayhub.mdb", "select count(*) from carriers;"),
              QStringList{"0"});
    EXPECT_TRUE(out.btnApply->isEnabled() && out.btnClose->isEnabled());
    // Qt takes the focus away from a widget that gets disabled, so the window has to hand it back
    // to Export after the run.
    EXPECT_EQ(QApplication::focusWidget(), out.btnApply);
}

}  // namespace
