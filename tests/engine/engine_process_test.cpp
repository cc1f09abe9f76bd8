// The real engine program on temporary folders, beside a main window played by this test.
#include "platform/ipc/main_window_server.h"
#include "platform/ipc/record.h"
#include "platform/seams/wait.h"
#include "tests/support/lib/engine_db.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/temp_folders.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

class EngineProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        globalFolder = folders.commonAppData() + QStringLiteral("/Corvane/Tidewell Pro/5.0/");
        userFolder = folders.userAppData() + QStringLiteral("/Corvane/Tidewell Pro/5.0/");
        QObject::connect(&mainWindow, &platform::ipc::MainWindowServer::recordReceived,
                         [this](quint32 kind, const QString& text) { records.emplace_back(kind, text); });
    }
    void TearDown() override
    {
        for (QProcess* p : {&engine, &second}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    void databases(const QVariant& version = 502)
    {
        QDir().mkpath(globalFolder);
        QDir().mkpath(userFolder);
        twtest::createEngineDatabases(globalFolder, userFolder, version);
    }
    static QString program() { return QStringLiteral(TW_BUILD_DIR "/twpdial/twpdial"); }
    void run(QProcess& p) { p.start(program(), {}); }
    // Real time: these are real processes. Events keep running, so the main window answers.
    bool waitFor(const std::function<bool()>& done, qint64 ms = 20000) { return realTime.waitUntil(done, ms); }
    bool finished(QProcess& p)
    {
        return waitFor([&] { return p.state() == QProcess::NotRunning; });
    }

    QStringList logMessages() const { return twtest::logMessages(globalFolder); }
    bool received(quint32 kind, const QString& text) const
    {
        return std::find(records.begin(), records.end(), std::make_pair(kind, text)) != records.end();
    }

    twtest::TempFolders folders;
    QString globalFolder;
    QString userFolder;
    platform::ipc::MainWindowServer mainWindow;
    std::vector<std::pair<quint32, QString>> records;
    platform::EventLoopWaiter realTime;
    QProcess engine;
    QProcess second;
};

TEST_F(EngineProcess, RunsBesideTheMainWindowAndEndsWhenItCloses)
{
    databases();
    {
        auto db = platform::db::Database::open(globalFolder + "twp.mdb");
        // Without a length the first tick's trim would empty the log.
        twtest::setSetting(*db, "logging", "length", 100000);
        twtest::addCarrier(*db, "Odd Co", "xyz", 1);
        twtest::addMessage(*db, {.carrier = "Odd Co"});
        // A fax modem on a new installation, whose Modem Port is still 0.
        twtest::addCarrier(*db, "Fax Line", "fax", 2);
        twtest::addMessage(*db, {.carrier = "Fax Line"});
    }
    ASSERT_TRUE(mainWindow.start());
    run(engine);

    // The engine's load, then the first pass: the carrier is passed over with a
    // monitor line, and the status line is cleared after its row.
    const QString skipped = QStringLiteral("Carrier Odd Co skipped: unknown protocol code \"xyz\"");
    ASSERT_TRUE(waitFor([&] { return received(platform::ipc::COPYDATA_MONITOR, skipped); }))
        << engine.readAllStandardError().toStdString();
    const QString waits = QStringLiteral("Carrier Fax Line skipped: it sends through a modem and no Modem Port is "
                                         "set (Tools, Settings, Connection); its messages wait until one is");
    ASSERT_TRUE(waitFor([&] { return received(platform::ipc::COPYDATA_MONITOR, waits); }));
    // The pass ends with an empty status line, which may arrive after the pass's monitor lines.
    const auto idle = std::make_pair(platform::ipc::COPYDATA_STATUS, QString());
    EXPECT_TRUE(waitFor([&] { return records.size() >= 3 && records.back() == idle; }))
        << records.back().first << " " << records.back().second.toStdString();
    EXPECT_EQ(records[0], idle);

    const QStringList started = logMessages();
    ASSERT_GE(started.size(), 6) << started.join("\n").toStdString();
    EXPECT_TRUE(started[0].startsWith("Delivery Engine Started (twp.exe=")) << started[0].toStdString();
    EXPECT_TRUE(started[0].contains(" twpdial.exe=5.")) << started[0].toStdString();
    EXPECT_EQ(started[1], "Program directory: " + QString::fromUtf8(TW_BUILD_DIR) + "/twpdial/");
    EXPECT_EQ(started[2], "Global Database directory: " + globalFolder);
    EXPECT_EQ(started[3], "User Database directory: " + userFolder);
    EXPECT_EQ(started[4], skipped);
    EXPECT_EQ(started[5], waits);

    // A second engine on the same folders ends at once and says nothing.
    run(second);
    ASSERT_TRUE(finished(second));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().isEmpty());
    EXPECT_EQ(logMessages(), started);
    EXPECT_EQ(engine.state(), QProcess::Running);

    // The main window closes: the next tick ends the engine.
    mainWindow.stop();
    ASSERT_TRUE(finished(engine));
    EXPECT_EQ(engine.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(engine.exitCode(), 0);
    EXPECT_EQ(logMessages().last(), "Delivery Engine Stopped");
}

TEST_F(EngineProcess, WithoutDatabase)
{
    run(engine);
    ASSERT_TRUE(finished(engine));
    EXPECT_EQ(engine.exitCode(), 1);
    EXPECT_EQ(logMessages(), QStringList({"Delivery Engine stopped. Database not found"}));
    EXPECT_TRUE(QString::fromUtf8(engine.readAllStandardError())
                    .contains("Database Error: Database not found... Please run the TWP.exe file first"));
    EXPECT_FALSE(QFile::exists(globalFolder + "twp.mdb"));
}

TEST_F(EngineProcess, WithADatabaseOfAnotherVersion)
{
    databases(501);
    run(engine);
    ASSERT_TRUE(finished(engine));
    EXPECT_EQ(engine.exitCode(), 1);
    EXPECT_EQ(logMessages(), QStringList({"Delivery Engine stopped. Database version conflict"}));
    EXPECT_TRUE(QString::fromUtf8(engine.readAllStandardError())
                    .contains("Version Conflict: The database version doesn't match this dialer's version."));
}

}  // namespace
