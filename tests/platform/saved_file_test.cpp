// Files written for the user: the owner's alone from their first moment, whatever the umask and
// whatever mode a file they replace had (an export of carriers holds their passwords), and a write
// that does not complete leaves the file already there as it was.
#include "platform/folders/saved_file.h"

#include "tests/support/lib/fat_mount.h"
#include "tests/support/lib/small_mount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace folders = platform::folders;

class UmaskKept {
public:
    explicit UmaskKept(mode_t during) : m_before(::umask(during)) {}
    ~UmaskKept() { ::umask(m_before); }

private:
    mode_t m_before;
};

mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& bytes, mode_t mode)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

struct Case {
    const char* name;
    mode_t umask;
    mode_t before;  // the mode of a file already there, 0 for none
    std::function<bool(const QString& path, const QString& source)> write;
    QByteArray contents;
    mode_t after;
};

TEST(SavedFile, EveryWayOfWritingGivesTheFileItsModeAndLeavesNoTemporary)
{
    const auto whole = [](const QString& path, const QString&) { return folders::saveFile(path, "whole\r\n"); };
    const auto inParts = [](const QString& path, const QString&) {
        folders::SavedFile f(path);
        return f.open() && f.write("one,") && f.write("two\r\n") && f.commit();
    };
    const auto copyShared = [](const QString& path, const QString& source) {
        return folders::copyToFile(source, path, 0660);
    };
    const std::vector<Case> cases{
        {"a new file under the usual umask", 022, 0, whole, "whole\r\n", 0600},
        {"a new file under no umask at all", 0, 0, whole, "whole\r\n", 0600},
        {"over a file anyone could read", 022, 0644, whole, "whole\r\n", 0600},
        {"written in parts over a file anyone could write", 0, 0666, inParts, "one,two\r\n", 0600},
        {"a copy takes the mode asked, not its source's", 077, 0, copyShared, "source bytes", 0660},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("out.txt"), source = dir.filePath("source.mdb");
        put(source, "source bytes", 0644);
        if (c.before)
            put(path, "old", c.before);
        const UmaskKept kept(c.umask);
        ASSERT_TRUE(c.write(path, source));
        EXPECT_EQ(read(path), c.contents);
        EXPECT_EQ(modeOf(path), c.after);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"out.txt", "source.mdb"}));
    }
}

TEST(SavedFile, AWriteNotCommittedLeavesTheOldFileAndNoTemporary)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("report.txt");
    put(path, "old", 0600);
    for (const bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "dropped");
        {
            folders::SavedFile f(path);
            ASSERT_TRUE(f.open());
            ASSERT_TRUE(f.write("half"));
            if (cancelled)
                f.cancel();
        }
        EXPECT_EQ(read(path), "old");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"report.txt"});
    }
    QString why;
    EXPECT_FALSE(folders::saveFile(dir.filePath("missing/report.txt"), "x", &why));
    EXPECT_FALSE(why.isEmpty());
}

// A file system that keeps no mode for each file (a USB stick's FAT: chmod fails, ENOSYS through
// FUSE) still gets the file, with the mode the mount gives every file; a save that fails there
// after its temporary was made (a full stick) takes the temporary away and says why.
TEST(SavedFile, OnAFileSystemWithoutModesTheFileIsWrittenAndAFailureLeavesNoTemporary)
{
    const twtest::FatMount stick;
    TWTEST_NEED_FAT_MOUNT(stick);
    const QString path = stick.path() + "/out.txt";
    const auto onStick = [&] { return QDir(stick.path()).entryList(QDir::Files | QDir::Hidden); };
    QString why;
    EXPECT_TRUE(folders::saveFile(path, "whole\r\n", &why)) << why.toStdString();
    EXPECT_EQ(read(path), "whole\r\n");
    {
        folders::SavedFile f(path);
        EXPECT_TRUE(f.open() && f.write("one,") && f.write("two\r\n") && f.commit()) << f.errorString().toStdString();
    }
    EXPECT_EQ(read(path), "one,two\r\n");
    EXPECT_EQ(onStick(), QStringList{"out.txt"});

    EXPECT_FALSE(folders::saveFile(path, QByteArray(qsizetype(16) << 20, 'x'), &why));
    EXPECT_FALSE(why.isEmpty());  // fusefat answers a full stick with EPERM, not ENOSPC
    EXPECT_EQ(read(path), "one,two\r\n");
    EXPECT_EQ(onStick(), QStringList{"out.txt"});
}

// A nearly full disk takes part of a write and refuses the rest: the save fails with the system's
// reason for the call that failed, however the bytes came (a PDF writer hands the device many small
// pieces and looks at none of its answers), and later writes and the commit keep that reason.
TEST(SavedFile, ANearlyFullDiskIsRefusedWithTheSystemsReason)
{
    const QByteArray piece(4000, 'p');
    const int pieces = 200;  // 800,000 bytes onto 64 KiB
    const std::vector<std::pair<const char*, std::function<void(folders::SavedFile&)>>> ways{
        {"written whole", [&](folders::SavedFile& f) { f.write(piece.repeated(pieces)); }},
        {"through the device in small pieces",
         [&](folders::SavedFile& f) {
             for (int i = 0; i < pieces; ++i)
                 f.device().write(piece);
         }},
        {"through the device at once", [&](folders::SavedFile& f) { f.device().write(piece.repeated(pieces)); }},
    };
    for (const auto& [name, write] : ways) {
        SCOPED_TRACE(name);
        twtest::SmallMount stick;
        TWTEST_NEED_SMALL_MOUNT(stick);
        const QString path = stick.path() + "/history.pdf";
        put(path, "old", 0600);
        ASSERT_TRUE(stick.fill(64 * 1024));
        folders::SavedFile f(path);
        ASSERT_TRUE(f.open()) << f.errorString().toStdString();
        write(f);
        f.write("after the failure");
        EXPECT_FALSE(f.commit());
        EXPECT_EQ(f.errorString(), QString::fromLocal8Bit(std::strerror(ENOSPC)));
        EXPECT_EQ(read(path), "old");
        EXPECT_EQ(QDir(stick.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"history.pdf"});
    }
}

TEST(SavedFile, ThroughALinkTheFileItNamesIsWritten)
{
    QTemporaryDir dir;
    const QString real = dir.filePath("real.txt"), link = dir.filePath("link.txt");
    put(real, "old", 0644);
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(folders::saveFile(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(read(real), "new");
    EXPECT_EQ(modeOf(real), 0600u);
}

// A link in the file's place is followed only where the kernel would follow it for an open of the
// file (fs.protected_symlinks): in a folder every user may write and that keeps files to their
// owners (/tmp), another user's link, dangling or not, would choose where the user's file goes; it
// is refused, named, and nothing is written anywhere.
struct LinkCase {
    const char* name;
    mode_t folderMode;
    bool folderOthers;  // the folder belongs to another user
    bool linkOthers;  // the link was made by another user
    bool dangling;
    bool followed;
};

class LinkRule : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkRule, IsTheKernels)
{
    const LinkCase& c = GetParam();
    // Another user: one of the machine's, or the kernel's overflow user.
    const uid_t other = ::geteuid() == 1002 ? 1001 : 1002;
    if ((c.folderOthers || c.linkOthers) && ::geteuid() != 0)
        GTEST_SKIP() << "making a file of another user needs root";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString folder = dir.filePath("shared-tmp"), elsewhere = dir.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(QDir().mkdir(elsewhere));
    const QString target = elsewhere + "/carriers.txt", link = folder + "/export.txt";
    if (!c.dangling)
        put(target, "theirs", 0644);
    ASSERT_TRUE(QFile::link(target, link));
    if (c.linkOthers) {
        ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), other, gid_t(-1)), 0);
    }
    if (c.folderOthers) {
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), other, gid_t(-1)), 0);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);

    QString why;
    const bool saved = folders::saveFile(link, "password=secret\n", &why);
    EXPECT_EQ(saved, c.followed) << why.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    if (c.followed) {
        EXPECT_EQ(read(target), "password=secret\n");
        EXPECT_EQ(modeOf(target), 0600u);
    } else {
        EXPECT_EQ(why,
                  link + " is a symbolic link that another user made in " + folder
                      + ", a folder every user may write; it is not followed. Remove the link or choose "
                        "another name.");
        EXPECT_EQ(QFileInfo::exists(target), !c.dangling);
        if (!c.dangling) {
            EXPECT_EQ(read(target), "theirs");
        }
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
                  QStringList{"export.txt"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkRule,
    ::testing::Values(LinkCase{"OwnLinkInASharedTemporaryFolder", 01777, false, false, false, true},
                      LinkCase{"AnothersLinkInASharedTemporaryFolder", 01777, false, true, false, false},
                      LinkCase{"AnothersDanglingLinkInASharedTemporaryFolder", 01777, false, true, true, false},
                      LinkCase{"TheFolderOwnersLinkInItsSharedTemporaryFolder", 01777, true, true, false, true},
                      LinkCase{"AnothersLinkInAFolderWithoutTheStickyBit", 0777, false, true, false, true},
                      LinkCase{"AnothersLinkInAStickyFolderOnlyTheOwnerWrites", 01755, false, true, false, true}),
    [](const ::testing::TestParamInfo<LinkCase>& i) { return std::string(i.param.name); });

}  // namespace
