#pragma once
// A folder set up like a program folder: copies of our three programs and files of other kinds.
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class ProgramFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char* program : {"twp/twp", "twpdial/twpdial", "stampview/stampview"}) {
            const QString from = QStringLiteral(TW_BUILD_DIR "/") + program;
            ASSERT_TRUE(QFile::copy(from, path(from.section('/', -1)))) << program;
        }
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    void put(const QString& name, const QByteArray& bytes = "no version here")
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir dir;
};
