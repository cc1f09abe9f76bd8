// What a killed process leaves: a user's file being saved (an export of carriers with their
// passwords), a data folder being made in a folder a group shares, and temporaries a clean-up must
// never take from a process that still holds them. Whatever file system, nothing stays for good.
#include "db_fixture.h"

#include "platform/folders/data_modes.h"
#include "platform/folders/saved_file.h"
#include "tests/support/lib/fat_mount.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

namespace folders = platform::folders;

// Runs the peer to its end or its death, on a file system that makes unnamed files or one that
// does not; whether it was killed, and what it printed.
bool peerKilled(const QStringList& args, bool unnamed, QString* said = nullptr)
{
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!unnamed)
        env.insert("TW_PEER_NO_UNNAMED_FILES", "1");
    peer.setProcessEnvironment(env);
    peer.start(QStringLiteral(TW_DB_PEER), args);
    EXPECT_TRUE(peer.waitForFinished(120000));
    if (said)
        *said = QString::fromLocal8Bit(peer.readAllStandardOutput()).trimmed();
    return peer.exitStatus() == QProcess::CrashExit;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

class Leftovers : public twtest::DbTest, public ::testing::WithParamInterface<bool> {
protected:
    // Whether the case's file system makes unnamed files (the peer does without them when not).
    bool unnamed() const { return GetParam(); }
    bool peerKilled(const QStringList& args, QString* said = nullptr) { return ::peerKilled(args, unnamed(), said); }
};

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A save killed before each of its steps that the disk sees (the flush, the rename into place):
// the user's file is the old one or the whole new one; a save killed while it writes leaves
// nothing where the file system has unnamed files, and otherwise only a temporary of the leftover
// form (a whole copy of the export, passwords and all), as does one killed just before its rename.
// The next save into the folder takes it away, whatever file it saves: one of the same name may
// never come.
TEST_P(Leftovers, ASaveKilledAtAnyStepLeavesNoTemporaryOrOneTheNextSaveIntoTheFolderTakesAway)
{
    const QString saved = path("carriers.txt"), other = path("recip.txt");
    const QRegularExpression leftover("^\\.carriers\\.txt\\.save-[0-9]+-[0-9]+\\.tmp$");
    int leftBehind = 0;
    for (int step = 1;; ++step) {
        SCOPED_TRACE(step);
        ASSERT_LT(step, 10);
        QFile::remove(saved);
        QFile::remove(other);
        ASSERT_TRUE(folders::saveFile(saved, "old"));
        QString said;
        const bool killed = peerKilled({"save-dying-at", QString::number(step), saved}, &said);
        QStringList left = entries(m_dir.path());
        left.removeOne("carriers.txt");
        if (killed && step == 1 && unnamed()) {
            EXPECT_EQ(left, QStringList()) << "a save killed while it wrote left a file";
        }
        for (const QString& name : left)
            EXPECT_TRUE(leftover.match(name).hasMatch()) << name.toStdString();
        leftBehind += int(left.size());
        const QByteArray now = contentOf(saved);
        EXPECT_TRUE(now == "old" || now.size() == 1000 * 32) << now.left(80).toStdString();

        ASSERT_TRUE(folders::saveFile(other, "next"));
        EXPECT_EQ(entries(m_dir.path()), (QStringList{"carriers.txt", "recip.txt"}));
        if (!killed) {
            EXPECT_EQ(said, "done");
            break;
        }
    }
    EXPECT_GT(leftBehind, 0) << "no kill left a temporary: nothing here was taken away";
}

// A data folder made in a folder a group shares is made under a temporary name first: one killed
// before it is put in place leaves an empty folder of the leftover form, which the next clean-up
// (the start's) takes away, as does the next making of the same folder.
TEST_P(Leftovers, AFolderKilledBeforeItsPlaceLeavesOneTheCleanUpTakesAway)
{
    const QString shared = path("shared"), made = shared + "/Corvane";
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 02770), 0);
    for (const bool byCleanUp : {true, false}) {
        SCOPED_TRACE(byCleanUp ? "the clean-up" : "the folder made again");
        EXPECT_TRUE(peerKilled({"folder-dying-at", "1", made}));
        const QStringList left = entries(shared);
        ASSERT_EQ(left.size(), 1) << left.join(", ").toStdString();
        EXPECT_TRUE(QRegularExpression("^\\.Corvane\\.folder-[0-9]+-[0-9]+\\.tmp$").match(left.front()).hasMatch())
            << left.front().toStdString();
        if (byCleanUp) {
            platform::db::Database::removeLeftovers(shared);
            EXPECT_EQ(entries(shared), QStringList());
        } else {
            EXPECT_TRUE(folders::makeDataFolder(made));
            EXPECT_EQ(entries(shared), QStringList{"Corvane"});
            ASSERT_TRUE(QDir().rmdir(made));
        }
    }
}

// A clean-up (a start's) running while another process makes and holds temporaries never takes
// the name of one it holds: where the file system has no unnamed files the name comes before the
// lock, and a temporary whose name a clean-up took meanwhile is made again under the next name.
// Once that process has ended, the clean-up takes them all.
TEST_P(Leftovers, AStartsCleanUpNeverTakesTheNameOfAHeldTemporary)
{
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!unnamed())
        env.insert("TW_PEER_NO_UNNAMED_FILES", "1");
    peer.setProcessEnvironment(env);
    peer.start(QStringLiteral(TW_DB_PEER), {"hold-temporaries", "3000", m_dir.path()});
    ASSERT_TRUE(peer.waitForStarted(30000));
    while (!peer.waitForFinished(0))
        platform::db::Database::removeLeftovers(m_dir.path());
    ASSERT_EQ(peer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(QString::fromLocal8Bit(peer.readAllStandardOutput()).trimmed(), "lost 0");
    platform::db::Database::removeLeftovers(m_dir.path());
    EXPECT_EQ(entries(m_dir.path()), QStringList());
}

INSTANTIATE_TEST_SUITE_P(FileSystems, Leftovers, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "WithUnnamedFiles" : "WithoutUnnamedFiles");
                         });

// On a USB stick's FAT (no unnamed files, one mode for every file, often one every user may read),
// a save killed while it writes leaves a whole hidden copy of the export; the next save onto the
// stick, of another file, takes it away.
TEST(SaveOnAStick, AKilledSavesCopyGoesWithTheNextSaveOfAnyFile)
{
    const twtest::FatMount stick;
    TWTEST_NEED_FAT_MOUNT(stick);
    const QString saved = stick.path() + "/carriers.txt";
    EXPECT_TRUE(peerKilled({"save-dying-at", "1", saved}, true));
    const QStringList left = entries(stick.path());
    ASSERT_EQ(left.size(), 1) << left.join(", ").toStdString();
    EXPECT_TRUE(QRegularExpression("^\\.carriers\\.txt\\.save-[0-9]+-[0-9]+\\.tmp$").match(left.front()).hasMatch())
        << left.front().toStdString();
    EXPECT_EQ(contentOf(stick.path() + "/" + left.front()).size(), 1000 * 32);

    QString why;
    ASSERT_TRUE(folders::saveFile(stick.path() + "/history.txt", "next", &why)) << why.toStdString();
    EXPECT_EQ(entries(stick.path()), QStringList{"history.txt"});
}

}  // namespace
