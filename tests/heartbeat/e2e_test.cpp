// The real main program on temporary folders, with the stand-in engine in its program folder: it
// starts the engine, takes messages in by every path (a drop file, a registry message written by
// this process, a send request over the window channel), makes them pending for single recipients
// and groups, and ends on Stop = 1. Real processes take real time: every wait polls their state
// within a bound.
#include "platform/db/database.h"
#include "platform/ipc/main_window_client.h"
#include "platform/ipc/record.h"
#include "platform/process/processes.h"
#include "platform/registry/hive_file.h"
#include "platform/registry/registry.h"
#include "platform/seams/wait.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/program_run.h"
#include "twp/core/integration.h"
#include "twp/schema/create_database.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <gtest/gtest.h>
#include <csignal>

namespace {

using platform::reg::Root;

class MainProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(TW_STANDIN_ENGINE), programFolder() + "/twpdial"));
        ASSERT_TRUE(
            QFile(programFolder() + "/twpdial").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        // The directory: alice, bob and the group ops of both.
        ASSERT_TRUE(QDir().mkpath(globalFolder()));
        schema::CreateNewGlobalDatabase(globalFolder() + "twp.mdb");
        db = platform::db::Database::open(globalFolder() + "twp.mdb");
        for (const char* name : {"alice", "bob"})
            db->execute("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_group, tw_ad_hoc) "
                        "VALUES (?, ?, '555', 'PageCo', 0, 0)",
                        {QString(name), QString(name)});
        db->execute("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_group, tw_ad_hoc) "
                    "VALUES ('ops', 'Operations', '', '-', -1, 0)");
        for (const char* member : {"alice", "bob"})
            db->execute("INSERT INTO tw_groups (tw_group, tw_recipient) VALUES ('ops', ?)", {QString(member)});
    }

    void TearDown() override
    {
        twp.stop();
        // The stand-ins end by themselves once the main window is gone; ours are ended regardless.
        twp.killEngines();
    }

    QString programFolder() const { return twp.programDir(); }
    QString globalFolder() const { return folders.commonAppData() + "/Corvane/Tidewell Pro/5.0/"; }

    // The engines started, as they noted themselves. Detached, each is this process's adopted
    // child until the test ends (tests/support/lib/adopted_processes.h): its id stays its own, so a
    // wait for it to end cannot meet another program.
    std::vector<qint64> enginePids() const
    {
        std::vector<qint64> pids;
        QFile f(programFolder() + "/engine-starts.txt");
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    pids.push_back(line.split('\t').first().toLongLong());
        return pids;
    }
    QStringList pending()
    {
        QStringList out;
        auto r = db->query("SELECT tw_recipient, tw_message, tw_from FROM tw_messages WHERE tw_scheduled <> 0 "
                           "AND tw_sent = 0 AND tw_error = 0 ORDER BY tw_recipient, tw_message");
        for (; !r.eof(); r.moveNext())
            out << r.text("tw_recipient") + " from " + r.text("tw_from") + ": " + r.text("tw_message");
        return out;
    }
    bool waitFor(const std::function<bool()>& done, int ms = 60000) { return twtest::waitFor(done, ms); }
    bool running() { return twp.process().state() != QProcess::NotRunning; }

    twtest::TempFolders folders;
    twtest::ProgramRun twp{folders};
    std::unique_ptr<platform::db::Database> db;
    platform::proc::ProcFsProcesses procs;
};

TEST_F(MainProgram, TakesMessagesInByEveryPathAndEndsOnStop)
{
    twp.start("twp");
    ASSERT_TRUE(waitFor([&] { return platform::ipc::mainWindowExists() || !running(); }));
    ASSERT_TRUE(platform::ipc::mainWindowExists()) << twp.prompts().join("\n").toStdString();

    // The first heartbeat starts the engine from the program folder, without arguments.
    ASSERT_TRUE(waitFor([&] { return !enginePids().empty(); }));
    {
        QFile f(programFolder() + "/engine-starts.txt");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(f.readLine()).trimmed().split('\t').mid(1),
                  QStringList{QDir(programFolder()).absolutePath()});
    }

    // A drop file and a bad one in the program folder.
    for (auto [name, content] :
         {std::pair{"in.asc", "Alice\r\nfiler\r\nby file"}, std::pair{"bad.asc", "nobody\r\nfiler\r\nlost"}}) {
        QFile f(programFolder() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // A registry message for the group, written by this process.
    platform::reg::Registry& reg = platform::reg::registry();
    const QString key = core::kMessagesKey + "\\e2e";
    ASSERT_EQ(reg.createKey(Root::LocalMachine, key), platform::reg::Status::Ok);
    reg.writeText(Root::LocalMachine, key, "To", " OPS ");
    reg.writeText(Root::LocalMachine, key, "From", "monitor");
    reg.writeText(Root::LocalMachine, key, "Message", "by registry");
    reg.writeDword(Root::LocalMachine, key, "Ready", 1);
    // A send request over the window channel.
    EXPECT_EQ(platform::ipc::sendToMainWindow(platform::ipc::COPYDATA_STATUS, "sendpage bob script via channel"),
              platform::ipc::SendResult::Sent);

    // Each message line of a drop file keeps its line end.
    const QStringList expected{"alice from filer: by file\r\n", "alice from monitor: by registry",
                               "bob from monitor: by registry", "bob from script: via channel"};
    ASSERT_TRUE(waitFor([&] { return pending() == expected; })) << pending().join(" | ").toStdString();
    EXPECT_FALSE(QFile::exists(programFolder() + "/in.asc"));
    EXPECT_TRUE(QFile::exists(programFolder() + "/bad.asc.bad"));
    EXPECT_FALSE(reg.keyExists(Root::LocalMachine, key));
    EXPECT_EQ(reg.readValue(Root::LocalMachine, core::kTransferKey, "Running").asInt(), 1);

    // Stop = 1: the next heartbeat ends the program, and the engine follows.
    reg.writeDword(Root::LocalMachine, core::kTransferKey, "Stop", 1);
    ASSERT_TRUE(waitFor([&] { return !running(); }));
    EXPECT_EQ(twp.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(twp.process().exitCode(), 0);
    EXPECT_TRUE(twp.prompts().isEmpty()) << twp.prompts().join("\n").toStdString();
    EXPECT_EQ(reg.readValue(Root::LocalMachine, core::kTransferKey, "Running").asInt(), 0);
    EXPECT_FALSE(platform::ipc::mainWindowExists());
    for (qint64 pid : enginePids())
        EXPECT_TRUE(waitFor([&] { return !procs.isAlive(pid); }, 20000));
    EXPECT_EQ(pending(), expected);  // pending work stays for the next start
}

// The program is killed while its heartbeat takes registry messages in (once as soon as it has
// marked them, once as soon as their rows are committed) and started again: each message is
// queued exactly once.
TEST_F(MainProgram, RegistryMessagesAreQueuedOnceWhenTheProgramIsKilled)
{
    constexpr int kPerRound = 200;
    platform::reg::Registry& reg = platform::reg::registry();
    auto queuedCount = [&] { return db->scalar("SELECT count(*) FROM tw_messages WHERE tw_from = 'killer'").toInt(); };
    // On a busy machine this process may not run at all between the marks and the deletion of the
    // subkeys: a subkey gone counts as marked, and the kill then comes a little later.
    auto anyMarked = [&] {
        const QStringList names = reg.subkeys(Root::LocalMachine, core::kMessagesKey);
        if (names.size() < kPerRound)
            return true;
        for (const QString& name : names)
            if (reg.readValue(Root::LocalMachine, core::kMessagesKey + "\\" + name, "Status").exists())
                return true;
        return false;
    };
    // Polls more often than waitFor, so as to kill inside the heartbeat.
    auto spin = [](const std::function<bool()>& cond) {
        QDeadlineTimer deadline(60000);
        while (!cond())
            if (deadline.hasExpired())
                return false;
        return true;
    };
    const std::vector<std::function<bool()>> moments{anyMarked, [&] { return queuedCount() > 0; }};

    QStringList texts;
    for (size_t round = 0; round < moments.size(); ++round) {
        platform::reg::Batch b;
        for (int i = 0; i < kPerRound; ++i) {
            const QString key = core::kMessagesKey + QString("\\k%1-%2").arg(round).arg(i);
            texts << QString("round %1 message %2").arg(round).arg(i);
            b.createKey(key)
                .writeText(key, "To", "alice")
                .writeText(key, "From", "killer")
                .writeText(key, "Message", texts.back())
                .writeDword(key, "Ready", 1);
        }
        for (platform::reg::Status st : reg.apply(Root::LocalMachine, b))
            ASSERT_EQ(st, platform::reg::Status::Ok);
        ASSERT_TRUE(waitFor([&] { return !platform::ipc::mainWindowExists(); }));

        twp.start("twp");
        ASSERT_TRUE(spin(moments[round])) << "round " << round;
        ASSERT_TRUE(twtest::signalChild(twp.process(), SIGKILL));
        ASSERT_TRUE(twp.process().waitForFinished(10000));
        // Rows queued before the kill are kept apart from the rows of the next start.
        db->execute("UPDATE tw_messages SET tw_from = 'killed' WHERE tw_from = 'killer'");
    }

    // Started again, it takes in what is left; once its first heartbeat has started an engine, the
    // start is over and a stop request is not overwritten.
    const std::vector<qint64> earlier = enginePids();
    for (qint64 pid : earlier)  // the engines of the killed runs follow their main window
        ASSERT_TRUE(waitFor([&] { return !procs.isAlive(pid); }));
    twp.start("twp");
    ASSERT_TRUE(waitFor([&] { return enginePids().size() > earlier.size(); }));
    ASSERT_TRUE(waitFor([&] { return reg.subkeys(Root::LocalMachine, core::kMessagesKey).isEmpty(); }))
        << reg.subkeys(Root::LocalMachine, core::kMessagesKey).size() << " messages left";
    reg.writeDword(Root::LocalMachine, core::kTransferKey, "Stop", 1);
    ASSERT_TRUE(waitFor([&] { return !running(); }));

    QStringList queued;
    auto r = db->query("SELECT tw_message FROM tw_messages WHERE tw_from IN ('killer', 'killed') ORDER BY tw_message");
    for (; !r.eof(); r.moveNext())
        queued << r.text("tw_message");
    texts.sort();
    EXPECT_EQ(queued.size(), texts.size());
    EXPECT_EQ(queued, texts);
}

// Another member of the shared folder may leave a machine hive larger than the limit: the main
// program says so once, reads none of it, keeps what it queued before, ends on a termination
// signal as ever, and takes the hive's messages in once it is back under the limit.
TEST_F(MainProgram, AHiveOverTheLimitIsRefusedAndLosesNothing)
{
    platform::reg::Registry& reg = platform::reg::registry();
    const QString hive = folders.registry() + "/machine.reg";
    // As another program writes it: the whole text to a new file, renamed over the hive.
    QByteArray text;
    auto putHive = [&](const QByteArray& filler) {
        QSaveFile f(hive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        text = ("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Transfer\\Filler]\n\"Data\"=\"" + filler
                + "\"\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Transfer\\Messages\\second]\n\"To\"=\"bob\"\n"
                  "\"From\"=\"monitor\"\n\"Message\"=\"after the limit\"\n\"Ready\"=dword:00000001\n");
        f.write(text);
        ASSERT_TRUE(f.commit());
    };

    twp.start("twp");
    ASSERT_TRUE(waitFor([&] { return !enginePids().empty(); }));
    const QString first = core::kMessagesKey + "\\first";
    platform::reg::Batch b;
    b.createKey(first)
        .writeText(first, "To", "alice")
        .writeText(first, "From", "monitor")
        .writeText(first, "Message", "before the limit")
        .writeDword(first, "Ready", 1);
    for (platform::reg::Status st : reg.apply(Root::LocalMachine, b))
        ASSERT_EQ(st, platform::reg::Status::Ok);
    const QStringList queued{"alice from monitor: before the limit"};
    ASSERT_TRUE(waitFor([&] { return pending() == queued; })) << pending().join(" | ").toStdString();
    ASSERT_TRUE(waitFor([&] { return !reg.keyExists(Root::LocalMachine, first); }));

    putHive(QByteArray(platform::reg::kMaxHiveBytes, 'x'));
    const auto told = [&] { return twp.prompts().filter("not read").filter(hive).filter("16 MiB").size() == 1; };
    ASSERT_TRUE(waitFor(told)) << twp.prompts().join("\n").toStdString();
    ASSERT_TRUE(twtest::signalChild(twp.process(), SIGTERM));
    ASSERT_TRUE(waitFor([&] { return !running(); }));
    EXPECT_EQ(twp.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(twp.process().exitCode(), 0);
    EXPECT_TRUE(told()) << "told once: " << twp.prompts().join("\n").toStdString();
    EXPECT_EQ(pending(), queued);
    {
        QFile f(hive);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll() == text) << "left as it stood";
    }
    for (qint64 pid : enginePids())
        ASSERT_TRUE(waitFor([&] { return !procs.isAlive(pid); }));

    // Back under the limit: the message it holds is taken in at the next start, the first not again.
    putHive("small");
    QFile::remove(programFolder() + "/engine-starts.txt");
    twp.start("twp");
    ASSERT_TRUE(waitFor([&] { return pending().size() == 2; })) << pending().join(" | ").toStdString();
    EXPECT_EQ(pending(), (QStringList{"alice from monitor: before the limit", "bob from monitor: after the limit"}));
}

// The program is killed at its first deletion of a drop file, once the messages of all the files
// it took are committed, started again and killed half-way through the deletions, and started
// once more: each message is queued exactly once.
TEST_F(MainProgram, DropFilesAreQueuedOnceWhenTheProgramIsKilledWhileDeletingThem)
{
    constexpr int kFiles = 40;
    QStringList texts;
    for (int i = 0; i < kFiles; ++i) {
        texts << QString("file message %1\r\n").arg(i, 2, 10, QChar('0'));
        QFile f(programFolder() + QString("/page-%1.asc").arg(i, 2, 10, QChar('0')));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("alice\r\nfiler\r\n" + texts.back().toUtf8());
    }
    // Drop files, and the files moved aside while they are queued.
    auto filesLeft = [&] { return QDir(programFolder()).entryList({"*.asc", "*.taken"}, QDir::Files).size(); };
    auto queued = [&] {
        QStringList out;
        auto r = db->query("SELECT tw_message FROM tw_messages WHERE tw_from = 'filer' ORDER BY tw_message");
        for (; !r.eof(); r.moveNext())
            out << r.text("tw_message");
        return out;
    };

    // Killed at the first deletion: every file is left, its message queued; then killed again
    // half-way through the deletions of the next run.
    twp.setEnvironmentValue("LD_PRELOAD", TW_KILL_AT_DROP_FILE_DELETION);
    for (const int killAt : {1, kFiles / 2}) {
        SCOPED_TRACE(killAt);
        twp.setEnvironmentValue("KILL_AT_DROP_FILE_DELETION", QString::number(killAt));
        twp.start("twp");
        ASSERT_TRUE(waitFor([&] { return !running(); }));
        EXPECT_EQ(twp.process().exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(filesLeft(), kFiles - (killAt - 1));  // the deletions before the kill went through
        for (qint64 pid : enginePids())  // the engine of the killed run follows its main window
            ASSERT_TRUE(waitFor([&] { return !procs.isAlive(pid); }));
    }

    twp.setEnvironmentValue("LD_PRELOAD", "");
    twp.start("twp");
    ASSERT_TRUE(waitFor([&] { return filesLeft() == 0; })) << filesLeft() << " files left";
    platform::reg::registry().writeDword(Root::LocalMachine, core::kTransferKey, "Stop", 1);
    ASSERT_TRUE(waitFor([&] { return !running(); }));
    EXPECT_EQ(queued(), texts);
}

// A sender keeps a copy of each drop file and sends it again as a hard link: the same inode, times
// and bytes under the same name. The program is killed right after it deleted the file it queued,
// or right after it moved it aside to queue it (before the commit), and the file is sent again
// before the next start: each sending is queued exactly once.
TEST_F(MainProgram, DropFileSentAgainAfterAKillIsQueuedAgain)
{
    const QString kept = programFolder() + "/kept";
    ASSERT_TRUE(QDir().mkpath(kept));
    auto filesLeft = [&] { return QDir(programFolder()).entryList({"*.asc", "*.taken"}, QDir::Files); };
    auto queued = [&](const QString& text) {
        return db->scalar("SELECT count(*) FROM tw_messages WHERE tw_message = ?", {text}).toInt();
    };
    struct Case {
        const char* killVariable;
        int queuedAtKill;  // rows of the message when the program was killed
        const char* leftAtKill;  // the files left then
    };
    const Case cases[] = {{"KILL_AFTER_DROP_FILE_DELETION", 1, ""}, {"KILL_AFTER_DROP_FILE_MOVE", 0, "*.taken"}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.killVariable);
        const QString text = QString("sent twice %1\r\n").arg(++round);
        const QByteArray copy = QFile::encodeName(kept + QString("/page-%1.asc").arg(round));
        const QByteArray drop = QFile::encodeName(programFolder() + "/page.asc");
        {
            QFile f(QFile::decodeName(copy));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("alice\r\nfiler\r\n" + text.toUtf8());
        }
        ASSERT_EQ(::link(copy.constData(), drop.constData()), 0);

        twp.setEnvironmentValue("LD_PRELOAD", TW_KILL_AT_DROP_FILE_DELETION);
        twp.setEnvironmentValue(c.killVariable, "1");
        twp.start("twp");
        ASSERT_TRUE(waitFor([&] { return !running(); }));
        EXPECT_EQ(twp.process().exitStatus(), QProcess::CrashExit);
        twp.setEnvironmentValue(c.killVariable, "");
        twp.setEnvironmentValue("LD_PRELOAD", "");
        EXPECT_EQ(queued(text), c.queuedAtKill);
        const QStringList left = filesLeft();
        EXPECT_EQ(left.size(), *c.leftAtKill ? 1 : 0) << left.join(" ").toStdString();
        if (*c.leftAtKill) {
            EXPECT_TRUE(QDir::match(c.leftAtKill, left.value(0))) << left.join(" ").toStdString();
        }
        for (qint64 pid : enginePids())  // the engine of the killed run follows its main window
            ASSERT_TRUE(waitFor([&] { return !procs.isAlive(pid); }));

        // Sent again while the program is down.
        ASSERT_EQ(::link(copy.constData(), drop.constData()), 0);
        const size_t engines = enginePids().size();
        twp.start("twp");
        ASSERT_TRUE(waitFor([&] { return enginePids().size() > engines; }));
        ASSERT_TRUE(waitFor([&] { return filesLeft().isEmpty(); })) << filesLeft().join(" ").toStdString();
        platform::reg::registry().writeDword(Root::LocalMachine, core::kTransferKey, "Stop", 1);
        ASSERT_TRUE(waitFor([&] { return !running(); }));
        EXPECT_EQ(queued(text), 2);
        for (qint64 pid : enginePids())
            ASSERT_TRUE(waitFor([&] { return !procs.isAlive(pid); }));
    }
}

TEST_F(MainProgram, TerminationSignalsCloseWithoutAQuestionAndStoreTheSettings)
{
    platform::reg::Registry& reg = platform::reg::registry();
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        twp.start("twp");
        // The first heartbeat has run once the engine was started: the window is up.
        ASSERT_TRUE(waitFor([&] { return !enginePids().empty(); }));
        // Something pending, so the close box would ask whether to quit.
        EXPECT_EQ(platform::ipc::sendToMainWindow(platform::ipc::COPYDATA_STATUS, "sendpage bob script pending"),
                  platform::ipc::SendResult::Sent);
        ASSERT_TRUE(waitFor([&] { return pending().size() == 1; }));
        ASSERT_EQ(reg.readValue(Root::LocalMachine, core::kTransferKey, "Running").asInt(), 1);

        ASSERT_TRUE(twtest::signalChild(twp.process(), signal));
        ASSERT_TRUE(waitFor([&] { return !running(); }));
        EXPECT_EQ(twp.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(twp.process().exitCode(), 0);
        EXPECT_TRUE(twp.prompts().isEmpty()) << twp.prompts().join("\n").toStdString();
        EXPECT_EQ(reg.readValue(Root::LocalMachine, core::kTransferKey, "Running").asInt(), 0);
        // The window's placement was stored on the way out (kept per user by default).
        auto user = platform::db::Database::open(folders.userAppData() + "/Corvane/Tidewell Pro/5.0/twp.mdb");
        EXPECT_GT(user->scalar("SELECT tw_value FROM tw_settings WHERE tw_category = 'display' "
                               "AND tw_name = 'send_form_width'")
                      .toInt(),
                  0);
        user.reset();
        for (qint64 pid : enginePids())
            ASSERT_TRUE(waitFor([&] { return !procs.isAlive(pid); }, 20000));
        QFile::remove(programFolder() + "/engine-starts.txt");
        db->execute("DELETE FROM tw_messages");
        user = platform::db::Database::open(folders.userAppData() + "/Corvane/Tidewell Pro/5.0/twp.mdb");
        user->execute(
            "UPDATE tw_settings SET tw_value = '0' WHERE tw_category = 'display' AND tw_name = 'send_form_width'");
    }
}

}  // namespace
