#include "twpdial/engine/engine_log.h"

#include "platform/text/ansi_text.h"
#include "common/log_file.h"
#include "tests/engine/engine_fixture.h"
#include "twpdial/engine/error_policy.h"
#include "tests/support/lib/env_guard.h"

#include <QDir>
#include <QFileInfo>

namespace {

using enginetest::EngineFixture;

class EngineLog : public EngineFixture {
protected:
    void logIt(const QString& type, const QString& target, const QString& message)
    {
        twpdial::frmRHSched::LogIt(type, target, QStringLiteral("general"), message);
    }
};

TEST_F(EngineLog, LevelsAndDestinations)
{
    struct Case {
        int level;
        const char* type;
        const char* target;
        bool toFile;
        bool toMonitor;
    };
    const Case cases[] = {
        {0, "detail", "monitor/disk", false, true},
        {1, "detail", "monitor/disk", true, true},
        {2, "detail", "monitor/disk", true, true},
        {0, "general", "monitor/disk", true, true},
        {0, "General", "monitor/disk", true, true},
        {0, "general", "monitor", false, true},
        {2, "detail", "monitor", false, true},
        {0, "general", "disk", true, false},
        {1, "detail", "disk", true, false},
        {0, "detail", "disk", false, false},
        {0, "general", "monitor/disk/message", true, true},
        {2, "detail", "MONITOR/Disk", true, true},
        {2, "general", "message", false, false},
        {2, "general", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << ' ' << c.type << ' ' << c.target);
        QFile::remove(logPath());
        monitor.lines.clear();
        twpdial::engineLog().clearLevel();
        twpdial::engineLog().setLevel(c.level);

        logIt(QLatin1String(c.type), QLatin1String(c.target), QStringLiteral("a|b\t"));

        const QStringList lines = logLines();
        if (c.toFile) {
            ASSERT_EQ(lines.size(), 1);
            EXPECT_EQ(lines[0], twpdial::logTimestamp(clock.now()) + QStringLiteral("  a<124>b<9>"));
        } else {
            EXPECT_FALSE(QFile::exists(logPath()));
        }
        EXPECT_EQ(monitor.lines, c.toMonitor ? QStringList{QStringLiteral("a<124>b<9>")} : QStringList{});
    }
}

TEST_F(EngineLog, LevelFlagsKeepTheirStateForUnknownLevels)
{
    struct Step {
        qint64 level;
        bool enabled;
        bool detail;
    };
    const Step steps[] = {{3, false, false}, {2, true, true},  {5, true, true},  {-1, true, true},
                          {1, true, false},  {7, true, false}, {0, false, false}};
    auto& log = twpdial::engineLog();
    for (const auto& s : steps) {
        log.setLevel(s.level);
        EXPECT_EQ(log.logEnabled(), s.enabled) << s.level;
        EXPECT_EQ(log.logDetail(), s.detail) << s.level;
    }
}

TEST_F(EngineLog, LinesAreAppendedOnePerCallWithCrLf)
{
    logIt(QStringLiteral("general"), QStringLiteral("disk"), QString());
    clock.advanceMs(2000);
    logIt(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("Sent:QUIT\r\n"));
    const QByteArray bytes = read(logPath());
    const QString first = twpdial::logTimestamp(QDateTime(QDate(2024, 12, 5), QTime(9, 0, 7)));
    const QString second = twpdial::logTimestamp(QDateTime(QDate(2024, 12, 5), QTime(9, 0, 9)));
    EXPECT_EQ(bytes, (first + QStringLiteral("  \r\n") + second + QStringLiteral("  Sent:QUIT<13><10>\r\n")).toUtf8());
    // The time carries the seconds (most regions' short form has none).
    EXPECT_TRUE(first.contains(QLatin1String("07"))) << first.toStdString();
    EXPECT_NE(first, second);
}

TEST_F(EngineLog, LineTimesFollowTheLocalClockAcrossDaylightSavingChanges)
{
    // Each step moves the clock on and writes a line; the line carries the local time it moved to.
    const struct {
        QDateTime start;
        qint64 stepMs;
        QTime shown;
    } rows[] = {
        // spring forward: 01:59:59 is followed by 03:00:00
        {QDateTime(QDate(2024, 3, 31), QTime(1, 59, 59)), 0, QTime(1, 59, 59)},
        {{}, 400, QTime(1, 59, 59)},
        {{}, 600, QTime(3, 0, 0)},
        // fall back: 02:59:59 summer time is followed by 02:00:00 winter time
        {QDateTime(QDate(2024, 10, 27), QTime(1, 59, 59)), 0, QTime(1, 59, 59)},
        {{}, 1000, QTime(2, 0, 0)},
        {{}, 3599 * 1000, QTime(2, 59, 59)},
        {{}, 1000, QTime(2, 0, 0)},
        {{}, 3600 * 1000, QTime(3, 0, 0)},
    };
    QStringList expected;
    {
        twtest::EnvGuard env;
        env.set("TZ", "Europe/Berlin");
        tzset();
        for (const auto& r : rows) {
            if (r.start.isValid())
                clock.set(r.start);
            clock.advanceMs(r.stepMs);
            logIt(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("x"));
            expected << twpdial::logTimestamp(QDateTime(clock.now().date(), r.shown)) + QStringLiteral("  x");
        }
    }
    tzset();
    const QStringList lines = QString::fromUtf8(read(logPath())).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(lines, expected);
}

// Descriptors of this process open on the file.
int openCount(const QString& file)
{
    int n = 0;
    const QString target = QFileInfo(file).canonicalFilePath();
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System))
        if (!target.isEmpty() && fd.symLinkTarget() == target)
            ++n;
    return n;
}

TEST_F(EngineLog, APassKeepsTheLogOpenWithoutLosingOtherWritersOrAPurge)
{
    const auto lines = [&] {
        QStringList out;
        for (const QString& l : logLines())
            out << messageOf(l);
        return out;
    };
    const auto line = [&](const char* text) {
        logIt(QStringLiteral("general"), QStringLiteral("disk"), QString::fromLatin1(text));
        // During a pass a line reaches the file at the latest before the next wait.
        platform::sleep_ms(0);
    };
    {
        const twpdial::EngineLog::PassHold hold(twpdial::engineLog());
        line("one");
        EXPECT_EQ(openCount(logPath()), 1);
        // Another program appending meanwhile: both go on at the end, whole.
        {
            QFile other(logPath());
            ASSERT_TRUE(other.open(QIODevice::Append));
            other.write("x  other\r\n");
        }
        line("two");
        EXPECT_EQ(lines(), QStringList({"one", "other", "two"}));
        // The main program's purge: the next line starts a new log.
        ASSERT_TRUE(QFile::remove(logPath()));
        line("three");
        EXPECT_EQ(lines(), QStringList({"three"}));
        EXPECT_EQ(openCount(logPath()), 1);
        // The daily archive moves the log away: the next line starts a new one.
        logCreated = clock.now().addDays(-1);
        twpdial::engineLog().trim(QStringLiteral("TWP.log"), true, 0);
        EXPECT_FALSE(QFile::exists(logPath()));
        line("four");
        EXPECT_EQ(lines(), QStringList({"four"}));
    }
    EXPECT_EQ(openCount(logPath()), 0);
    line("five");
    EXPECT_EQ(openCount(logPath()), 0);
    EXPECT_EQ(lines(), QStringList({"four", "five"}));
}

// During a pass the lines wait in memory and reach the file together, in order, before the next
// wait; a kill during that wait loses none of them. Outside a pass each line goes at once.
TEST_F(EngineLog, APassWritesItsLinesBeforeEachWait)
{
    const auto lines = [&] {
        QStringList out;
        for (const QString& l : logLines())
            out << messageOf(l);
        return out;
    };
    {
        const twpdial::EngineLog::PassHold hold(twpdial::engineLog());
        for (const char* text : {"first", "second", "third"})
            logIt(QStringLiteral("general"), QStringLiteral("disk"), QString::fromLatin1(text));
        EXPECT_EQ(lines(), QStringList());
        platform::sleep_ms(10);
        EXPECT_EQ(lines(), QStringList({"first", "second", "third"}));
        logIt(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("fourth"));
        // A wait over at once blocks nothing and writes nothing; one that would block writes first.
        EXPECT_TRUE(platform::waiter().waitUntil([] { return true; }, 10));
        EXPECT_EQ(lines().size(), 3);
        EXPECT_TRUE(platform::waiter().waitUntil([&] { return lines().size() == 4; }, 1000));
        logIt(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("at the end of the pass"));
    }
    EXPECT_EQ(lines().last(), QStringLiteral("at the end of the pass"));
    logIt(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("outside"));
    EXPECT_EQ(lines().last(), QStringLiteral("outside"));
}

TEST(LogText, EscapedForm)
{
    struct Case {
        QString in;
        const char* out;
    };
    const Case cases[] = {
        {QStringLiteral("plain text ~!{}"), "plain text ~!{}"},
        {QStringLiteral("\r\n"), "<13><10>"},
        {QStringLiteral("a|b\t"), "a<124>b<9>"},
        {QString(QChar(0)) + QChar(31) + QChar(127), "<0><31><127>"},
        {QStringLiteral("caf\u00e9"), "caf<233>"},
        // Above 127 by the code page's code; a character it has no code for by its code point.
        {QStringLiteral("\u20ac5"), "<128>5"},
        {QStringLiteral("\u201c\u0178\u00ff\u00a0"), "<147><159><255><160>"},
        {QStringLiteral("\u0081"), "<129>"},
        {QString::fromUcs4(U"\U0001F600") + QStringLiteral("\u03a9"), "<U+1F600><U+03A9>"},
        // A lone half of a surrogate pair has no code either; plain runs around escapes stay whole.
        {QString(QChar(0xD800)) + QStringLiteral("x") + QChar(0xDC00), "<U+D800>x<U+DC00>"},
        {QStringLiteral("line one\r\nline two|end"), "line one<13><10>line two<124>end"},
        {QStringLiteral("<STX>"), "<STX>"},
        {QString(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(twpdial::escapeLogText(c.in), QLatin1String(c.out)) << c.in.toStdString();
}

TEST_F(EngineLog, TraceLinesAreEscapedAgainByTheWriter)
{
    twpdial::engineLog().setLevel(2);
    // A trace as the modem dialogue makes it: its control characters named, the rest as it came.
    logIt(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("Sent:<STX>A|\u00e9<ETX>"));
    ASSERT_EQ(logLines().size(), 1);
    EXPECT_EQ(messageOf(logLines()[0]), QStringLiteral("Sent:<STX>A<124><233><ETX>"));
}

TEST_F(EngineLog, ModuleLogitWritesTheFileOnlyWithBarsAndCarriageReturnsBlanked)
{
    twpdial::mdlRHSched::logit(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                               QStringLiteral("one\r\nx|y"));
    twpdial::mdlRHSched::logit(QStringLiteral("detail"), QStringLiteral("disk"), QStringLiteral("general"),
                               QStringLiteral("not at level 0"));
    twpdial::mdlRHSched::logit(QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("general"),
                               QStringLiteral("monitor only"));
    EXPECT_EQ(read(logPath()), (twpdial::logTimestamp(clock.now()) + QStringLiteral("  one \nx y\r\n")).toUtf8());
    EXPECT_TRUE(monitor.lines.isEmpty());
}

TEST_F(EngineLog, TheFileIsWrittenInTheSingleByteCodePage)
{
    // The module's call writes the text as it is: its characters reach the file in the code page
    // the log viewer reads it in; one the code page has no code for goes by its code point, as
    // the escaped form writes it.
    twpdial::mdlRHSched::logit(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"),
                               QStringLiteral("Gr\u00fc\u00dfe \u20ac5 \u03a9"));
    const QByteArray bytes = read(logPath());
    EXPECT_TRUE(bytes.endsWith(QByteArray("  Gr\xfc\xdf"
                                          "e \x80"
                                          "5 <U+03A9>\r\n")))
        << bytes.toHex().toStdString();
    EXPECT_EQ(platform::from_ansi(bytes),
              twpdial::logTimestamp(clock.now()) + QStringLiteral("  Gr\u00fc\u00dfe \u20ac5 <U+03A9>\r\n"));
}

TEST(LogText, CodePageBothWays)
{
    // One byte per code point: a pair of surrogates is one character without a code, a lone
    // half is one as well.
    struct Case {
        QString text;
        QByteArray bytes;
        bool whole;
    };
    const Case cases[] = {
        {QStringLiteral("Ehlo example.org\r\n"), QByteArray("Ehlo example.org\r\n"), true},
        {QStringLiteral("\u20ac\u00ff\u0081"), QByteArray("\x80\xff\x81"), true},
        {QString::fromUcs4(U"a\U0001F600b"), QByteArray("a?b"), false},
        {QString(QChar(0xDC00)) + QChar(0xD800), QByteArray("??"), false},
        {QString(), QByteArray(), true},
    };
    for (const auto& c : cases) {
        bool whole = !c.whole;
        EXPECT_EQ(platform::to_ansi(c.text, &whole), c.bytes) << c.text.toStdString();
        EXPECT_EQ(whole, c.whole) << c.text.toStdString();
        if (c.whole) {
            EXPECT_EQ(platform::from_ansi(c.bytes), c.text);
        }
    }
}

TEST_F(EngineLog, MonitorFailuresAreRetriedOrSkippedByNumber)
{
    struct Flaky : twpdial::MonitorSink {
        int number = 0;
        int failures = 0;
        QStringList lines;
        void monitorLine(const QString& l) override
        {
            if (failures-- > 0)
                throw platform::TwError(number, QStringLiteral("busy"));
            lines << l;
        }
    } flaky;
    twpdial::engineLog().setMonitor(&flaky);

    flaky.number = 70;  // a file-class error: retried after a pause
    flaky.failures = 2;
    logIt(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("one"));
    EXPECT_EQ(flaky.lines, QStringList{QStringLiteral("one")});
    EXPECT_EQ(logLines().size(), 1);  // the line, no warning

    for (int skipped : {126, 10014, 10047}) {
        flaky.lines.clear();
        flaky.number = skipped;
        flaky.failures = 1;
        logIt(QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("two"));
        EXPECT_TRUE(flaky.lines.isEmpty()) << skipped;
    }
}

TEST(LogFile, FoundWithoutRegardToCase)
{
    struct Case {
        QStringList present;
        const char* found;
    };
    const Case cases[] = {
        {{}, "TWP.log"},
        {{QStringLiteral("TWP.log")}, "TWP.log"},
        {{QStringLiteral("twp.log")}, "twp.log"},
        {{QStringLiteral("Twp.LOG"), QStringLiteral("other.log")}, "Twp.LOG"},
        {{QStringLiteral("twp.log"), QStringLiteral("TWP.log")}, "TWP.log"},
        {{QStringLiteral("twp.log.bak"), QStringLiteral("xtwp.log")}, "TWP.log"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        for (const QString& name : c.present) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        for (const QString& folder : {dir.path(), dir.path() + QLatin1Char('/')})
            EXPECT_EQ(common::findLogFile(folder), dir.filePath(QLatin1String(c.found)))
                << c.present.join(',').toStdString();
    }
}

TEST_F(EngineLog, WritesIntoTheLogWhateverItsLetterCase)
{
    write(path(QStringLiteral("twp.log")), "old\r\n");
    logIt(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("new"));
    EXPECT_FALSE(QFile::exists(logPath()));
    EXPECT_TRUE(read(path(QStringLiteral("twp.log"))).startsWith("old\r\n"));
    EXPECT_TRUE(read(path(QStringLiteral("twp.log"))).endsWith("  new\r\n"));
}

// Another member of a shared folder may put a link in the log's place: no line is written through
// it (into a file of theirs, or one it makes), the engine goes on, and the monitor hears of it once.
TEST_F(EngineLog, ALinkInTheLogsPlaceIsRefusedOnce)
{
    for (const bool dangling : {true, false}) {
        SCOPED_TRACE(dangling ? "dangling" : "to another file");
        const QString target = path(dangling ? QStringLiteral("made-through-the-link") : QStringLiteral("theirs"));
        QFile::remove(target);
        if (!dangling)
            write(target, "their own\n");
        // A log written before: a link refused earlier is told of again.
        QFile::remove(logPath());
        logIt(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("before"));
        QFile::remove(logPath());
        ASSERT_TRUE(QFile::link(target, logPath()));
        monitor.lines.clear();
        for (int i = 0; i < 3; ++i)
            logIt(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("line"));
        twpdial::engineLog().trim(common::kLogFileName, false, 0);
        ASSERT_EQ(monitor.lines.size(), 1) << monitor.lines.join("\n").toStdString();
        EXPECT_TRUE(monitor.lines[0].startsWith("The log file " + logPath()
                                                + " cannot be opened: it is a symbolic link (to " + target + ")"))
            << monitor.lines[0].toStdString();
        EXPECT_EQ(QFileInfo::exists(target), !dangling);
        if (!dangling) {
            EXPECT_EQ(read(target), "their own\n");
        }
        EXPECT_TRUE(QFileInfo(logPath()).isSymLink());
    }
    // Once the link is gone, the log is written again.
    QFile::remove(logPath());
    logIt(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("back"));
    EXPECT_TRUE(read(logPath()).endsWith("  back\r\n"));
}

TEST(LogFile, ArchiveNames)
{
    EXPECT_EQ(common::archiveLogName(QDate(2024, 12, 5)), QStringLiteral("12-5-2024.log"));
    EXPECT_EQ(common::archiveLogName(QDate(2025, 1, 15)), QStringLiteral("1-15-2025.log"));
    EXPECT_EQ(common::archiveLogName(QDate(2025, 10, 1)), QStringLiteral("10-1-2025.log"));
}

TEST_F(EngineLog, ArchiveOnTheFirstTickOfANewDay)
{
    // Day one: the log begins, and the daily work of that day leaves it alone.
    logCreated = clock.now();
    logIt(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("day one"));
    twpdial::frmRHSched::trim_log(QStringLiteral("TWP.log"), true, 10);
    ASSERT_TRUE(QFile::exists(logPath()));

    // Just after midnight the log of yesterday becomes today's archive, replacing a file of
    // that name; the length limit plays no part.
    clock.set(QDateTime(QDate(2024, 12, 6), QTime(0, 0, 2)));
    write(path(QStringLiteral("12-6-2024.log")), "stale archive\r\n");
    twpdial::frmRHSched::trim_log(QStringLiteral("TWP.log"), true, 10);
    EXPECT_FALSE(QFile::exists(logPath()));
    EXPECT_TRUE(read(path(QStringLiteral("12-6-2024.log"))).endsWith("  day one\r\n"));
    EXPECT_FALSE(read(path(QStringLiteral("12-6-2024.log"))).contains("stale"));

    // The next line starts a new log.
    logIt(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("day two"));
    ASSERT_EQ(logLines().size(), 1);
    EXPECT_EQ(messageOf(logLines()[0]), QStringLiteral("day two"));
}

TEST_F(EngineLog, ArchiveLeavesTodaysLogAndAMissingLogAlone)
{
    twpdial::frmRHSched::trim_log(QStringLiteral("TWP.log"), true, 0);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    logCreated = QDateTime(QDate(2024, 12, 5), QTime(0, 0));  // midnight today counts as today
    write(logPath(), "today\r\n");
    twpdial::frmRHSched::trim_log(QStringLiteral("TWP.log"), true, 0);
    EXPECT_EQ(read(logPath()), QByteArray("today\r\n"));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("12-5-2024.log"))));
}

TEST_F(EngineLog, FailedArchiveMoveKeepsTheLog)
{
    logCreated = QDateTime(QDate(2024, 12, 4), QTime(23, 0));
    write(logPath(), "yesterday\r\n");
    // A folder of the archive's name (not empty) makes the rename fail.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("12-5-2024.log/inside"))));
    twpdial::frmRHSched::trim_log(QStringLiteral("TWP.log"), true, 0);
    EXPECT_EQ(read(logPath()), QByteArray("yesterday\r\n"));
    EXPECT_TRUE(logLines().filter(QStringLiteral("Warning")).isEmpty());

    // Lines go on into it.
    logIt(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("still here"));
    EXPECT_EQ(logLines().size(), 2);
}

TEST_F(EngineLog, TrimDropsWholeLinesFromTheFrontUntilTheLimit)
{
    // Ten lines of 100 bytes each (98 characters and CR LF), then a variant whose first line is
    // one byte longer.
    QByteArray ten;
    for (int i = 0; i < 10; ++i)
        ten += QByteArray::number(i) + QByteArray(97, 'x') + "\r\n";
    const QByteArray longer = "+" + ten;

    struct Case {
        QByteArray log;
        qint64 limit;
        qsizetype keptFrom;
    };
    const Case cases[] = {
        {ten, 1000, 0},  // at the limit: unchanged
        {ten, 5000, 0},  {longer, 1000, 101},  // one byte over: the first line goes
        {ten, 999, 100}, {ten, 901, 100},     {ten, 900, 100},
        {ten, 899, 200}, {ten, 150, 900},  // only the newest line fits
        {ten, 99, 1000},  // not even that: empty
        {ten, 0, 1000},  // no limit set: the log is emptied
        {ten, -5, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.log.size() << " bytes, limit " << c.limit);
        write(logPath(), c.log);
        twpdial::frmRHSched::trim_log(QStringLiteral("TWP.log"), false, c.limit);
        ASSERT_TRUE(QFile::exists(logPath()));
        EXPECT_EQ(read(logPath()), c.log.mid(c.keptFrom));
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("rhelog.tmp"))));
    }
}

TEST_F(EngineLog, TrimKeepsALineWithoutItsEndAndLeavesAMissingLogMissing)
{
    twpdial::frmRHSched::trim_log(QStringLiteral("TWP.log"), false, 0);
    EXPECT_FALSE(QFile::exists(logPath()));

    write(path(QStringLiteral("rhelog.tmp")), "left over from before");
    write(logPath(), "aaaa\r\nbbbb\r\ncc");
    twpdial::frmRHSched::trim_log(QStringLiteral("twp.LOG"), false, 8);
    EXPECT_EQ(read(logPath()), QByteArray("bbbb\r\ncc"));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("rhelog.tmp"))));
}

// The bytes this process has read through read calls so far.
qint64 bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// Another program may leave one line of hundreds of megabytes in the log: the trim reads only
// the part it keeps (and a block before it), never the lines it drops, which could not be held.
TEST_F(EngineLog, TrimReadsOnlyWhatItKeeps)
{
    const QByteArray tail = "kept 1\r\nkept 2\r\n";
    struct Case {
        const char* what;
        QByteArray log;
        qint64 limit;
        QByteArray kept;
    };
    const QByteArray huge(8 << 20, 'x');
    const Case cases[] = {
        {"one long line, then short ones", huge + "\r\n" + tail, tail.size(), tail},
        {"one long line without its end", huge, 100, {}},
        {"one long line ending past the limit", "first\r\n" + huge + "\r\n" + tail, tail.size() + 10, tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(logPath(), c.log);
        const qint64 before = bytesRead();
        ASSERT_GE(before, 0);
        twpdial::frmRHSched::trim_log(QStringLiteral("TWP.log"), false, c.limit);
        EXPECT_LT(bytesRead() - before, 1 << 20);
        EXPECT_EQ(read(logPath()), c.kept);
    }
}

TEST_F(EngineLog, CreationTimeOfARealFile)
{
    twpdial::engineLog().setCreationLookup({});
    EXPECT_EQ(twpdial::mdlRHSched::get_file_created(path(QStringLiteral("missing.log"))),
              QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    write(logPath(), "x\r\n");
    const QDateTime created = twpdial::mdlRHSched::get_file_created(logPath());
    EXPECT_GE(created, before);
    EXPECT_LE(created, QDateTime::currentDateTime().addSecs(2));
}

TEST_F(EngineLog, MailConversationBecomesOneDetailLinePerTextLine)
{
    struct Case {
        QString in;
        QStringList out;
    };
    const Case cases[] = {
        {QStringLiteral("a<CRLF>b"), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("a\r\nb"), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("a\nb"), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("  x  "), {QStringLiteral("  x  ")}},
        {QStringLiteral("<CRLF><CRLF>x"), {QStringLiteral("x")}},
        {QStringLiteral(" a \r\n b "), {QStringLiteral("a"), QStringLiteral(" b ")}},
        {QStringLiteral("a\r\n"), {QStringLiteral("a")}},
        {QStringLiteral("a\rb<CRLF>"), {QStringLiteral("a<13>b")}},
        {QString(), {}},
    };
    twpdial::engineLog().setLevel(1);
    for (const auto& c : cases) {
        monitor.lines.clear();
        QFile::remove(logPath());
        twpdial::frmRHSched::LogCKMail(c.in);
        EXPECT_EQ(monitor.lines, c.out) << c.in.toStdString();
        EXPECT_EQ(logLines().size(), c.out.size());
    }
    // Detail lines: at level 0 only the monitor has them.
    twpdial::engineLog().setLevel(0);
    QFile::remove(logPath());
    twpdial::frmRHSched::LogCKMail(QStringLiteral("a\nb"));
    EXPECT_FALSE(QFile::exists(logPath()));
}

}  // namespace
