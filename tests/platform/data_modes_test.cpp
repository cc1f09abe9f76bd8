// Files and folders made in a folder the group shares must be writable by the group from the moment
// they exist, because another member's program may open them at once (SQLite's log beside the
// global database, say) and would find them closed for good; elsewhere they are the user's alone.
#include "platform/db/database.h"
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
    mode_t file, folder_mode;
};

class FilesInFolders : public ::testing::TestWithParam<Case> {};

// Whatever the user's umask (077 here), what the programs and SQLite make in a folder the group
// shares is the group's from its first moment, what they make in the user's own is the user's
// alone, and the umask itself is left as it was for every other file.
TEST_P(FilesInFolders, TakeTheFoldersModeAndLeaveTheUmaskAlone)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (const char* level : {"shared", "own"})
        ASSERT_TRUE(QDir(root.path()).mkdir(QString::fromLatin1(level)));
    ASSERT_EQ(::chmod(QFile::encodeName(root.path() + "/shared").constData(), 02770), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(root.path() + "/own").constData(), 0700), 0);

    const UmaskKept kept(077);
    const QString folder = root.path() + "/" + QString::fromLatin1(GetParam().folder);
    ASSERT_TRUE(platform::folders::makeDataPath(folder));
    EXPECT_EQ(modeOf(folder), GetParam().folder_mode);

    const QString lock = folder + "/twpdial.lock";
    const int fd = platform::folders::openDataFile(lock, O_CREAT | O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(modeOf(lock), GetParam().file);

    // A database with its log and index, as SQLite makes them.
    const QString db = folder + "/twp.mdb";
    platform::db::Database::create(
        db, {{QStringLiteral("tw_t"), {{QStringLiteral("tw_n"), platform::db::FieldType::Long}}}});
    {
        auto open = platform::db::Database::open(db);
        open->execute(QStringLiteral("INSERT INTO tw_t (tw_n) VALUES (1)"));
        for (const char* suffix : {"", "-wal", "-shm"})
            EXPECT_EQ(modeOf(db + QLatin1String(suffix)), GetParam().file) << suffix;
    }

    EXPECT_EQ(UmaskKept::now(), 077u);
    EXPECT_TRUE(QDir(folder).entryList({".twp-new*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Folders, FilesInFolders,
                         ::testing::Values(Case{"TheSharedFolder", "shared", 0660, 02770},
                                           Case{"ALevelMadeBelowIt", "shared/Corvane/5.0", 0660, 02770},
                                           Case{"AUsersOwnFolder", "own", 0600, 0700},
                                           Case{"ALevelMadeInTheUsersOwn", "own/Corvane/5.0", 0600, 0700}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
