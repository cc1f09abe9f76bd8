// Fax delivery through the real delivery engine: `twpdial` runs on temporary folders beside a main
// window played by this test. For "fax" carriers its COM3 is a Class 2 fax modem on a pty (through
// the registry's port table) and the real efax and efix do the call; for "fxs" carriers a sendfax
// stand-in on PATH records what it was handed. Real processes on the real clock: every wait is a
// bounded poll.
#include "platform/db/database.h"
#include "platform/ipc/main_window_server.h"
#include "platform/ipc/record.h"
#include "platform/registry/registry.h"
#include "tests/support/lib/engine_db.h"
#include "tests/support/lib/fax_modem_peer.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/program_run.h"
#include "twp/schema/create_database.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

const QString kFolder = QStringLiteral("/Corvane/Tidewell Pro/5.0/");

class FaxDelivery : public ::testing::Test {
protected:
    void SetUp() override
    {
        globalFolder = folders.commonAppData() + kFolder;
        userFolder = folders.userAppData() + kFolder;
        QDir().mkpath(globalFolder);
        QDir().mkpath(userFolder);
        TWNet::CreateNewGlobalDatabase(globalFolder + QStringLiteral("twp.mdb"));
        TWNet::CreateNewUserDatabase(userFolder + QStringLiteral("twp.mdb"));
        db = twdb::Database::open(globalFolder + QStringLiteral("twp.mdb"));
        setting(QStringLiteral("port"), QStringLiteral("3"));
        setting(QStringLiteral("sender"), QStringLiteral("Desk"));
        // A failed try is not taken up again while the test looks.
        setting(QStringLiteral("retry_interval"), QStringLiteral("3600"));
        twreg::setRegistry(nullptr);
        ASSERT_TRUE(mainWindow.start());
    }
    void TearDown() override
    {
        engine.stop();
        mainWindow.stop();
        twreg::setRegistry(nullptr);
        if (!oldPath.isNull())
            qputenv("PATH", oldPath);
    }

    void setting(const QString& name, const QString& value)
    {
        db->execute(QStringLiteral("PARAMETERS [1] Text; DELETE FROM tw_settings WHERE tw_category = 'connector' "
                                   "AND tw_name = [1]"),
                    {name});
        db->execute(QStringLiteral("PARAMETERS [1] Text, [2] Text; INSERT INTO tw_settings "
                                   "(tw_category, tw_name, tw_value) VALUES ('connector', [1], [2])"),
                    {name, value});
    }
    void portIs(const QString& device)
    {
        const QString ports = QStringLiteral("SOFTWARE\\Corvane\\Ports");
        ASSERT_EQ(twreg::registry().createKey(twreg::Root::LocalMachine, ports), twreg::Status::Ok);
        ASSERT_EQ(twreg::registry().writeText(twreg::Root::LocalMachine, ports, QStringLiteral("COM3"), device),
                  twreg::Status::Ok);
    }
    void addCarrier(const QString& dialType, int retries = 2)
    {
        db->execute(QStringLiteral("PARAMETERS [1] Text, [2] Long; "
                                   "INSERT INTO tw_carriers (tw_name, tw_dial_type, tw_phone_number, "
                                   "tw_modem_settings, tw_maxchars, tw_init_string, tw_retries, tw_message_limit, "
                                   "tw_auth_type, tw_priority) "
                                   "VALUES ('Fax Line', [1], '', '2', 1000, '(auto)', [2], 0, 0, 1)"),
                    {dialType, retries});
        db->execute(QStringLiteral("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, "
                                   "tw_maxchars, tw_alpha, tw_ad_hoc, tw_drop_control, tw_remove_from, tw_group, "
                                   "tw_SendSubject) "
                                   "VALUES ('ann', 'Ann Smith', '5551234', 'Fax Line', 1000, true, false, false, "
                                   "false, false, false)"));
    }
    qint64 addMessage(const QString& text)
    {
        const QDateTime now = QDateTime::currentDateTime();
        db->execute(QStringLiteral("PARAMETERS [1] Text, [2] DateTime, [3] DateTime; "
                                   "INSERT INTO tw_messages (tw_recipient, tw_carrier, tw_message, tw_retries, "
                                   "tw_from, tw_date_time_requested, tw_last_try, tw_sent, tw_error, tw_scheduled) "
                                   "VALUES ('ann', 'Fax Line', [1], 0, 'intake', [2], [3], false, false, true)"),
                    {text, now, now.addDays(-1)});
        return db->lastInsertId();
    }
    struct Row {
        bool sent = false;
        bool error = false;
        qint64 retries = -1;
    };
    Row row(qint64 id)
    {
        const twdb::Recordset rs = db->query(
            QStringLiteral("PARAMETERS [1] Long; SELECT * FROM tw_messages WHERE tw_message_id = [1]"), {id});
        if (rs.eof())
            return {};
        return {rs.flag(QStringLiteral("tw_sent")), rs.flag(QStringLiteral("tw_error")),
                rs.number(QStringLiteral("tw_retries"))};
    }
    QString carrierField(const char* field)
    {
        return db->query(QStringLiteral("SELECT * FROM tw_carriers WHERE tw_name = 'Fax Line'"))
            .value(QLatin1String(field))
            .toString();
    }
    QStringList log() const { return twtest::logMessages(globalFolder); }
    QString logText() const { return log().join(u'\n'); }
    bool waitForLine(const QString& line, int ms = 60000)
    {
        return twtest::waitFor([&] { return log().contains(line); }, ms);
    }
    QStringList leftOver() const
    {
        return QDir(userFolder).entryList({QStringLiteral("fax*")}, QDir::AllEntries | QDir::NoDotAndDotDot);
    }
    // A sendfax stand-in first on PATH: records its arguments and the document with its mode, then
    // ends with `answer`.
    void standIn(const char* answer)
    {
        bin = folders.path(QStringLiteral("bin"));
        QDir().mkpath(bin);
        QFile f(QDir(bin).filePath(QStringLiteral("sendfax")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n"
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
        pathOnly(bin);
    }
    // The engine finds programs only on this PATH (besides the system's own folders).
    void pathOnly(const QString& folder)
    {
        if (oldPath.isNull())
            oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(folder) + ":/usr/bin:/bin");
    }
    QByteArray recorded(const char* what) const
    {
        QFile f(QDir(bin).filePath(QStringLiteral("record.") + QLatin1String(what)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    twtest::TempFolders folders;
    QString globalFolder;
    QString userFolder;
    QString bin;
    QByteArray oldPath;
    std::unique_ptr<twdb::Database> db;
    twipc::MainWindowServer mainWindow;
    twtest::ProgramRun engine{folders};
};

bool haveEfax()
{
    return !QStandardPaths::findExecutable(QStringLiteral("efax")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("efix")).isEmpty();
}

TEST_F(FaxDelivery, AFaxCarriersMessageGoesThroughEfaxAndShowsOnThePage)
{
    if (!haveEfax())
        GTEST_SKIP() << "efax and efix are not installed (scripts/setup installs them)";
    twtest::FaxModemPeer peer;
    ASSERT_TRUE(peer.isValid());
    portIs(peer.devicePath());
    addCarrier(QStringLiteral("fax"));
    const qint64 id = addMessage(QStringLiteral("Disk full on db1"));
    engine.start(QStringLiteral("twpdial"));

    ASSERT_TRUE(twtest::waitFor([&] { return row(id).sent; }, 90000)) << logText().toStdString();
    ASSERT_TRUE(waitForLine(QStringLiteral("Modem hung up"))) << logText().toStdString();
    EXPECT_FALSE(row(id).error);
    EXPECT_EQ(carrierField("tw_init_string"), QStringLiteral("ATZ"));
    EXPECT_EQ(carrierField("tw_retries"), QStringLiteral("0"));
    EXPECT_EQ(peer.dialled(), QByteArray("5551234"));
    EXPECT_TRUE(peer.commands().contains("ATZ"));
    EXPECT_TRUE(log().contains(QStringLiteral("SUCCESSFUL To:Ann Smith Frm:Desk Msg:Disk full on db1")))
        << logText().toStdString();

    ASSERT_EQ(peer.pages().size(), 1);
    const QString work = folders.path(QStringLiteral("decode"));
    QDir().mkpath(work);
    const std::optional<twtest::Bitmap> page = twtest::decode_fax_page(peer.pages().front(), work);
    const std::optional<twtest::Bitmap> text =
        twtest::render_fax_text("To: Ann Smith\r\nFrom: Desk\r\n\r\nDisk full on db1\r\n", work);
    ASSERT_TRUE(page && text);
    EXPECT_TRUE(twtest::page_shows(*page, *text));
    EXPECT_TRUE(leftOver().isEmpty()) << leftOver().join(u' ').toStdString();
}

TEST_F(FaxDelivery, ABusyLineIsACountedRetryThatLeavesTheCarrierAlone)
{
    if (!haveEfax())
        GTEST_SKIP() << "efax and efix are not installed (scripts/setup installs them)";
    twtest::FaxModemPeer peer(twtest::FaxModemPeer::Dial::Busy);
    portIs(peer.devicePath());
    addCarrier(QStringLiteral("fax"));
    const qint64 id = addMessage(QStringLiteral("Disk full on db1"));
    engine.start(QStringLiteral("twpdial"));

    ASSERT_TRUE(waitForLine(QStringLiteral("Modem hung up"))) << logText().toStdString();
    ASSERT_TRUE(twtest::waitFor([&] { return row(id).retries == 1; })) << logText().toStdString();
    EXPECT_FALSE(row(id).sent);
    EXPECT_EQ(carrierField("tw_retries"), QStringLiteral("2"));
    const QString all = logText();
    EXPECT_TRUE(all.contains(QStringLiteral("Description: ")) && all.contains(QStringLiteral(" - 16.1.0")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Message not accepted")));
    EXPECT_TRUE(all.contains(QStringLiteral("Failed Attempt To:Ann Smith Frm:Desk Msg:Disk full on db1")));
    EXPECT_TRUE(leftOver().isEmpty());
}

TEST_F(FaxDelivery, AServiceCarriersMessageReachesTheClientInAPrivateFileThatIsGoneAfterwards)
{
    standIn("echo 'request id is 42 (group id 42) for host localhost (1 file)'; exit 0");
    addCarrier(QStringLiteral("fxs"));
    const qint64 id = addMessage(QStringLiteral("Disk full on db1"));
    engine.start(QStringLiteral("twpdial"));

    ASSERT_TRUE(twtest::waitFor([&] { return row(id).sent; })) << logText().toStdString();
    EXPECT_FALSE(row(id).error);
    EXPECT_EQ(recorded("doc"), QByteArray("To: Ann Smith\r\nFrom: Desk\r\n\r\nDisk full on db1\r\n"));
    EXPECT_EQ(recorded("mode"), QByteArray("600\n"));
    const QString document = QString::fromLocal8Bit(recorded("path").trimmed());
    EXPECT_TRUE(document.startsWith(userFolder)) << document.toStdString();
    EXPECT_FALSE(QFile::exists(document));
    EXPECT_EQ(recorded("args"), QByteArray("-n\n-d\nAnn Smith@5551234\n") + document.toLocal8Bit() + "\n");
    EXPECT_TRUE(leftOver().isEmpty()) << leftOver().join(u' ').toStdString();
    EXPECT_EQ(carrierField("tw_init_string"), QStringLiteral("ATZ"));
}

TEST_F(FaxDelivery, ARefusalIsACountedRetryAndNoClientIsNotInstalled)
{
    standIn("echo 'sendfax: unable to connect to server' >&2; exit 1");
    addCarrier(QStringLiteral("fxs"));
    const qint64 id = addMessage(QStringLiteral("Disk full on db1"));
    engine.start(QStringLiteral("twpdial"));
    ASSERT_TRUE(twtest::waitFor([&] { return row(id).retries == 1; })) << logText().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("Unable to send to the fax server")));
    EXPECT_EQ(carrierField("tw_retries"), QStringLiteral("2"));
    engine.stop();

    // Without a client on PATH the message waits, uncounted.
    pathOnly(folders.path(QStringLiteral("empty")));
    db->execute(QStringLiteral("UPDATE tw_messages SET tw_last_try = #1/1/2000#"));
    engine.start(QStringLiteral("twpdial"));
    ASSERT_TRUE(waitForLine(QStringLiteral("Fax service not installed"))) << logText().toStdString();
    EXPECT_EQ(row(id).retries, 1);
    EXPECT_FALSE(row(id).sent);
    // The work file goes right after the line is written.
    EXPECT_TRUE(twtest::waitFor([&] { return leftOver().isEmpty(); }, 5000)) << leftOver().join(u' ').toStdString();
}

}  // namespace
