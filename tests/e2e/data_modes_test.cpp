// What the programs create is closed to other users: the main program and its engine on a per-user
// data folder and on an all-users folder prepared for a group (set-group-id, no access for others).
#include "tests/support/lib/program_run.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Entry {
    QString path;
    mode_t mode = 0;
    gid_t gid = 0;
};

std::vector<Entry> entriesBelow(const QString& folder)
{
    std::vector<Entry> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
            out.push_back({path.mid(folder.size()), st.st_mode, st.st_gid});
    }
    return out;
}

class DataModes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::umask(022);  // what a desktop session usually has: the programs must not depend on it
        // The all-users folder as an administrator prepares it: group-owned, set-group-id, 2770.
        const QByteArray common = QFile::encodeName(folders.commonAppData());
        ASSERT_EQ(::chown(common.constData(), uid_t(-1), ::getegid()), 0);
        ASSERT_EQ(::chmod(common.constData(), 02770), 0);
        ASSERT_TRUE(twp.installEngine());
    }
    void TearDown() override
    {
        twp.stop();
        twp.killEngines();
    }
    QString globalFolder() const { return folders.commonAppData() + "/Corvane/Tidewell Pro/5.0/"; }

    twtest::TempFolders folders;
    twtest::ProgramRun twp{folders};
};

TEST_F(DataModes, NoWorldAccessOwnerOnlyPerUserGroupInAPreparedSharedFolder)
{
    twp.start("twp");
    ASSERT_TRUE(twtest::waitFor(
        [&] {
            QFile log(globalFolder() + "TWP.log");
            return (log.open(QIODevice::ReadOnly) && log.readAll().contains("Delivery Engine Started"))
                || twp.process().state() == QProcess::NotRunning;
        },
        30000));
    ASSERT_EQ(twp.process().state(), QProcess::Running);
    EXPECT_TRUE(twp.prompts().isEmpty()) << twp.prompts().join("\n").toStdString();

    struct stat common {};
    ASSERT_EQ(::stat(QFile::encodeName(folders.commonAppData()).constData(), &common), 0);
    struct Case {
        QString folder;
        mode_t folderMode, fileMode;
        QStringList expected;
    };
    const Case cases[] = {
        {folders.userAppData(), 0700, 0600, {"/Corvane/Tidewell Pro/5.0/twp.mdb"}},
        {folders.commonAppData(),
         02770,
         0660,
         {"/Corvane/Tidewell Pro/5.0/twp.mdb", "/Corvane/Tidewell Pro/5.0/twp.mdb-wal",
          "/Corvane/Tidewell Pro/5.0/twp.mdb-shm", "/Corvane/Tidewell Pro/5.0/TWP.log"}},
        // The registry folder of the tests is an ordinary folder: owner only.
        {folders.registry(), 0700, 0600, {"/machine.reg"}},
    };
    for (const Case& c : cases) {
        QStringList seen;
        for (const Entry& e : entriesBelow(c.folder)) {
            seen << e.path;
            EXPECT_EQ(e.mode & 07777, S_ISDIR(e.mode) ? c.folderMode : c.fileMode)
                << e.path.toStdString() << " in " << c.folder.toStdString() << ": " << std::oct << (e.mode & 07777);
            if (c.folderMode & S_ISGID) {
                EXPECT_EQ(e.gid, common.st_gid) << e.path.toStdString();
            }
        }
        for (const QString& path : c.expected)
            EXPECT_TRUE(seen.contains(path)) << path.toStdString() << "\n" << seen.join("\n").toStdString();
    }
}

}  // namespace
