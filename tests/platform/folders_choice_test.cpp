// Which all-users folder a user gets: the shared one only when an administrator prepared it for
// that user, else a folder of the user's own. Run as another, unprivileged user (a forked child
// that gives up root), since root may write anywhere.
#include "platform/folders/folders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An otherwise unused user and group for the child.
constexpr uid_t kUid = 54321;
constexpr gid_t kGid = 54321;

// chooseCommonAppData as kUid with kGid as its only group sees it.
QString chosenAsUser(const QString& base, const QString& user)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const gid_t groups[] = {kGid};
        if (::setgroups(1, groups) != 0 || ::setgid(kGid) != 0 || ::setuid(kUid) != 0)
            ::_exit(2);
        const QByteArray out = QFile::encodeName(platform::folders::chooseCommonAppData(base, user));
        (void)!::write(fds[1], out.constData(), size_t(out.size()));
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray out;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? QFile::decodeName(out) : QStringLiteral("child failed");
}

TEST(AllUsersFolder, SharedOnlyWhenPreparedForThisUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs only as root: the choice is checked as another, unprivileged user";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString base = dir.path() + "/lib";
    const QString shared = base + "/Corvane";
    const QString user = dir.path() + "/home/.local/share";
    const QString own = user + "/Corvane/All Users";

    struct Case {
        const char* what;
        bool folder;  // else a file of that name, or nothing when mode is 0
        mode_t mode;
        gid_t group;
        QString expected;
    };
    const Case cases[] = {
        {"not prepared", false, 0, 0, own},
        {"a file in its place", false, 0644, 0, own},
        {"root's folder", true, 0755, 0, own},
        {"another group's folder", true, 02770, kGid + 1, own},
        {"prepared for this user's group", true, 02770, kGid, base},
    };
    for (const Case& c : cases) {
        QDir(shared).removeRecursively();
        QFile::remove(shared);
        ASSERT_TRUE(QDir().mkpath(base));
        ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), 0755), 0);
        const QByteArray p = QFile::encodeName(shared);
        if (c.folder) {
            ASSERT_EQ(::mkdir(p.constData(), 0700), 0);
        } else if (c.mode != 0) {
            QFile f(shared);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        if (c.mode != 0) {
            ASSERT_EQ(::chown(p.constData(), 0, c.group), 0);
            ASSERT_EQ(::chmod(p.constData(), c.mode), 0);
        }
        EXPECT_EQ(chosenAsUser(base, user), c.expected) << c.what;
    }
    // Root itself takes a shared folder that exists.
    EXPECT_EQ(platform::folders::chooseCommonAppData(base, user), base);
}

}  // namespace
