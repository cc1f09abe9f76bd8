// The programs' own files in the data folders, as another member of a shared folder (or a clean-up)
// may leave them: a symbolic link where the engine's lock, the log or the machine hive belongs, and
// the lock file deleted or replaced while the engine runs. The real main program starts the real
// engine on temporary folders; real processes take real time, so every wait polls within a bound.
#include "platform/folders/data_modes.h"
#include "platform/process/engine_lock.h"
#include "tests/support/lib/engine_db.h"
#include "tests/support/lib/program_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QByteArray fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The processor time a process has used, in clock ticks (-1 when it is gone).
qint64 cpuTicks(qint64 pid)
{
    const QByteArray stat = fileText(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.isEmpty())
        return -1;
    // "pid (name) state ...": utime and stime are the 12th and 13th fields after the name.
    const QList<QByteArray> rest = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return rest.size() > 12 ? rest[11].toLongLong() + rest[12].toLongLong() : -1;
}

class OwnFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::folders::makeDataPath(globalFolder()));
        ASSERT_TRUE(QDir().mkpath(elsewhere()));
        ASSERT_TRUE(QDir().mkpath(folders.registry()));
        QFile victim(victimFile());
        ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
        victim.write("another user's own file\n");
        victim.close();
        ASSERT_TRUE(twp.installEngine());
    }
    void TearDown() override
    {
        twp.stop();
        twp.killEngines();
    }

    QString globalFolder() const { return folders.commonAppData() + "/Corvane/Tidewell Pro/5.0/"; }
    QString elsewhere() const { return folders.path("elsewhere"); }
    QString victimFile() const { return elsewhere() + "/victim"; }
    QString lockFile() const { return globalFolder() + "twpdial.lock"; }
    bool running() { return twp.process().state() == QProcess::Running; }
    bool engineRuns() const
    {
        return platform::proc::probeEngine(globalFolder()).state == platform::proc::EngineProbe::State::Running;
    }

    // A drop file for nobody, left in the program folder: the main program makes it ".bad" at the
    // second heartbeat after it saw it, so at least one whole heartbeat has passed once it has.
    bool heartbeatsPass(const QString& name)
    {
        const QString path = twp.programDir() + "/" + name + ".asc";
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write("nobody\r\nme\r\ntext\r\n");
        f.close();
        return twtest::waitFor([&] { return QFile::exists(path + ".bad") || !running(); }, 30000) && running();
    }

    int promptsNaming(const QString& file, const QString& words) const
    {
        int n = 0;
        for (const QString& line : twp.prompts())
            n += line.contains(file) && line.contains(words) ? 1 : 0;
        return n;
    }

    twtest::TempFolders folders;
    twtest::ProgramRun twp{folders};
};

enum class Place { EngineLock, Log, MachineHive };
enum class Link { Dangling, ToAnotherFile };

struct LinkCase {
    const char* name;
    Place place;
    Link link;
};

class LinkInPlace : public OwnFiles, public ::testing::WithParamInterface<LinkCase> {};

// The link is refused, once, with a message that names it; nothing is written, locked or created
// through it; the programs go on with what they can and nothing spins: no engine while the lock
// cannot tell whether one runs, otherwise one engine that keeps to a little processor time.
TEST_P(LinkInPlace, IsRefusedOnceAndTheProgramsGoOnWithWhatTheyCan)
{
    const LinkCase& c = GetParam();
    const QString place = c.place == Place::EngineLock ? lockFile()
        : c.place == Place::Log                        ? globalFolder() + "TWP.log"
                                                       : folders.registry() + "/machine.reg";
    const QString target = c.link == Link::Dangling ? elsewhere() + "/made-through-the-link" : victimFile();
    ASSERT_TRUE(QFile::link(target, place));
    const QByteArray victimBefore = fileText(victimFile());
    const QFileInfo victimInfo(victimFile());

    twp.start("twp");
    ASSERT_TRUE(heartbeatsPass("first")) << "the main program ended";
    const std::vector<qint64> engines = twp.enginePids();
    const qint64 cpuBefore = engines.empty() ? 0 : cpuTicks(engines.front());
    const qint64 wallBefore = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(heartbeatsPass("second")) << "the main program ended";
    const qint64 wallMs = QDateTime::currentMSecsSinceEpoch() - wallBefore;

    EXPECT_EQ(fileText(victimFile()), victimBefore);
    EXPECT_EQ(QFileInfo(victimFile()).lastModified(), victimInfo.lastModified());
    EXPECT_FALSE(QFileInfo::exists(elsewhere() + "/made-through-the-link"));
    EXPECT_TRUE(QFileInfo(place).isSymLink());

    if (c.place == Place::EngineLock) {
        EXPECT_TRUE(twp.enginePids().empty());
        EXPECT_EQ(promptsNaming(place, "is a symbolic link"), 1) << twp.prompts().join("\n").toStdString();
        return;
    }
    // One engine, started once, that still runs and holds the database's lock.
    ASSERT_EQ(engines.size(), 1u);
    EXPECT_EQ(twp.enginePids(), engines);
    EXPECT_TRUE(twtest::waitFor([&] { return engineRuns(); }));
    const qint64 cpuUsedMs = (cpuTicks(engines.front()) - cpuBefore) * 1000 / ::sysconf(_SC_CLK_TCK);
    EXPECT_LT(cpuUsedMs, wallMs / 2) << "the engine spins";
    if (c.place == Place::MachineHive) {
        EXPECT_EQ(promptsNaming(place, "is a symbolic link"), 1) << twp.prompts().join("\n").toStdString();
        EXPECT_TRUE(twtest::waitForLogLine(globalFolder(), "Delivery Engine Started"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkInPlace,
                         ::testing::Values(LinkCase{"LockDangling", Place::EngineLock, Link::Dangling},
                                           LinkCase{"LockToAnotherFile", Place::EngineLock, Link::ToAnotherFile},
                                           LinkCase{"LogDangling", Place::Log, Link::Dangling},
                                           LinkCase{"LogToAnotherFile", Place::Log, Link::ToAnotherFile},
                                           LinkCase{"HiveDangling", Place::MachineHive, Link::Dangling},
                                           LinkCase{"HiveToAnotherFile", Place::MachineHive, Link::ToAnotherFile}),
                         [](const ::testing::TestParamInfo<LinkCase>& i) { return std::string(i.param.name); });

enum class Cleanup { Deleted, ReplacedByANewFile, ReplacedByAFileAnotherEngineHolds };

struct CleanupCase {
    const char* name;
    Cleanup cleanup;
};

class LockFileCleanup : public OwnFiles, public ::testing::WithParamInterface<CleanupCase> {};

// The lock file deleted or replaced while the engine runs: the engine takes the lock again on the
// file there now, or ends when another engine holds that one, so one engine runs at most.
TEST_P(LockFileCleanup, LeavesOneEngineAtMost)
{
    const CleanupCase& c = GetParam();
    twp.start("twp");
    ASSERT_TRUE(twtest::waitFor(
        [&] { return fileText(globalFolder() + "TWP.log").contains("Delivery Engine Started") || !running(); }, 30000));
    ASSERT_TRUE(running());
    ASSERT_TRUE(twtest::waitFor([&] { return engineRuns(); }));
    const std::vector<qint64> first = twp.enginePids();
    ASSERT_EQ(first.size(), 1u);

    int held = -1;  // the other engine's lock, taken by this test
    const QByteArray lock = QFile::encodeName(lockFile());
    if (c.cleanup == Cleanup::Deleted) {
        ASSERT_EQ(::unlink(lock.constData()), 0);
    } else {
        const QByteArray fresh = lock + ".new";
        held = ::open(fresh.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(held, 0);
        if (c.cleanup == Cleanup::ReplacedByAFileAnotherEngineHolds) {
            ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        } else {
            ::close(held);
            held = -1;
        }
        ASSERT_EQ(::rename(fresh.constData(), lock.constData()), 0);
    }
    const auto release = [&] {
        if (held >= 0)
            ::close(held);
        held = -1;
    };

    if (c.cleanup == Cleanup::ReplacedByAFileAnotherEngineHolds) {
        EXPECT_TRUE(twtest::waitFor([&] { return twp.enginePids().empty(); }, 30000));
        EXPECT_TRUE(fileText(globalFolder() + "TWP.log").contains("another Delivery Engine holds the new one"));
        // The main program sees the other engine and starts none of its own.
        EXPECT_TRUE(heartbeatsPass("while-held"));
        EXPECT_TRUE(twp.enginePids().empty());
        release();
        return;
    }
    EXPECT_TRUE(twtest::waitFor(
        [&] { return fileText(globalFolder() + "TWP.log").contains("the engine holds the new one"); }, 30000));
    EXPECT_TRUE(engineRuns());
    // Heartbeats of the main program come and go: none starts a second engine.
    EXPECT_TRUE(heartbeatsPass("after"));
    EXPECT_EQ(twp.enginePids(), first);
    EXPECT_TRUE(engineRuns());
    release();
}

INSTANTIATE_TEST_SUITE_P(Cases, LockFileCleanup,
                         ::testing::Values(CleanupCase{"Deleted", Cleanup::Deleted},
                                           CleanupCase{"ReplacedByANewFile", Cleanup::ReplacedByANewFile},
                                           CleanupCase{"ReplacedByAFileAnotherEngineHolds",
                                                       Cleanup::ReplacedByAFileAnotherEngineHolds}),
                         [](const ::testing::TestParamInfo<CleanupCase>& i) { return std::string(i.param.name); });

}  // namespace
