// A delivery while the main window is busy, as a user meets it: the real main program on a
// virtual display with its accessibility bus, the real engine it starts from its program folder,
// and a mail server on 127.0.0.1. The main program is held still (SIGSTOP, as a view that loads
// for long holds its one thread) while the engine delivers a mail; once it runs again, its
// activity monitor shows the whole session in the order of the engine's log. Real processes on
// the real clock: every wait is a bounded poll.
#include "tests/groups_e2e/accessible_desktop.h"

#include "platform/db/database.h"
#include "tests/support/lib/engine_db.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/peer_process.h"
#include "tests/support/lib/program_run.h"
#include "tests/support/lib/system_tools.h"
#include "twp/schema/create_database.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>

namespace {

using groups_e2e::AccessibleDesktop;
using Node = AccessibleDesktop::Node;

const QString kFolder = QStringLiteral("/Corvane/Tidewell Pro/5.0/");

class MonitorWhileBusy : public ::testing::Test {
protected:
    void SetUp() override
    {
        TWTEST_NEED_TOOLS("Xvfb", "dbus-daemon");
        ASSERT_TRUE(desktop.ready()) << desktop.error().toStdString();
        ASSERT_TRUE(QDir().mkpath(globalFolder()));
        ASSERT_TRUE(QDir().mkpath(folders.userAppData() + kFolder));
        schema::CreateNewGlobalDatabase(globalFolder() + QStringLiteral("twp.mdb"));
        schema::CreateNewUserDatabase(folders.userAppData() + kFolder + QStringLiteral("twp.mdb"));
        ASSERT_TRUE(run.installEngine());
    }

    void TearDown() override
    {
        if (twp.state() != QProcess::NotRunning) {
            twtest::signalChild(twp, SIGCONT);
            twp.kill();
            twp.waitForFinished(10000);
        }
        run.killEngines();
    }

    QString globalFolder() const { return folders.commonAppData() + kFolder; }

    // A mail for ann, due at once.
    void addMessage(const QString& text)
    {
        auto db = platform::db::Database::open(globalFolder() + QStringLiteral("twp.mdb"));
        const QDateTime now = QDateTime::currentDateTime();
        db->execute(QStringLiteral("PARAMETERS [1] Text, [2] DateTime, [3] DateTime; INSERT INTO tw_messages "
                                   "(tw_recipient, tw_carrier, tw_message, tw_retries, tw_from, "
                                   "tw_date_time_requested, tw_last_try, tw_sent, tw_error, tw_scheduled) "
                                   "VALUES ('ann', 'Mail', [1], 0, 'ops', [2], [3], false, false, true)"),
                    {text, now, now.addDays(-1)});
    }

    QStringList monitorRows(const Node& monitor)
    {
        QStringList shown;
        for (int r = 0, n = desktop.row_count(monitor); r < n; ++r)
            shown << desktop.cell(monitor, r, 0);
        return shown;
    }

    // The texts of the labels below a node (the status label among them).
    QStringList labels(const Node& from, int depth = 0)
    {
        QStringList out;
        if (depth > 12)
            return out;
        for (const Node& c : desktop.children(from)) {
            if (desktop.role(c) == QLatin1String("label"))
                out << desktop.name(c);
            out << labels(c, depth + 1);
        }
        return out;
    }

    AccessibleDesktop desktop;
    twtest::TempFolders folders;
    twtest::ProgramRun run{folders};
    QProcess twp;
};

// True when the lines tell that the mail with this text was sent.
bool delivered(const QStringList& lines, const QString& text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const QString& l) {
        return l.startsWith(QStringLiteral("SUCCESSFUL To:Ann Smith ")) && l.endsWith(QStringLiteral(" Msg:") + text);
    });
}

// True when the lines tell that the mail with this text was sent and the engine then closed the
// connection (its session's last step of its own).
bool deliveredAndClosing(const QStringList& lines, const QString& text)
{
    const auto sent = std::find_if(lines.begin(), lines.end(), [&](const QString& l) { return delivered({l}, text); });
    return std::any_of(sent, lines.end(),
                       [](const QString& l) { return l.startsWith(QLatin1String("Closing connection")); });
}

// True when `part` stands in `whole` in the same order (other lines may stand between).
bool inOrder(const QStringList& part, const QStringList& whole)
{
    qsizetype at = 0;
    for (const QString& line : part) {
        at = whole.indexOf(line, at);
        if (at < 0)
            return false;
        ++at;
    }
    return true;
}

TEST_F(MonitorWhileBusy, TheMonitorShowsTheWholeSessionOfADeliveryMadeWhileTheMainWindowWasBusy)
{
    twtest::PeerProcess smtp;
    const QString record = folders.path(QStringLiteral("mail.jsonl"));
    ASSERT_TRUE(smtp.start(QStringLiteral("/usr/bin/python3"),
                           {twtest::PeerProcess::script(QStringLiteral("smtp_peer.py")), QStringLiteral("--mode"),
                            QStringLiteral("plain"), QStringLiteral("--record"), record}))
        << smtp.problem().toStdString();
    {
        auto db = platform::db::Database::open(globalFolder() + QStringLiteral("twp.mdb"));
        twtest::setSetting(*db, QStringLiteral("connector"), QStringLiteral("sender_email"),
                           QStringLiteral("desk@example.org"));
        // Detail lines reach the log too, so the log holds every line of the session.
        twtest::setSetting(*db, QStringLiteral("logging"), QStringLiteral("level"), QStringLiteral("1"));
        db->execute(QStringLiteral("PARAMETERS [1] Text; INSERT INTO tw_carriers (tw_name, tw_dial_type, "
                                   "tw_phone_number, tw_modem_settings, tw_maxchars, tw_init_string, tw_retries, "
                                   "tw_message_limit, tw_auth_type, tw_relay_mail, tw_relay_server, tw_priority) "
                                   "VALUES ('Mail', 'eml', '', [1], 500, '', 0, 0, 0, true, '127.0.0.1', 1)"),
                    {QString::number(smtp.port())});
        db->execute(QStringLiteral("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, "
                                   "tw_alpha, tw_ad_hoc, tw_drop_control, tw_remove_from, tw_group) "
                                   "VALUES ('ann', 'Ann Smith', 'ann@example.com', 'Mail', 1000, true, false, false, "
                                   "true, false)"));
    }

    QProcessEnvironment env = run.environment();
    desktop.prepare(env);
    twp.setProcessEnvironment(env);
    desktop.prepare(twp);
    twp.setProcessChannelMode(QProcess::ForwardedChannels);
    twp.start(twtest::ProgramRun::builtProgram(QStringLiteral("twp")), {});
    ASSERT_TRUE(twp.waitForStarted(20000));
    const Node app = desktop.application(QStringLiteral("twp"), 60000);
    ASSERT_TRUE(app.valid()) << run.prompts().join(u'\n').toStdString();
    const Node monitor = desktop.find(app, QStringLiteral("list"), QStringLiteral("Activity Monitor"), 60000);
    ASSERT_TRUE(monitor.valid());
    // A first mail while the main window runs: its session reaches the monitor.
    addMessage(QStringLiteral("Backup done"));
    ASSERT_TRUE(twtest::waitFor([&] { return delivered(monitorRows(monitor), QStringLiteral("Backup done")); }, 60000))
        << "the monitor:\n"
        << monitorRows(monitor).join(u'\n').toStdString() << "\nthe log:\n"
        << twtest::logMessages(globalFolder()).join(u'\n').toStdString();

    // The first session's lines are all in the log (the monitor may have them before the file), so
    // the lines from here on are the next session's.
    ASSERT_TRUE(twtest::waitForLog(globalFolder(), [](const QStringList& lines) {
        return deliveredAndClosing(lines, QStringLiteral("Backup done"));
    })) << twtest::logMessages(globalFolder()).join(u'\n').toStdString();

    // The main window stands still; meanwhile a mail is due and the engine delivers it and closes
    // the connection.
    const qsizetype before = twtest::logMessages(globalFolder()).size();
    ASSERT_TRUE(twtest::signalChild(twp, SIGSTOP));
    addMessage(QStringLiteral("Disk full on db1"));
    QStringList session;
    ASSERT_TRUE(twtest::waitFor(
        [&] {
            session = twtest::logMessages(globalFolder()).mid(before);
            return deliveredAndClosing(session, QStringLiteral("Disk full on db1"));
        },
        60000))
        << session.join(u'\n').toStdString();
    ASSERT_GE(session.size(), 10) << session.join(u'\n').toStdString();
    ASSERT_TRUE(twtest::signalChild(twp, SIGCONT));

    // Running again, the main window shows every line of the session, in order.
    QStringList shown;
    EXPECT_TRUE(twtest::waitFor([&] { return inOrder(session, shown = monitorRows(monitor)); }, 30000))
        << "the log:\n"
        << session.join(u'\n').toStdString() << "\nthe monitor:\n"
        << shown.join(u'\n').toStdString();
    // The status label is back to idle: no text of the session stays on it.
    QStringList shownLabels;
    const auto busy = [&] {
        shownLabels = labels(app);
        return std::any_of(shownLabels.begin(), shownLabels.end(), [](const QString& l) {
            return l.startsWith(QLatin1String("Connect")) || l.startsWith(QLatin1String("Sending"))
                || l.startsWith(QLatin1String("Disconnecting"));
        });
    };
    EXPECT_TRUE(twtest::waitFor([&] { return !busy(); }, 10000)) << shownLabels.join(u'|').toStdString();
}

}  // namespace
