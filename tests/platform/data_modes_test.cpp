// The umask of a process that works in a folder its group shares: a file it makes there must be
// writable by the group from the moment it exists, because another member's program may open it
// at once (SQLite's log beside the global database, say) and would find it closed for good.
#include "platform/folders/data_modes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The process's umask is everyone's in a test program that runs whole: each case puts it back.
class UmaskKept {
public:
    explicit UmaskKept(mode_t during) : m_before(::umask(during)) {}
    ~UmaskKept() { ::umask(m_before); }
    static mode_t now()
    {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }

private:
    mode_t m_before;
};

mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct Case {
    const char* name;
    const char* folder;  // below the temporary root; "shared" is set-group-id, "own" is not
    mode_t umaskAfter;
};

class ShareGroupWrites : public ::testing::TestWithParam<Case> {};

TEST_P(ShareGroupWrites, OpensTheGroupBitsOnlyBelowASharedFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (const char* level : {"shared", "own"})
        ASSERT_TRUE(QDir(root.path()).mkdir(QString::fromLatin1(level)));
    ASSERT_EQ(::chmod(QFile::encodeName(root.path() + "/shared").constData(), 02770), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(root.path() + "/own").constData(), 0700), 0);

    const UmaskKept kept(022);
    const QString folder = root.path() + "/" + QString::fromLatin1(GetParam().folder);
    platform::folders::shareGroupWritesIn(folder);
    EXPECT_EQ(UmaskKept::now(), GetParam().umaskAfter);

    // What any library makes there with the usual 0666 is the group's to write at once.
    ASSERT_TRUE(platform::folders::makeDataPath(folder));
    const QString file = folder + "/twp.mdb-wal";
    const int fd = ::open(QFile::encodeName(file).constData(), O_CREAT | O_RDWR | O_EXCL, 0666);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(modeOf(file) & 0070, GetParam().umaskAfter == 002 ? 0060u : 0040u) << file.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ShareGroupWrites,
    ::testing::Values(Case{"TheSharedFolder", "shared", 002}, Case{"ALevelStillToBeMadeBelowIt", "shared/Corvane/5.0", 002},
                      Case{"AUsersOwnFolder", "own", 022}, Case{"ALevelStillToBeMadeInTheUsersOwn", "own/Corvane/5.0", 022}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
