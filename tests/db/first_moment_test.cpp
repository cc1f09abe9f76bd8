// Every file the database layer, the registry store and the file writer make has its mode from its
// first moment: none is ever given another mode once it has a name, when another user (a member of
// the group of a shared folder) could already have opened it, or have been refused for good. Every
// change of a mode in this program passes here, and one of a named file that changes what the group
// or others may do is noted.
#include "db_fixture.h"

#include "platform/folders/data_modes.h"
#include "platform/folders/saved_file.h"
#include "platform/registry/file_registry.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Guards both g_noting and g_noted, since a mode may be changed on a thread other than the test's
// own.
std::mutex g_notedMutex;
bool g_noting = false;
QStringList g_noted;  // "path: before -> after"

// Takes the stat made before the change, so st still holds the old mode.
void note(const struct stat& st, const QString& what, mode_t mode)
{
    // A link count of 0 means an open file with no name, which nobody else can open by path. Only
    // the group and other bits are compared: 0600 to 0660 is noted (0 against 060), 0600 to 0400
    // is not.
    if (st.st_nlink == 0 || (st.st_mode & 077) == (mode & 077))
        return;
    std::lock_guard<std::mutex> hold(g_notedMutex);
    if (g_noting)
        g_noted << QStringLiteral("%1: %2 -> %3").arg(what).arg(st.st_mode & 07777, 4, 8).arg(mode & 07777, 4, 8);
}

QString nameOf(int fd)
{
    // readlink writes no terminating zero, so the text is cut by the returned length.
    char buf[4096];
    const ssize_t n = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), buf,
                                 sizeof buf - 1);
    return n > 0 ? QString::fromLocal8Bit(buf, int(n)) : QStringLiteral("fd %1").arg(fd);
}

}  // namespace

extern "C" {
// Defined in the test program itself, this is found before the C library's fchmod, so calls bound
// at run time land here.
int fchmod(int fd, mode_t mode)
{
    using Fn = int (*)(int, mode_t);
    // RTLD_NEXT looks up the next definition after this one; calling fchmod by name would recurse
    // for ever.
    static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "fchmod"));
    struct stat st {};
    if (::fstat(fd, &st) == 0)
        note(st, nameOf(fd), mode);
    return real(fd, mode);
}
int chmod(const char* path, mode_t mode)
{
    using Fn = int (*)(const char*, mode_t);
    static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "chmod"));
    struct stat st {};
    // Folders are left out: only regular files are held to the rule on this path.
    if (::stat(path, &st) == 0 && S_ISREG(st.st_mode))
        note(st, QString::fromLocal8Bit(path), mode);
    return real(path, mode);
}
}

namespace {

using namespace platform::db;

struct Case {
    const char* name;
    mode_t umask;
    bool shared;
};

class FirstMoment : public twtest::DbTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        const QByteArray dir = QFile::encodeName(m_dir.path());
        // The set-group-ID bit in 02770 makes new files take the folder's group.
        ASSERT_EQ(::chmod(dir.constData(), GetParam().shared ? 02770 : 0700), 0);
        // The umask belongs to the whole process, so TearDown must put the old one back.
        m_umask = ::umask(GetParam().umask);
        std::lock_guard<std::mutex> hold(g_notedMutex);
        g_noted.clear();
        g_noting = true;
    }
    void TearDown() override
    {
        {
            std::lock_guard<std::mutex> hold(g_notedMutex);
            g_noting = false;
        }
        ::umask(m_umask);
    }
    // The initial value serves when SetUp fails before reading the real umask, as TearDown still
    // runs then.
    mode_t m_umask = 022;
};

TEST_P(FirstMoment, NoFileIsGivenItsModeAfterItHasAName)
{
    // No umask may show in the result: a plain open asking for 0660 under umask 077 gives 0600,
    // and under 022 gives 0640.
    const mode_t mode = GetParam().shared ? 0660 : 0600;
    {
        // The scope closes the database before compact works on its file.
        auto db = fresh();
        db->execute("INSERT INTO tw_sample (tw_note) VALUES ('the carrier''s password')");
        db->backupTo(path("twp.mdb.v300.bak"));
    }
    Database::compact(path(), path("twptmp.mdb"), {}, Database::Replace::Source);
    {
        platform::reg::FileRegistry reg(path("machine.reg"), path("user.reg"));
        ASSERT_EQ(reg.createKey(platform::reg::Root::LocalMachine, "SOFTWARE\\Corvane\\Transfer"),
                  platform::reg::Status::Ok);
        ASSERT_EQ(reg.writeText(platform::reg::Root::LocalMachine, "SOFTWARE\\Corvane\\Transfer", "DB_Password", "x"),
                  platform::reg::Status::Ok);
    }
    ASSERT_TRUE(platform::folders::copyToFile(path(), path("copied.mdb"), platform::folders::fileModeIn(m_dir.path())));
    const int lock = platform::folders::openDataFile(path("twpdial.lock"), O_RDWR | O_CREAT | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ::close(lock);

    {
        std::lock_guard<std::mutex> hold(g_notedMutex);
        EXPECT_EQ(g_noted, QStringList{}) << g_noted.join("\n").toStdString();
    }
    const QStringList made = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // Without this check, a step that made no file would pass the loop below unseen.
    for (const char* name :
         {"twp.mdb", "twp.mdb.v300.bak", "twptmp.mdb", "machine.reg", "machine.reg.lock", "copied.mdb", "twpdial.lock"})
        EXPECT_TRUE(made.contains(QLatin1String(name))) << name;
    // Goes over everything found, so an unexpected extra file must have the right mode too.
    for (const QString& name : made) {
        struct stat st {};
        // lstat judges the entry itself and would not follow a link to its target.
        ASSERT_EQ(::lstat(QFile::encodeName(path(name)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstMoment,
                         ::testing::Values(Case{"PrivateFolderUmask022", 022, false},
                                           Case{"PrivateFolderUmask077", 077, false},
                                           Case{"SharedFolderUmask022", 022, true},
                                           Case{"SharedFolderUmask077", 077, true}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
