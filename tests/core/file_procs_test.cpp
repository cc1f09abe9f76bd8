#include "common/file_procs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

}  // namespace
