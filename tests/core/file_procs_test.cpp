#include "common/file_procs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

void write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(FileProcs, ExistenceTests)
{
    QTemporaryDir d;
    write(d.filePath("a.txt"), "x");
    EXPECT_TRUE(common::isfile(d.filePath("a.txt")));
    EXPECT_TRUE(common::isfile(d.path()));  // a folder counts as present
    EXPECT_FALSE(common::isfile(d.filePath("missing")));
    EXPECT_FALSE(common::isfile(QString()));
    EXPECT_TRUE(common::isdir(d.path()));
    EXPECT_FALSE(common::isdir(d.filePath("a.txt")));
}

TEST(FileProcs, MakedirDropsOneTrailingSeparatorAndRefusesAnExistingFolder)
{
    QTemporaryDir d;
    QString p = d.filePath("new/");
    EXPECT_TRUE(common::makedir(p));
    EXPECT_EQ(p, d.filePath("new"));
    EXPECT_TRUE(QDir(p).exists());
    QString again = p;
    EXPECT_FALSE(common::makedir(again));
    EXPECT_EQ(again, p);
}

TEST(FileProcs, CopyMoveAndKill)
{
    QTemporaryDir d;
    const QString src = d.filePath("src"), dst = d.filePath("dst");
    write(dst, "old");
    // A missing source with an existing target reports True and copies nothing.
    EXPECT_TRUE(common::cancopy(src, dst));
    EXPECT_EQ(read(dst), "old");
    write(src, "new");
    EXPECT_TRUE(common::cancopy(src, dst));
    EXPECT_EQ(read(dst), "new");
    write(src, "moved");
    EXPECT_TRUE(common::canmove(src, dst));  // replaces the target
    EXPECT_EQ(read(dst), "moved");
    EXPECT_FALSE(common::isfile(src));
    EXPECT_TRUE(common::cankill(dst));
    EXPECT_FALSE(common::cankill(dst));
    EXPECT_FALSE(common::cankill(d.path()));  // not a file
}

// A database copied into a data folder has that folder's mode, not its source's: the owner's
// alone in a folder of the user's own, the group's in a folder the group shares.
TEST(FileProcs, ACopyHasTheModeOfItsFolder)
{
    QTemporaryDir d;
    const QString own = d.filePath("own"), shared = d.filePath("shared");
    ASSERT_TRUE(QDir().mkpath(own));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 02770), 0);
    const QString src = d.filePath("twp.mdb");
    write(src, "database");
    ASSERT_EQ(::chmod(QFile::encodeName(src).constData(), 0644), 0);
    const mode_t before = ::umask(022);
    for (const auto& [folder, mode] : {std::pair{own, mode_t(0600)}, std::pair{shared, mode_t(0660)}}) {
        SCOPED_TRACE(folder.toStdString());
        const QString dst = folder + "/twp.mdb";
        EXPECT_TRUE(common::cancopy(src, dst));
        EXPECT_EQ(read(dst), "database");
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(dst).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
    ::umask(before);
}

}  // namespace
