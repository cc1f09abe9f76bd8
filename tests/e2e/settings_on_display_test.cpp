// The real main program on a virtual display, driven by key presses as a user would: the setup
// windows write what the database then holds (read back with the sqlite3 tool), the Admin password
// guards the setup menu after a restart, and the failure warning leaves the heartbeat running.
#include "platform/db/database.h"
#include "tests/support/lib/program_run.h"
#include "tests/support/lib/system_tools.h"
#include "tests/support/lib/xvfb.h"
#include "twp/core/access_passwords.h"
#include "twp/core/password_hash.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Runs a helper tool to its end (bounded); its standard output, or nothing when it failed.
std::optional<QString> output(const QString& program, const QStringList& args, const QString& display = {},
                              int timeoutMs = 20000)
{
    QProcess p;
    if (!display.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        p.setProcessEnvironment(env);
    }
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(2000);
        return std::nullopt;
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

class SettingsOnDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        TWTEST_NEED_TOOLS("Xvfb", "xdotool", "sqlite3");
        xvfb.emplace();
        ASSERT_TRUE(xvfb->isValid()) << xvfb->error().toStdString();
        display = xvfb->display();
        twp.setDisplay(display);
    }
    void TearDown() override
    {
        twp.stop();
        xvfb.reset();
    }

    QString globalDb() const { return folders.commonAppData() + "/Corvane/Tidewell Pro/5.0/twp.mdb"; }

    // One setting as the sqlite3 tool reads it from the database file; nullopt when the row is
    // missing or the tool failed.
    std::optional<QString> storedSetting(const QString& category, const QString& name) const
    {
        const auto out = output("sqlite3",
                                {"-cmd", ".timeout 5000", "-noheader", "-list", globalDb(),
                                 QString("select tw_value from tw_settings where tw_category = '%1' and "
                                         "tw_name = '%2'")
                                     .arg(category, name)});
        if (!out || out->isEmpty())
            return std::nullopt;
        QString v = *out;
        v.chop(1);  // the tool's line end
        return v;
    }

    // The visible window with exactly this title, waited for (bounded); empty when none came.
    QString window(const QString& title, int seconds = 20)
    {
        const auto found = output("timeout",
                                  {QString::number(seconds), "xdotool", "search", "--sync", "--onlyvisible", "--name",
                                   "^" + QRegularExpression::escape(title) + "$"},
                                  display, (seconds + 10) * 1000);
        return found ? found->split('\n').first().trimmed() : QString();
    }
    bool shown(const QString& title)
    {
        const auto found = output(
            "xdotool", {"search", "--onlyvisible", "--name", "^" + QRegularExpression::escape(title) + "$"}, display);
        return found && !found->trimmed().isEmpty();
    }
    bool gone(const QString& title)
    {
        return twtest::waitFor([&] { return !shown(title); });
    }
    // Gives the window the keyboard focus, then presses the keys (xdotool key names) one by one.
    bool keys(const QString& win, const QStringList& names)
    {
        if (!output("xdotool", {"windowfocus", "--sync", win}, display))
            return false;
        return output("xdotool", QStringList{"key", "--delay", "60"} + names, display).has_value();
    }
    bool type(const QString& win, const QString& text)
    {
        if (!output("xdotool", {"windowfocus", "--sync", win}, display))
            return false;
        return output("xdotool", {"type", "--delay", "60", text}, display).has_value();
    }
    // Picks an item of Tools/Settings by its mnemonics from the main window's menu bar and waits
    // for the window it should bring; the window, or empty. A key press lost under load is not the
    // program's fault: the menus are closed and the item picked again, a few times at most.
    QString settingsItem(const QString& mnemonic, const QString& expected)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const QString main = window("Tidewell Pro");
            if (main.isEmpty())
                return {};
            if (keys(main, {"alt+t"}) && keys(main, {"s", mnemonic})) {
                const QString w = window(expected, 15);
                if (!w.isEmpty())
                    return w;
            }
            keys(main, {"Escape", "Escape", "Escape"});
        }
        return {};
    }
    void startProgram()
    {
        twp.start("twp");
        ASSERT_EQ(twp.process().state(), QProcess::Running);
        ASSERT_FALSE(window("Tidewell Pro", 60).isEmpty()) << "the main window did not show";
    }

    twtest::TempFolders folders;
    twtest::ProgramRun twp{folders};
    std::optional<twtest::Xvfb> xvfb;
    QString display;
};

TEST_F(SettingsOnDisplay, SetupWindowsStoreTheirValuesAndTheAdminPasswordGuardsThem)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());

    // General Setup: the sender's name is stored trimmed.
    const QString general = settingsItem("g", "General Setup");
    ASSERT_FALSE(general.isEmpty());
    ASSERT_TRUE(keys(general, {"ctrl+a"}));
    ASSERT_TRUE(type(general, "   Night Desk   "));
    ASSERT_TRUE(keys(general, {"Return"}));  // Apply
    EXPECT_TRUE(gone("General Setup"));
    EXPECT_TRUE(twtest::waitFor([&] { return storedSetting("connector", "sender") == "Night Desk"; }))
        << storedSetting("connector", "sender").value_or("<no row>").toStdString();

    // Password Setup: no password yet, so the window opens at once; the Admin pair is typed.
    const QString passwords = settingsItem("p", "Password Setup");
    ASSERT_FALSE(passwords.isEmpty());
    ASSERT_TRUE(type(passwords, "Tide42"));
    ASSERT_TRUE(keys(passwords, {"Tab"}));
    ASSERT_TRUE(type(passwords, "Tide42"));
    ASSERT_TRUE(keys(passwords, {"Return"}));  // Apply
    EXPECT_TRUE(gone("Password Setup"));
    ASSERT_TRUE(twtest::waitFor([&] { return !storedSetting("security", "admin_password").value_or("").isEmpty(); }));
    const QString stored = *storedSetting("security", "admin_password");
    EXPECT_TRUE(core::is_password_hash(stored)) << stored.toStdString();
    EXPECT_TRUE(core::verify_password("Tide42", stored));
    EXPECT_FALSE(stored.contains("Tide42"));
    EXPECT_NE(core::decode_password(stored), "Tide42");  // not the older reversible form
    EXPECT_FALSE(QRegularExpression("^[ 0-9]+$").match(stored).hasMatch());

    // The warning is wanted, and a recipient for the drop file is on file, before the next start.
    twp.stop();
    {
        auto db = platform::db::Database::open(globalDb());
        db->execute(
            "update tw_settings set tw_value = '-1' where tw_category = 'display' and tw_name = 'warning_popup'");
        db->execute("insert into tw_recipients (tw_name, tw_carrier) values ('jdoe', 'Metro')");
    }

    // After a restart the setup menu asks for the password before it opens Password Setup.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const QString asked = settingsItem("p", "Password Required");
    ASSERT_FALSE(asked.isEmpty()) << "the setup menu did not ask for the password";
    EXPECT_FALSE(shown("Password Setup"));
    ASSERT_TRUE(type(asked, "Tide42"));
    ASSERT_TRUE(keys(asked, {"Return"}));
    const QString again = window("Password Setup");
    ASSERT_FALSE(again.isEmpty());
    // Its boxes open empty: what is typed now is the whole new password, nothing before or after.
    ASSERT_TRUE(type(again, "Wave77"));
    ASSERT_TRUE(keys(again, {"Tab"}));
    ASSERT_TRUE(type(again, "Wave77"));
    ASSERT_TRUE(keys(again, {"Return"}));
    EXPECT_TRUE(gone("Password Setup"));
    EXPECT_TRUE(twtest::waitFor([&] {
        return core::verify_password("Wave77", storedSetting("security", "admin_password").value_or(""));
    })) << storedSetting("security", "admin_password").value_or("<no row>").toStdString();
    EXPECT_FALSE(core::verify_password("Tide42", storedSetting("security", "admin_password").value_or("")));

    // A message that failed in this run raises the warning at the next heartbeat.
    {
        auto db = platform::db::Database::open(globalDb());
        db->execute("insert into tw_messages (tw_recipient, tw_message, tw_sent, tw_error, tw_scheduled, "
                    "tw_repeat_interval, tw_transaction) values ('jdoe', 'm', ?, ?, ?, 0, 1000000)",
                    {false, true, true});
        db->execute("UPDATE tw_counters SET tw_unique = 1000000");  // the row's number was drawn in this run
    }
    const QString warning = window("Tidewell Pro Warning", 60);
    ASSERT_FALSE(warning.isEmpty()) << "no failure warning";

    // While it stands, the heartbeat goes on and takes in a drop file.
    const QString drop = twp.programDir() + "/in.asc";
    {
        QFile f(drop);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jdoe\r\nfiler\r\nby file");
    }
    EXPECT_TRUE(twtest::waitFor([&] { return !QFile::exists(drop); }, 60000)) << "the drop file was not taken";
    EXPECT_TRUE(twtest::waitFor([&] {
        const auto n = output(
            "sqlite3",
            {"-cmd", ".timeout 5000", globalDb(), "select count(*) from tw_messages where tw_from = 'filer'"});
        return n && n->trimmed() == "1";
    }));
    EXPECT_TRUE(shown("Tidewell Pro Warning"));

    ASSERT_TRUE(keys(warning, {"Return"}));
    EXPECT_TRUE(gone("Tidewell Pro Warning"));
    EXPECT_EQ(twp.process().state(), QProcess::Running);
}

}  // namespace
