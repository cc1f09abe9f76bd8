#include "platform/process/engine_lock.h"
#include "platform/process/named_lock.h"
#include "platform/process/processes.h"
#include "platform/process/runtime_dir.h"
#include "platform/seams/wait.h"
#include "tests/support/lib/adopted_processes.h"
#include "tests/support/lib/env_guard.h"
#include "tests/support/lib/temp_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::proc;

namespace {

// Real processes need real time; the wait only ends early, it never decides a result by timing.
constexpr qint64 kPatienceMs = 20000;

bool waitFor(const std::function<bool()>& done) { return platform::waiter().waitUntil(done, kPatienceMs); }

// A child process that takes a lock and holds it until it is killed; its pid, or -1 when it could
// not take the lock.
pid_t holdInChild(const std::function<bool()>& acquire)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        ::close(ready[0]);
        const char ok = acquire() ? '1' : '0';
        (void)::write(ready[1], &ok, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    const bool held = ::read(ready[0], &ok, 1) == 1 && ok == '1';
    ::close(ready[0]);
    if (!held) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

TEST(NamedLocks, OneHolderPerNameAndDataFolderSet)
{
    twtest::TempFolders folders;
    NamedLock a("twpdial");
    NamedLock b("twpdial");
    EXPECT_FALSE(NamedLock::heldByAnyone("twpdial"));
    ASSERT_EQ(a.acquire(), LockResult::Acquired);
    EXPECT_EQ(a.acquire(), LockResult::Acquired);
    EXPECT_EQ(b.acquire(), LockResult::Busy);
    EXPECT_TRUE(NamedLock::heldByAnyone("twpdial"));
    EXPECT_FALSE(NamedLock::heldByAnyone("twp"));

    NamedLock marker(kRunningMarker);
    EXPECT_EQ(marker.acquire(), LockResult::Acquired);
    EXPECT_TRUE(NamedLock::heldByAnyone(kRunningMarker));
    marker.release();
    EXPECT_FALSE(NamedLock::heldByAnyone(kRunningMarker));

    {
        // Programs on another set of data folders do not meet these.
        twtest::EnvGuard env;
        env.set("TWP_USER_APPDATA", QFile::encodeName(folders.path("other")));
        NamedLock c("twpdial");
        EXPECT_FALSE(NamedLock::heldByAnyone("twpdial"));
        EXPECT_EQ(c.acquire(), LockResult::Acquired);
    }

    const QString file = NamedLock::pathFor("twpdial");
    EXPECT_TRUE(file.startsWith(runtimeDir() + "/twpdial-"));
    a.release();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(b.acquire(), LockResult::Acquired);
}

TEST(NamedLocks, TheLockOfAKilledHolderIsFree)
{
    twtest::TempFolders folders;
    const pid_t pid = holdInChild([] {
        static NamedLock lock("twp");
        return lock.acquire() == LockResult::Acquired;
    });
    ASSERT_GT(pid, 0);

    EXPECT_TRUE(NamedLock::heldByAnyone("twp"));
    NamedLock mine("twp");
    EXPECT_EQ(mine.acquire(), LockResult::Busy);

    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_FALSE(NamedLock::heldByAnyone("twp"));  // the file is still there, the lock is not
    EXPECT_TRUE(QFile::exists(NamedLock::pathFor("twp")));
    EXPECT_EQ(mine.acquire(), LockResult::Acquired);
}

// The delivery engine's lock belongs to a global database: every user of that database sees it,
// whatever their runtime folder.
TEST(EngineLocks, OneHolderPerGlobalDatabaseWhoeverLooks)
{
    twtest::TempFolders folders;
    const QString db = folders.path("global");
    ASSERT_TRUE(QDir().mkpath(db));
    EXPECT_EQ(engineLockPath(db + "/"), db + "/twpdial.lock");
    EXPECT_EQ(probeEngine(db).state, EngineProbe::State::NotRunning);
    EXPECT_FALSE(QFile::exists(engineLockPath(db))) << "looking makes nothing";

    EngineLock a(db);
    EngineLock b(db + "/");
    ASSERT_EQ(a.acquire(), LockResult::Acquired);
    EXPECT_EQ(a.acquire(), LockResult::Acquired);
    EXPECT_EQ(b.acquire(), LockResult::Busy);
    EXPECT_EQ(probeEngine(db).state, EngineProbe::State::Running);
    {
        // Another user's programs: another runtime folder, the same database.
        twtest::EnvGuard env;
        env.set("XDG_RUNTIME_DIR", QFile::encodeName(folders.path("elsewhere")));
        EXPECT_EQ(probeEngine(db).state, EngineProbe::State::Running);
        EXPECT_EQ(EngineLock(db).acquire(), LockResult::Busy);
    }
    // Another database's engine is not ours.
    const QString other = folders.path("other");
    ASSERT_TRUE(QDir().mkpath(other));
    EXPECT_EQ(probeEngine(other).state, EngineProbe::State::NotRunning);
    EXPECT_EQ(EngineLock(other).acquire(), LockResult::Acquired);

    // Given up, the file stays where it is (a waiting engine would otherwise lock a file nobody
    // else sees), and the next engine takes the same file.
    struct stat before {
    }, after{};
    ASSERT_EQ(::stat(QFile::encodeName(engineLockPath(db)).constData(), &before), 0);
    a.release();
    EXPECT_EQ(probeEngine(db).state, EngineProbe::State::NotRunning);
    ASSERT_EQ(b.acquire(), LockResult::Acquired);
    ASSERT_EQ(::stat(QFile::encodeName(engineLockPath(db)).constData(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST(EngineLocks, TheLockOfAKilledEngineIsFree)
{
    twtest::TempFolders folders;
    const QString db = folders.root();
    const pid_t pid = holdInChild([&] {
        static EngineLock lock(db);
        return lock.acquire() == LockResult::Acquired;
    });
    ASSERT_GT(pid, 0);
    EXPECT_EQ(probeEngine(db).state, EngineProbe::State::Running);
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(probeEngine(db).state, EngineProbe::State::NotRunning);
    EXPECT_EQ(EngineLock(db).acquire(), LockResult::Acquired);
}

// A lock file the program may not open says what would put it right for its folder: the group's
// mode in a folder a group shares, the owner's alone in the user's own (where the group's mode
// would be wrong).
TEST(EngineLocks, AFileItMayNotOpenIsToldWithTheModeOfItsFolder)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root opens any file";
    struct Case {
        const char* name;
        mode_t folderMode;
        const char* remedy;
    };
    const Case cases[] = {
        {"own", 0700, " The file must belong to you and have mode 0600."},
        {"shared", 02770, " The file must have the group of its folder and mode 0660."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        twtest::TempFolders folders;
        const QString db = folders.path(c.name);
        ASSERT_TRUE(QDir().mkpath(db));
        ASSERT_EQ(::chmod(QFile::encodeName(db).constData(), c.folderMode), 0);
        const QString file = engineLockPath(db);
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.close();
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0), 0);
        const EngineProbe probe = probeEngine(db);
        EXPECT_EQ(probe.state, EngineProbe::State::CannotTell);
        EXPECT_EQ(probe.problem,
                  "The lock file " + file
                      + ", which shows whether the delivery engine runs, cannot be opened: "
                        "Permission denied."
                      + c.remedy);
    }
}

// Made with the mode of a new file in its folder whatever the umask: owner only in a user's own
// folder, the folder's group and 0660 in a folder prepared for a group, so every member's program
// can open it.
TEST(EngineLocks, TheFileGetsTheModeAndGroupOfItsFolder)
{
    // A group other than the process's own that it may give a folder: any as root.
    const gid_t group = ::geteuid() == 0 ? 65534 : ::getegid();
    struct Case {
        const char* name;
        mode_t folderMode;
        mode_t fileMode;
        gid_t fileGroup;
    };
    const Case cases[] = {
        {"own", 0700, 0600, ::getegid()},
        {"shared", 02770, 0660, group},
    };
    const mode_t savedUmask = ::umask(077);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        twtest::TempFolders folders;
        const QString db = folders.path(c.name);
        ASSERT_TRUE(QDir().mkpath(db));
        const QByteArray dir = QFile::encodeName(db);
        ASSERT_EQ(::chown(dir.constData(), ::geteuid(), c.folderMode & S_ISGID ? group : ::getegid()), 0);
        ASSERT_EQ(::chmod(dir.constData(), c.folderMode), 0);
        EngineLock lock(db);
        ASSERT_EQ(lock.acquire(), LockResult::Acquired);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(lock.path()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.fileMode);
        EXPECT_EQ(st.st_gid, c.fileGroup);
    }
    ::umask(savedUmask);
}

TEST(EngineLocks, AFileThatCannotBeOpenedTellsNeitherWay)
{
    twtest::TempFolders folders;
    const QString db = folders.root();
    const QString file = engineLockPath(db);
    ASSERT_TRUE(QFile::link(file, file));  // a loop: nobody, root neither, opens it
    const QString problem = "The lock file " + file
        + ", which shows whether the delivery engine runs, cannot be opened: it is a symbolic "
          "link (to "
        + file
        + "), which Tidewell Pro does not follow in its data folders; remove "
          "the link.";
    const EngineProbe probe = probeEngine(db);
    EXPECT_EQ(probe.state, EngineProbe::State::CannotTell);
    EXPECT_EQ(probe.problem, problem);
    EngineLock lock(db);
    EXPECT_EQ(lock.acquire(), LockResult::Failed);
    EXPECT_EQ(lock.problem(), problem);
    EXPECT_FALSE(lock.held());
}

TEST(RuntimeFolder, IsPrivateToTheUser)
{
    const QString dir = runtimeDir();
    ASSERT_FALSE(dir.isEmpty());
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
}

// A started program runs detached, lives until it is ended, and is not alive once it ends.
TEST(Processes, StartDetachedRunsUntilEnded)
{
    twtest::TempFolders folders;
    EXPECT_TRUE(processes().isAlive(::getpid()));
    EXPECT_FALSE(processes().isAlive(0));
    qint64 pid = 0;
    ASSERT_TRUE(processes().startDetached("/bin/sleep", {"600"}, folders.root(), &pid));
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(processes().isAlive(pid));
    // Detached, it is this test's adopted child (tests/support/lib/adopted_processes.h).
    ASSERT_EQ(twtest::endAdopted([&](const twtest::AdoptedProcess& p) { return p.pid == pid; }), 1);
    EXPECT_FALSE(processes().isAlive(pid));
}

TEST(Processes, StartDetachedPassesArgumentsAndWorkingFolder)
{
    twtest::TempFolders folders;
    const QString work = folders.path("work");
    ASSERT_TRUE(QDir().mkpath(work));
    ASSERT_TRUE(processes().startDetached(
        "/bin/sh", {"-c", "{ pwd; printf '%s|' \"$@\"; } > out.tmp && mv out.tmp out.txt", "sh", "two words", "", "x"},
        work));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(work + "/out.txt"); }));
    QFile f(work + "/out.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QFile::encodeName(QFileInfo(work).canonicalFilePath()) + "\ntwo words||x|");

    EXPECT_FALSE(processes().startDetached(folders.path("no-such-program"), {}, work));
}

}  // namespace
