// Fax delivery with the real programs: the main program `twp` runs on temporary folders with a copy
// of the engine in its program folder, and messages come in as a user hands them over, on twp's
// command line. For "fax" carriers COM3 is a Class 2 fax modem on a pty (through the registry's
// port table) and the real efax and efix do the call; for "fxs" carriers a sendfax stand-in on the
// programs' PATH records what it was handed. Rows are read with the sqlite3 tool, lines from the
// engine's log. Real processes on the real clock: every wait is a bounded poll.
#include "platform/db/database.h"
#include "platform/ipc/main_window_client.h"
#include "platform/registry/registry.h"
#include "tests/support/lib/engine_db.h"
#include "tests/support/lib/fax_modem_peer.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/program_run.h"
#include "tests/support/lib/sqlite_cli.h"
#include "tests/support/lib/system_tools.h"
#include "twp/schema/create_database.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using Dial = twtest::FaxModemPeer::Dial;

const QString kFolder = QStringLiteral("/Corvane/Tidewell Pro/5.0/");

struct Row {
    bool sent = false;
    bool error = false;
    qint64 retries = -1;  // -1: no such row
};

class FaxDelivery : public ::testing::Test {
protected:
    void SetUp() override
    {
        globalFolder = folders.commonAppData() + kFolder;
        userFolder = folders.userAppData() + kFolder;
        QDir().mkpath(globalFolder);
        QDir().mkpath(userFolder);
        schema::CreateNewGlobalDatabase(globalFolder + QStringLiteral("twp.mdb"));
        schema::CreateNewUserDatabase(userFolder + QStringLiteral("twp.mdb"));
        db = platform::db::Database::open(globalFolder + QStringLiteral("twp.mdb"));
        twtest::setSetting(*db, QStringLiteral("connector"), QStringLiteral("port"), QStringLiteral("3"));
        twtest::setSetting(*db, QStringLiteral("connector"), QStringLiteral("sender"), QStringLiteral("Desk"));
        // A failed try is not taken up again while the test looks.
        twtest::setSetting(*db, QStringLiteral("connector"), QStringLiteral("retry_interval"), QStringLiteral("3600"));
        platform::reg::setRegistry(nullptr);
        ASSERT_TRUE(twp.installEngine());
    }
    void TearDown() override
    {
        command.stop();
        twp.stop();
        // The engine ends by itself once the main window is gone, but only after its current call.
        twp.killEngines();
        platform::reg::setRegistry(nullptr);
    }

    void portIs(const QString& device)
    {
        const QString ports = QStringLiteral("SOFTWARE\\Corvane\\Ports");
        ASSERT_EQ(platform::reg::registry().createKey(platform::reg::Root::LocalMachine, ports),
                  platform::reg::Status::Ok);
        ASSERT_EQ(platform::reg::registry().writeText(platform::reg::Root::LocalMachine, ports, QStringLiteral("COM3"),
                                                      device),
                  platform::reg::Status::Ok);
    }
    void addCarrier(const QString& dialType)
    {
        db->execute(QStringLiteral("PARAMETERS [1] Text; "
                                   "INSERT INTO tw_carriers (tw_name, tw_dial_type, tw_phone_number, "
                                   "tw_modem_settings, tw_maxchars, tw_init_string, tw_retries, tw_message_limit, "
                                   "tw_auth_type, tw_priority) "
                                   "VALUES ('Fax Line', [1], '', '2', 1000, '(auto)', 0, 0, 0, 1)"),
                    {dialType});
        db->execute(QStringLiteral("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, "
                                   "tw_maxchars, tw_alpha, tw_ad_hoc, tw_drop_control, tw_remove_from, tw_group, "
                                   "tw_SendSubject) "
                                   "VALUES ('ann', 'Ann Smith', '5551234', 'Fax Line', 1000, true, false, false, "
                                   "false, false, false)"));
    }

    // Starts the main program and waits until it has started its engine. The carrier then counts
    // one failed connection (the start clears the count), so that a test sees whether a fax
    // touches it.
    void startTwp()
    {
        db.reset();  // from here on the programs own the database; the test reads it with sqlite3
        twp.start(QStringLiteral("twp"));
        ASSERT_TRUE(
            twtest::waitFor([&] { return engineStarted() || twp.process().state() == QProcess::NotRunning; }, 60000))
            << twp.prompts().join(u'\n').toStdString() << logText();
        ASSERT_TRUE(engineStarted()) << twp.prompts().join(u'\n').toStdString();
        sql(QStringLiteral("update tw_carriers set tw_retries = 1"));
        ASSERT_EQ(carrierField("tw_retries"), QStringLiteral("1"));
    }
    bool engineStarted() const
    {
        const QStringList lines = log();
        return std::any_of(lines.begin(), lines.end(),
                           [](const QString& l) { return l.startsWith(QStringLiteral("Delivery Engine Started")); });
    }
    // A message to ann handed over as a user does: a second start of twp with it on the command line.
    // The main program files it with her number as its pin, which the result lines then name.
    void handIn(const QString& text)
    {
        ASSERT_EQ(command.run(QStringLiteral("twp"), {QStringLiteral("ann"), QStringLiteral("intake"), text}, 60000),
                  0);
        ASSERT_TRUE(command.prompts().isEmpty()) << command.prompts().join(u'\n').toStdString();
    }

    // Rows as the sqlite3 tool prints them, columns joined by "|".
    QStringList sql(const QString& statement) const
    {
        return twtest::sqliteRows(globalFolder + QStringLiteral("twp.mdb"), statement);
    }
    // The message row of this text (texts are unique within a test).
    Row row(const QString& text) const
    {
        const QStringList rows = sql(
            QStringLiteral("select tw_sent, tw_error, tw_retries from tw_messages where tw_message = '%1'").arg(text));
        if (rows.size() != 1)
            return {};
        const QStringList f = rows.front().split(u'|');
        return {f.value(0).toInt() != 0, f.value(1).toInt() != 0, f.value(2).toLongLong()};
    }
    QString carrierField(const char* field) const
    {
        return sql(QStringLiteral("select %1 from tw_carriers where tw_name = 'Fax Line'").arg(QLatin1String(field)))
            .value(0);
    }

    QStringList log() const { return twtest::logMessages(globalFolder); }
    std::string logText() const { return log().join(u'\n').toStdString(); }
    bool waitForLine(const QString& line, int ms = 60000) const
    {
        return twtest::waitFor([&] { return log().contains(line); }, ms);
    }
    // The lines appear in this order (others may lie between them).
    bool inOrder(const QStringList& lines) const
    {
        const QStringList all = log();
        qsizetype at = 0;
        for (const QString& l : lines) {
            at = all.indexOf(l, at);
            if (at < 0)
                return false;
            ++at;
        }
        return true;
    }
    QStringList leftOver() const
    {
        return QDir(userFolder).entryList({QStringLiteral("fax*")}, QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    // A sendfax stand-in, alone on the programs' PATH: records its arguments and the document with
    // its mode, then ends with `answer`.
    void standIn(const char* answer)
    {
        bin = folders.path(QStringLiteral("bin"));
        QDir().mkpath(bin);
        QFile f(standInFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n"
                "PATH=/usr/bin:/bin\n"
                "rec=\"$(dirname \"$0\")/record\"\n"
                ": > \"$rec.args\"\n"
                "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$rec.args\"; doc=$a; done\n"
                "cp \"$doc\" \"$rec.doc\"\n"
                "stat -c %a \"$doc\" > \"$rec.mode\"\n"
                "printf '%s\\n' \"$doc\" > \"$rec.path\"\n");
        f.write(answer);
        f.write("\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // No fax client the machine may have can stand in for ours.
        twp.setEnvironmentValue(QStringLiteral("PATH"), bin);
    }
    QString standInFile() const { return QDir(bin).filePath(QStringLiteral("sendfax")); }
    QByteArray recorded(const char* what) const
    {
        QFile f(QDir(bin).filePath(QStringLiteral("record.") + QLatin1String(what)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    twtest::TempFolders folders;
    QString globalFolder;
    QString userFolder;
    QString bin;
    std::unique_ptr<platform::db::Database> db;
    twtest::ProgramRun twp{folders};
    twtest::ProgramRun command{folders};
};

// Processes of efax that talk to this device.
int efaxOn(const QString& device)
{
    int n = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile f(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = f.readAll().split('\0');
        if (!args.isEmpty() && args.front().endsWith("efax") && args.contains(QFile::encodeName(device)))
            ++n;
    }
    return n;
}

TEST_F(FaxDelivery, AFaxCarriersMessageGoesThroughEfaxAndShowsOnThePage)
{
    TWTEST_NEED_TOOLS("efax", "efix");
    twtest::FaxModemPeer peer;
    ASSERT_TRUE(peer.isValid());
    portIs(peer.devicePath());
    addCarrier(QStringLiteral("fax"));
    startTwp();
    handIn(QStringLiteral("Disk full on db1"));

    ASSERT_TRUE(twtest::waitFor([&] { return row(QStringLiteral("Disk full on db1")).sent; }, 90000)) << logText();
    ASSERT_TRUE(waitForLine(QStringLiteral("Modem hung up"))) << logText();
    const Row r = row(QStringLiteral("Disk full on db1"));
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.retries, 0);
    EXPECT_EQ(carrierField("tw_init_string"), QStringLiteral("ATZ"));
    EXPECT_EQ(carrierField("tw_retries"), QStringLiteral("0"));  // a delivered fax clears the count
    EXPECT_EQ(peer.dialled(), QByteArray("5551234"));
    EXPECT_TRUE(peer.commands().contains("ATZ"));
    EXPECT_TRUE(inOrder({"Start connection to carrier: Fax Line", "Sending via Fax",
                         "Working on message to: Ann Smith from: Desk", "Fax sent",
                         "SUCCESSFUL To:5551234 Frm:Desk Msg:Disk full on db1", "Hanging up modem", "Modem hung up"}))
        << logText();

    ASSERT_EQ(peer.pages().size(), 1);
    const QString work = folders.path(QStringLiteral("decode"));
    QDir().mkpath(work);
    const std::optional<twtest::Bitmap> page = twtest::decode_fax_page(peer.pages().front(), work);
    const std::optional<twtest::Bitmap> text = twtest::render_fax_text(
        "To: Ann Smith\r\nFrom: Desk\r\n\r\nDisk full on db1\r\n", work);
    ASSERT_TRUE(page && text);
    EXPECT_TRUE(twtest::page_shows(*page, *text));
    EXPECT_TRUE(leftOver().isEmpty()) << leftOver().join(u' ').toStdString();
    EXPECT_TRUE(twp.prompts().isEmpty()) << twp.prompts().join(u'\n').toStdString();
}

// A call that reaches no fax machine: the message gets a counted retry, the carrier's count stays.
struct NoFaxCase {
    const char* name;
    Dial dial;
    QString description;  // the line that says why
    int ms;  // how long the call may take in all
};

void PrintTo(const NoFaxCase& c, std::ostream* os) { *os << c.name; }

class NoFax : public FaxDelivery, public ::testing::WithParamInterface<NoFaxCase> {};

TEST_P(NoFax, EndsInTheRetryStepWithTheCarrierLeftAlone)
{
    const NoFaxCase& c = GetParam();
    TWTEST_NEED_TOOLS("efax", "efix");
    twtest::FaxModemPeer peer(c.dial);
    ASSERT_TRUE(peer.isValid());
    portIs(peer.devicePath());
    addCarrier(QStringLiteral("fax"));
    startTwp();
    handIn(QStringLiteral("Disk full on db1"));

    ASSERT_TRUE(waitForLine(QStringLiteral("Modem hung up"), c.ms)) << logText();
    EXPECT_EQ(peer.dialled(), QByteArray("5551234"));
    EXPECT_TRUE(
        inOrder({"Sending via Fax", c.description, "Message not accepted",
                 "Failed Attempt To:5551234 Frm:Desk Msg:Disk full on db1", "Hanging up modem", "Modem hung up"}))
        << logText();
    const Row r = row(QStringLiteral("Disk full on db1"));
    EXPECT_FALSE(r.sent);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.retries, 1);
    EXPECT_EQ(carrierField("tw_retries"), QStringLiteral("1"));
    EXPECT_EQ(carrierField("tw_init_string"), QStringLiteral("ATZ"));
    // Nothing of the call holds the line any more.
    EXPECT_EQ(efaxOn(peer.devicePath()), 0);
    EXPECT_TRUE(leftOver().isEmpty()) << leftOver().join(u' ').toStdString();
}

// Silence runs on the real clock: the engine gives up on a call still being set up after its 70
// one-second polls, before efax's own two minutes, and ends efax.
INSTANTIATE_TEST_SUITE_P(
    FaxDelivery, NoFax,
    ::testing::Values(NoFaxCase{"Busy", Dial::Busy, "Description: number busy or modem in use - 16.1.0", 60000},
                      NoFaxCase{"Silence", Dial::Silence, "Description: Could not connect - 6.0.0", 200000}),
    [](const ::testing::TestParamInfo<NoFaxCase>& info) { return std::string(info.param.name); });

TEST_F(FaxDelivery, AServiceCarriersMessageReachesTheClientInAPrivateFileThatIsGoneAfterwards)
{
    standIn("echo 'request id is 42 (group id 42) for host localhost (1 file)'; exit 0");
    addCarrier(QStringLiteral("fxs"));
    startTwp();
    handIn(QStringLiteral("Disk full on db1"));

    ASSERT_TRUE(twtest::waitFor([&] { return row(QStringLiteral("Disk full on db1")).sent; }, 60000)) << logText();
    const Row r = row(QStringLiteral("Disk full on db1"));
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.retries, 0);
    EXPECT_EQ(recorded("doc"), QByteArray("To: Ann Smith\r\nFrom: Desk\r\n\r\nDisk full on db1\r\n"));
    EXPECT_EQ(recorded("mode"), QByteArray("600\n"));
    const QString document = QString::fromLocal8Bit(recorded("path").trimmed());
    EXPECT_TRUE(document.startsWith(userFolder)) << document.toStdString();
    EXPECT_FALSE(QFile::exists(document));
    EXPECT_EQ(recorded("args"), QByteArray("-n\n-d\nAnn Smith@5551234\n") + QFile::encodeName(document) + "\n");
    EXPECT_TRUE(
        inOrder({"Sending via fax server", "Sending Fax", "Fax sent to fax server (no further tracking info available)",
                 "SUCCESSFUL To:5551234 Frm:Desk Msg:Disk full on db1"}))
        << logText();
    EXPECT_TRUE(leftOver().isEmpty()) << leftOver().join(u' ').toStdString();
    EXPECT_EQ(carrierField("tw_init_string"), QStringLiteral("ATZ"));
    // The engine clears the carrier's count in a write of its own right after the message's mark.
    EXPECT_TRUE(twtest::waitFor([&] { return carrierField("tw_retries") == QStringLiteral("0"); }, 10000))
        << carrierField("tw_retries").toStdString() << "\n"
        << logText();
}

TEST_F(FaxDelivery, ARefusalIsACountedRetryAndNoClientIsNotInstalled)
{
    standIn("echo 'sendfax: unable to connect to server' >&2; exit 1");
    addCarrier(QStringLiteral("fxs"));
    startTwp();
    handIn(QStringLiteral("Disk full on db1"));
    ASSERT_TRUE(twtest::waitFor([&] { return row(QStringLiteral("Disk full on db1")).retries == 1; }, 60000))
        << logText();
    EXPECT_TRUE(inOrder({"Sending Fax", "Unable to send to the fax server", "Message not accepted",
                         "Failed Attempt To:5551234 Frm:Desk Msg:Disk full on db1"}))
        << logText();
    EXPECT_EQ(carrierField("tw_retries"), QStringLiteral("1"));

    // With the client gone the next message waits, uncounted, and the first keeps its count.
    ASSERT_TRUE(QFile::remove(standInFile()));
    handIn(QStringLiteral("Disk full on db2"));
    ASSERT_TRUE(waitForLine(QStringLiteral("Fax service not installed"))) << logText();
    const Row r = row(QStringLiteral("Disk full on db2"));
    EXPECT_FALSE(r.sent);
    EXPECT_EQ(r.retries, 0);
    EXPECT_EQ(row(QStringLiteral("Disk full on db1")).retries, 1);
    EXPECT_EQ(carrierField("tw_retries"), QStringLiteral("1"));
    // The work file goes right after the line is written.
    EXPECT_TRUE(twtest::waitFor([&] { return leftOver().isEmpty(); }, 5000)) << leftOver().join(u' ').toStdString();
}

}  // namespace
