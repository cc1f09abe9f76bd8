// A write that fails for a reason the database's folder shows names that reason and the folder,
// where SQLite says only "disk I/O error" or "attempt to write a readonly database".
#include "db_fixture.h"

#include "platform/db/db_error.h"
#include "tests/support/lib/small_mount.h"

#include <QFile>
#include <QDir>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::db;

namespace {

// The description of the error an insert of a long note raises, or "" when it raises none.
QString insertError(const QString& file)
{
    try {
        auto db = Database::open(file);
        db->execute(QStringLiteral("INSERT INTO tw_sample (tw_name, tw_note) VALUES ('a', ?)"),
                    {QString(300000, QLatin1Char('x'))});
    } catch (const DbError& e) {
        return e.description();
    }
    return {};
}

// The same, run by a process of an ordinary user (nobody) when this one is root, who could write
// anywhere.
QString insertErrorAsUser(const QString& file)
{
    if (::geteuid() != 0)
        return insertError(file);
    int fds[2];
    if (::pipe(fds) != 0)
        return QStringLiteral("no pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        QByteArray out = "cannot become nobody";
        if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0)
            out = insertError(file).toUtf8();
        const ssize_t n = ::write(fds[1], out.constData(), size_t(out.size()));
        ::_exit(n == out.size() ? 0 : 1);
    }
    ::close(fds[1]);
    QByteArray got;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        got.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return QString::fromUtf8(got);
}

using WriteFailure = twtest::DbTest;

TEST_F(WriteFailure, AFullDeviceIsNamedWithTheFolder)
{
    twtest::SmallMount small(256 * 1024);
    TWTEST_NEED_SMALL_MOUNT(small);
    const QString folder = small.path();
    const QString file = folder + QStringLiteral("/twp.mdb");
    Database::create(file, {twtest::sampleTable()});
    // What is left of the device goes to another file.
    ASSERT_TRUE(small.fill());

    const QString told = insertError(file);
    EXPECT_TRUE(told.startsWith(QStringLiteral("Disk or network error on '%1'").arg(file))) << told.toStdString();
    EXPECT_TRUE(told.endsWith(QStringLiteral(": no space left on the device of %1.").arg(folder)))
        << told.toStdString();
}

// The file is writable, its folder is not: SQLite cannot make its journal beside it.
TEST_F(WriteFailure, AFolderThatCannotBeWrittenIsNamed)
{
    const QString folder = m_dir.path() + QStringLiteral("/shut");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/twp.mdb");
    Database::create(file, {twtest::sampleTable()});
    const QByteArray f = QFile::encodeName(folder);
    const QByteArray p = QFile::encodeName(file);
    if (::geteuid() == 0) {
        // The test's folder is root's own: the user passes through it to a folder and file of its own.
        ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0711), 0);
        ASSERT_EQ(::chown(f.constData(), 65534, 65534), 0);
        ASSERT_EQ(::chown(p.constData(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(p.constData(), 0600), 0);
    ASSERT_EQ(::chmod(f.constData(), 0555), 0);

    const QString told = insertErrorAsUser(file);
    EXPECT_TRUE(told.endsWith(QStringLiteral(": the folder %1 cannot be written.").arg(folder))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("'%1'").arg(file))) << told.toStdString();
    ::chmod(f.constData(), 0755);
}

}  // namespace
