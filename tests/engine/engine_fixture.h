#pragma once
// A fresh global database folder for the engine's log, a fake clock and fast waits, halts that
// throw, and a monitor that records its lines.
#include "platform/text/ansi_text.h"
#include "platform/seams/clock.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/wait.h"
#include "twpdial/engine/engine_log.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace enginetest {

struct RecordingMonitor : twpdial::MonitorSink {
    void monitorLine(const QString& line) override { lines << line; }
    QStringList lines;
};

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        platform::setClock(&clock);
        platform::setWaiter(&waiter);
        platform::setEndProgramThrows(true);
        auto& log = twpdial::engineLog();
        log.setFolder(dir.path() + QLatin1Char('/'));
        log.setMonitor(&monitor);
        log.clearLevel();
        log.setCreationLookup([this](const QString&) { return logCreated; });
    }
    void TearDown() override
    {
        auto& log = twpdial::engineLog();
        log.setCreationLookup({});
        log.setMonitor(nullptr);
        log.setFolder({});
        log.clearLevel();
        platform::setEndProgramThrows(false);
        platform::setWaiter(nullptr);
        platform::setClock(nullptr);
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    QString logPath() const { return path(QStringLiteral("TWP.log")); }

    QByteArray read(const QString& file) const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void write(const QString& file, const QByteArray& bytes) const
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The log's lines (CR LF separated), without the empty text after the last one.
    QStringList logLines() const
    {
        QStringList lines = platform::from_ansi(read(logPath())).split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // The message part of a line: what follows the date, the time and the two blanks.
    static QString messageOf(const QString& line)
    {
        const int at = line.indexOf(QStringLiteral("  "));
        return at < 0 ? QString() : line.mid(at + 2);
    }

    QTemporaryDir dir;
    platform::FakeClock clock{QDateTime(QDate(2024, 12, 5), QTime(9, 0, 7))};
    platform::FastWaiter waiter{clock, 1000};
    RecordingMonitor monitor;
    QDateTime logCreated;
};

}  // namespace enginetest
