// The text forms of the reports and the records of a report text file, byte for byte.
#include "twp/reports/report_file.h"
#include "twp/reports/report_text.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace reports;

namespace {

// Makes a locale the default for one scope. The destructor goes back to the C locale, not to
// whatever was set before, so guards don't nest: after an inner one ends, the rest of the outer
// scope runs under C.
struct LocaleGuard {
    explicit LocaleGuard(const QLocale& l) { QLocale::setDefault(l); }
    ~LocaleGuard() { QLocale::setDefault(QLocale::c()); }
};

// A file that can't be opened reads as "<missing>", so a failed comparison tells it apart from an
// empty file.
QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace

TEST(ReportText, SignedTextHasItsBlankPointAndFifteenDigits)
{
    const LocaleGuard german(QLocale(QLocale::German, QLocale::Germany));  // the point stays a point
    // Zero and positive numbers keep a blank where the minus would stand, and negative zero counts
    // as zero. The zero before the point is dropped. 100/3 shows two digits before the point and
    // thirteen after, fifteen in all.
    const std::pair<double, const char*> cases[] = {
        {5, " 5"},    {0, " 0"},       {-0.0, " 0"},    {0.5, " .5"}, {-0.5, "-.5"}, {100.0 / 3, " 33.3333333333333"},
        {-61, "-61"}, {1530, " 1530"}, {2.25, " 2.25"},
    };
    for (const auto& [v, text] : cases)
        EXPECT_EQ(signed_text(v), QString::fromLatin1(text)) << v;
}

TEST(ReportText, FixedTextFollowsTheRegionalSeparator)
{
    {
        const LocaleGuard us(QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_EQ(fixed_text(31.0 / 15), "2.07");
        EXPECT_EQ(fixed_text(0.5), "0.50");
        EXPECT_EQ(fixed_text(12345.678), "12345.68");  // no grouping
        // Rounds to zero at two decimals, and the minus must go with it: "0.00", not "-0.00".
        EXPECT_EQ(fixed_text(-0.001), "0.00");
    }
    const LocaleGuard german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(fixed_text(31.0 / 15), "2,07");
}

TEST(ReportText, RepeatSplitAndDateTexts)
{
    // The count is in minutes: 1530 = 1440 (one day) + 60 (one hour) + 30.
    const RepeatSplit r = split_repeat(1530);
    EXPECT_EQ(r.days, 1);
    EXPECT_EQ(r.hours, 1);
    EXPECT_EQ(r.minutes, 30);
    const RepeatSplit z = split_repeat(1500);
    EXPECT_EQ(z.days, 1);
    EXPECT_EQ(z.hours, 1);
    EXPECT_EQ(z.minutes, 0);

    const LocaleGuard us(QLocale(QLocale::English, QLocale::UnitedStates));
    // The date part is taken from Qt's own short format, so the test doesn't depend on how many
    // year digits that format shows.
    const QString date = QLocale().toString(QDate(2003, 12, 25), QLocale::ShortFormat);
    EXPECT_EQ(date_text(QDateTime(QDate(2003, 12, 25), QTime(10, 15))), date + " 10:15:00 AM");
    // A time of exactly midnight is left out. 1899-12-30, day zero of OLE Automation dates, marks
    // a value that is only a time, so there the date is left out.
    EXPECT_EQ(date_text(QDateTime(QDate(2003, 12, 25), QTime(0, 0))), date);
    EXPECT_EQ(date_text(QDateTime(QDate(1899, 12, 30), QTime(14, 5, 30))), "2:05:30 PM");
    EXPECT_EQ(date_text(QVariant()), "");
}

TEST(ReportFileRecords, EncodesEachKindAsTheReadersExpect)
{
    const QDateTime t(QDate(2003, 12, 25), QTime(9, 5, 3));
    // Quotes inside a text are written as they are, not doubled. A null QString is still a text
    // and gives an empty pair of quotes; only Null gives #NULL#.
    const std::pair<Record, const char*> cases[] = {
        {{QString("a, \"quoted\" text")}, "\"a, \"quoted\" text\""},
        {{QString()}, "\"\""},
        {{qint64(-42), qint64(7)}, "-42,7"},
        {{true, false}, "#TRUE#,#FALSE#"},
        {{t}, "#2003-12-25 09:05:03#"},
        {{QDateTime(QDate(2003, 12, 25), QTime(0, 0))}, "#2003-12-25#"},
        {{QDateTime(QDate(1899, 12, 30), QTime(13, 0, 1))}, "#13:00:01#"},
        {{Null{}, QString("x")}, "#NULL#,\"x\""},
    };
    for (const auto& [record, line] : cases)
        EXPECT_EQ(encode_record(record), QString::fromLatin1(line));
    // A null QVariant has to become Null rather than an empty text, and a bool has to stay a bool,
    // or it would be written as a number instead of #TRUE#.
    EXPECT_TRUE(std::holds_alternative<Null>(field_value(QVariant())));
    EXPECT_TRUE(std::holds_alternative<bool>(field_value(QVariant(true))));
}

TEST(ReportFileRecords, WritesWindows1252WithCrLfAndQuestionMarksForTheRest)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/report.txt";
    ReportFile file(path);
    file.write({QString::fromUtf8("Caf\u00e9 \u20ac5"), qint64(3)});
    file.blank();
    file.write({QString::fromUtf8("\u03a9mega")});
    file.commit();
    // The literal is split after \x80 because a hex escape takes in every hex digit that follows,
    // and the 5 would become part of it. The blank record is a line holding an empty text, not an
    // empty line.
    EXPECT_EQ(read(path),
              QByteArray("\"Caf\xe9 \x80"
                         "5\",3\r\n\"\"\r\n\"?mega\"\r\n"));
}

// A report is the user's alone, also where it replaces a file anyone could read.
TEST(ReportFileRecords, TheFileIsTheUsersAlone)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/report.txt";
    // The order matters: the first round leaves the file behind that the second opens up to others
    // and then replaces.
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "over a file anyone could read" : "a new file");
        if (existed) {
            ASSERT_TRUE(QFile::setPermissions(path,
                                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                  | QFileDevice::ReadOther));
        }
        // Under this umask a file created the usual way would get 0644, so 0600 can't come from
        // the umask. The mask belongs to the whole process and is put back before the checks.
        const mode_t before = ::umask(022);
        ReportFile file(path);
        file.write({QStringLiteral("line")});
        file.commit();
        ::umask(before);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
}

TEST(ReportFileRecords, AnUnwritablePathNamesTheReasonAndKeepsTheFileThere)
{
    QTemporaryDir dir;
    try {
        // The error is expected from the constructor, before any record is written.
        ReportFile f(dir.path() + "/missing/report.txt");
        FAIL() << "a missing folder was accepted";
    } catch (const ReportFileError& e) {
        EXPECT_EQ(e.path, dir.path() + "/missing/report.txt");
        EXPECT_EQ(e.reason, "The folder does not exist.");
    }
    const QString ro = dir.path() + "/old.txt";
    {
        QFile f(ro);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    QFile::setPermissions(ro, QFileDevice::ReadOwner);
    // A user such as root can write despite the permission bits, so the refusal can't be tested
    // there.
    if (QFileInfo(ro).isWritable())
        GTEST_SKIP() << "running with the power to write any file";
    // The folder itself is writable, so renaming a new file over this one would work; the refusal
    // has to come from the old file's own permissions.
    EXPECT_THROW(ReportFile{ro}, ReportFileError);
    EXPECT_EQ(read(ro), "old");
}

TEST(ReportFileRecords, ARunThatFailsLeavesTheOldFileAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/report.txt";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("previous report");
    }
    {
        // The inner block destroys the ReportFile before the path is read, so the check also
        // covers what its destructor does with uncommitted records.
        ReportFile file(path);
        file.write({QString("half")});
        // No commit: the run ended before the report was complete.
    }
    EXPECT_EQ(read(path), "previous report");
}
