// The real programs as a normal user would meet them on a fresh machine: a throwaway user with a
// new, empty home folder, no folder overrides and no prepared shared folder. The main program
// starts without a word, keeps the all-users data in the user's own data folder, its engine and
// the registry store find it there, and nothing it creates is open to other users. Needs root
// (to make the user), as CI runs; skipped otherwise.
#include "tests/e2e/throwaway_user.h"
#include "tests/support/lib/adopted_processes.h"
#include "tests/support/lib/engine_db.h"
#include "tests/support/lib/program_run.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kVersionFolder = QStringLiteral("/Corvane/Tidewell Pro/5.0/");

mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

class UnprivilegedUser : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "runs only as root: it makes a throwaway user (CI runs as root)";
        ASSERT_TRUE(root.isValid());
        // The user's home and a program folder that user may read; nothing of the build tree.
        ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
        user = QStringLiteral("twtest%1").arg(::getpid());
        home = root.path() + "/home";
        programs = root.path() + "/programs";
        ASSERT_EQ(
            run_tool("useradd",
                     {"--no-create-home", "--home-dir", home, "--shell", "/usr/sbin/nologin", "--user-group", user}),
            0);
        made = true;
        const passwd* pw = ::getpwnam(user.toLocal8Bit().constData());
        ASSERT_NE(pw, nullptr);
        uid = pw->pw_uid;
        ASSERT_TRUE(QDir().mkpath(home));
        ASSERT_EQ(::chown(QFile::encodeName(home).constData(), pw->pw_uid, pw->pw_gid), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0700), 0);
        ASSERT_TRUE(QDir().mkpath(programs));
        for (const char* name : {"twp", "twpdial"}) {
            const QString target = programs + "/" + name;
            ASSERT_TRUE(QFile::copy(twtest::ProgramRun::builtProgram(name), target));
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0755), 0);
        }
    }

    void TearDown() override
    {
        if (twp.state() != QProcess::NotRunning) {
            twp.terminate();
            if (!twp.waitForFinished(5000))
                twp.kill();
            twp.waitForFinished(5000);
        }
        // The engine the main program started for this user (it ends by itself once the main
        // window is gone; ended here regardless, before the user goes): this process's adopted
        // child, as is all that this test's programs left.
        twtest::endAllAdopted();
        if (made) {
            run_tool("userdel", {user});
            // What the user's programs left in /tmp: their runtime folders.
            if (uid)
                QDir(QStringLiteral("/tmp/tidewell-%1").arg(*uid)).removeRecursively();
            QDir("/tmp/runtime-" + user).removeRecursively();
        }
    }

    // Starts a program of the program folder as the user, with the environment a login gives.
    void start(const QString& program, const QStringList& args = {})
    {
        QProcessEnvironment env;
        env.insert("HOME", home);
        env.insert("USER", user);
        env.insert("LOGNAME", user);
        env.insert("PATH", "/usr/local/bin:/usr/bin:/bin");
        env.insert("LANG", "C.UTF-8");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TWP_PROMPT_LOG", promptLog());
        twp.setProcessEnvironment(env);
        twp.setWorkingDirectory(home);
        twp.setProcessChannelMode(QProcess::ForwardedChannels);
        twp.start(twtest::systemTool("setpriv"),
                  QStringList{"--reuid", user, "--regid", user, "--init-groups", "--", programs + "/" + program}
                      + args);
        ASSERT_TRUE(twp.waitForStarted(10000));
    }

    QString promptLog() const { return home + "/prompts.log"; }
    QString dataFolder() const { return home + "/.local/share"; }
    QString allUsers() const { return dataFolder() + "/Corvane/All Users"; }
    QString engineLog() const
    {
        QFile f(allUsers() + kVersionFolder + "TWP.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }
    QString machineHive() const
    {
        QFile f(allUsers() + "/Corvane/registry/machine.reg");
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }

    QTemporaryDir root;
    QString user, home, programs;
    std::optional<uid_t> uid;  // once the user is made and found
    bool made = false;
    QProcess twp;
};

TEST_F(UnprivilegedUser, FirstStartKeepsEverythingInTheUsersOwnFolderClosedToOthers)
{
    const bool sharedExisted = QFileInfo::exists("/var/lib/Corvane");
    start("twp");

    // The main program made both databases, published its state in the machine hive, and its
    // heartbeat started the engine, which found the same global database and wrote its log there.
    ASSERT_TRUE(twtest::waitFor(
        [&] { return engineLog().contains("Delivery Engine Started") || twp.state() == QProcess::NotRunning; }, 45000))
        << engineLog().toStdString();
    ASSERT_EQ(twp.state(), QProcess::Running) << "exit code " << twp.exitCode();
    // The engine writes its start lines one by one: the first one is no sign of the others.
    EXPECT_TRUE(twtest::waitForLogLine(allUsers() + kVersionFolder,
                                       "Global Database directory: " + allUsers() + kVersionFolder))
        << engineLog().toStdString();
    EXPECT_TRUE(QFile::exists(allUsers() + kVersionFolder + "twp.mdb"));
    EXPECT_TRUE(QFile::exists(dataFolder() + kVersionFolder + "twp.mdb"));
    EXPECT_TRUE(machineHive().contains("\"DBDir\"=\"" + allUsers() + kVersionFolder)) << machineHive().toStdString();
    EXPECT_FALSE(!sharedExisted && QFileInfo::exists("/var/lib/Corvane"));

    // Nothing alarming: no message box at all.
    QFile prompts(promptLog());
    EXPECT_TRUE(!prompts.exists() || (prompts.open(QIODevice::ReadOnly) && prompts.readAll().isEmpty()))
        << prompts.readAll().toStdString();

    // Owner only: folders 0700, files 0600 (the databases with their -wal and -shm, the log, the
    // registry files).
    QStringList seen;
    QDirIterator it(dataFolder() + "/Corvane", QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const mode_t mode = modeOf(path);
        const QString rel = path.mid(dataFolder().size());
        seen << rel;
        if (S_ISDIR(mode))
            EXPECT_EQ(mode & 07777, 0700u) << rel.toStdString();
        else
            EXPECT_EQ(mode & 07777, 0600u) << rel.toStdString();
    }
    for (const char* expected :
         {"/Corvane/Tidewell Pro/5.0/twp.mdb", "/Corvane/All Users/Corvane/Tidewell Pro/5.0/twp.mdb",
          "/Corvane/All Users/Corvane/Tidewell Pro/5.0/twp.mdb-wal",
          "/Corvane/All Users/Corvane/Tidewell Pro/5.0/TWP.log", "/Corvane/All Users/Corvane/registry/machine.reg"})
        EXPECT_TRUE(seen.contains(QString::fromLatin1(expected))) << expected << "\n" << seen.join("\n").toStdString();
}

}  // namespace
