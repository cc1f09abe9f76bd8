// The error conditions SQLite's results map onto, and the SQL functions every connection has.
#include "db_fixture.h"

#include "platform/db/sqlite_error.h"
#include "platform/seams/clock.h"

#include <sqlite3.h>

using namespace platform::db;

namespace {

// Feeds result codes and messages to sqliteError by hand, with no database involved, and checks
// the condition and number that come out.
TEST(ErrorMapping, SqliteResultsBecomeConditionsWithTheirNumbers)
{
    struct Case {
        int rc;
        const char* message;
        Condition condition;
        int number;
    };
    // SQLITE_ERROR covers several conditions, so there the message has to decide: "no such table"
    // gives MissingTable, "no such column" MissingField, a syntax error Other. A failed CHECK is
    // told apart by the prefix of its constraint's name: "size:" means a field too small, "range:"
    // gives Other.
    const Case cases[] = {
        {SQLITE_BUSY, "database is locked", Condition::Locked, 3260},
        {SQLITE_BUSY_SNAPSHOT, "database is locked", Condition::Locked, 3260},
        {SQLITE_LOCKED, "database table is locked", Condition::Locked, 3260},
        {SQLITE_IOERR_READ, "disk I/O error", Condition::DiskIO, 3043},
        {SQLITE_FULL, "database or disk is full", Condition::DiskIO, 3043},
        {SQLITE_CANTOPEN, "unable to open database file", Condition::DiskIO, 3043},
        {SQLITE_NOTADB, "file is not a database", Condition::NotADatabase, 3343},
        {SQLITE_CORRUPT, "database disk image is malformed", Condition::NotADatabase, 3343},
        {SQLITE_ERROR, "no such table: main.tw_x", Condition::MissingTable, 3078},
        {SQLITE_ERROR, "no such column: tw_y", Condition::MissingField, 3265},
        {SQLITE_ERROR, "table tw_x has no column named tw_y", Condition::MissingField, 3265},
        {SQLITE_CONSTRAINT_CHECK, "CHECK constraint failed: size:tw_name", Condition::FieldTooSmall, 3163},
        {SQLITE_CONSTRAINT_CHECK, "CHECK constraint failed: range:tw_count", Condition::Other, 3001},
        {SQLITE_ERROR, "near \"FROM\": syntax error", Condition::Other, 3001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const DbError e = sqliteError(c.rc, QString::fromUtf8(c.message));
        EXPECT_EQ(e.condition(), c.condition);
        EXPECT_EQ(e.number(), c.number);
        // numberFor must agree with the number the error carries, so that the two ways to it
        // cannot drift apart.
        EXPECT_EQ(numberFor(c.condition), c.number);
    }
    EXPECT_EQ(numberFor(Condition::WrongPassword), 3031);
    EXPECT_TRUE(sqliteError(SQLITE_ERROR, "no such table: tw_x").description().contains("'tw_x'"));
}

class Functions : public twtest::DbTest {
protected:
    // The fixed clock goes in before the file is opened and the statements run, so that Now(),
    // Date() and Time() have known answers.
    void SetUp() override
    {
        platform::setClock(&clock);
        db = fresh();
    }
    // The clock is a member of this fixture, so its address must not stay installed once the test
    // is over.
    void TearDown() override { platform::setClock(nullptr); }
    platform::FakeClock clock{QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))};
    std::unique_ptr<Database> db;
};

TEST_F(Functions, TableOfCalls)
{
    const auto dt = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return QVariant(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
    };
    struct Case {
        const char* expr;
        QVariant expected;
    };
    // Some answers are easy to get wrong. Halves round to the even neighbour: CLng('2.5') +
    // CLng(3.5) is 2 + 4 = 6, not 7. DateDiff counts boundaries crossed, not time elapsed: two
    // minutes over midnight are 1 day. DateAdd by months stops at the month's last day, so January
    // 31 plus one gives February 29 in 2024. Val skips blanks and stops at the first character
    // that fits no number. True is -1, so the two IsNull results, -1 and 0, join as text to -10.
    // InStr ignores case unless its last argument is 0.
    const Case cases[] = {
        {"Chr(65) & Chr(39) & Chr(128)", QStringLiteral("A'\u20ac")},
        {"Asc('a')", 97},
        {"Asc(Chr(150))", 150},
        {"UCase('abc') & LCase('ÄB')", QStringLiteral("ABCäb")},
        {"Len('hello')", 5},
        {"Len(Null)", QVariant()},
        {"Left('hello', 2) & '|' & Right('hello', 3) & '|' & Mid('hello', 2, 3) & '|' & Mid('hello', 3)",
         QStringLiteral("he|llo|ell|llo")},
        {"'[' & Trim('  a  ') & '|' & LTrim('  a  ') & '|' & RTrim('  a  ') & ']'", QStringLiteral("[a|a  |  a]")},
        {"IIf(1 = 1, 'y', 'n') & IIf(Null, 'y', 'n') & IIf(True, 'y', 'n')", QStringLiteral("yny")},
        {"Nz(Null, 5)", 5},
        {"Nz(Null) & '|'", QStringLiteral("|")},
        {"Nz(3, 5)", 3},
        {"InStr('Hello', 'LL')", 3},
        {"InStr(4, 'hello hello', 'h')", 7},
        {"InStr(1, 'Hello', 'LL', 0)", 0},
        {"InStr('abc', 'z')", 0},
        {"InStr(Null, 'z')", QVariant()},
        {"Now()", dt(2024, 3, 5, 14, 7, 9)},
        {"Date()", dt(2024, 3, 5)},
        {"Time()", dt(1899, 12, 30, 14, 7, 9)},
        {"DateAdd('n', 90, #1/31/2024 23:00:00#)", dt(2024, 2, 1, 0, 30)},
        {"DateAdd('m', 1, #1/31/2024#)", dt(2024, 2, 29)},
        {"DateAdd('yyyy', -1, #2/29/2024#)", dt(2023, 2, 28)},
        {"DateAdd('ww', 2, #3/5/2024#)", dt(2024, 3, 19)},
        {"DateAdd('s', -10, #3/5/2024#)", dt(2024, 3, 4, 23, 59, 50)},
        {"DateAdd('h', 3, Now())", dt(2024, 3, 5, 17, 7, 9)},
        {"DateAdd('d', 1, Null)", QVariant()},
        {"DateDiff('d', #1/1/2024 23:59:00#, #1/2/2024 00:01:00#)", 1},
        {"DateDiff('h', #1/1/2024 23:59:00#, #1/2/2024 00:01:00#)", 1},
        {"DateDiff('n', #1/1/2024 23:59:00#, #1/2/2024 00:01:00#)", 2},
        {"DateDiff('s', #1/1/2024 23:59:00#, #1/2/2024 00:01:00#)", 120},
        {"DateDiff('m', #1/31/2024#, #2/1/2024#)", 1},
        {"DateDiff('yyyy', #12/31/2023#, #1/1/2024#)", 1},
        {"DateDiff('ww', #1/6/2024#, #1/7/2024#)", 1},
        {"DateDiff('d', #3/5/2024#, #3/1/2024#)", -4},
        {"CLng('2.5') + CLng(3.5)", 6},
        {"CInt(-7.5)", -8},
        {"CStr(12) & 'x'", QStringLiteral("12x")},
        {"Val(' 12 34abc')", 1234},
        {"Val('3.5e1x')", 35},
        {"Val('abc')", 0},
        {"Format(#3/5/2024 14:07:09#, 'yyyy-mm-dd hh:nn:ss')", QStringLiteral("2024-03-05 14:07:09")},
        {"Format(#3/5/2024 14:07:09#, 'm/d/yyyy h:mm AM/PM')", QStringLiteral("3/5/2024 2:07 PM")},
        {"Format(#3/5/2024#, 'dddd, mmmm d')", QStringLiteral("Tuesday, March 5")},
        {"Format(3.14159, '0.00')", QStringLiteral("3.14")},
        {"Format(5, '000')", QStringLiteral("005")},
        {"Format(1234567.5, 'Standard')", QStringLiteral("1,234,567.50")},
        {"IsNull(Null) & IsNull('')", QStringLiteral("-10")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        const QVariant got = db->scalar(QStringLiteral("SELECT ") + QString::fromUtf8(c.expr));
        // Tested first: in the last branch an invalid value converts to 0, so a call that gave 0
        // would pass for Null.
        if (!c.expected.isValid()) {
            EXPECT_FALSE(got.isValid()) << got.toString().toStdString();
        } else if (c.expected.typeId() == QMetaType::QDateTime) {
            EXPECT_EQ(got.toDateTime(), c.expected.toDateTime()) << got.toString().toStdString();
        } else if (c.expected.typeId() == QMetaType::QString) {
            EXPECT_EQ(got.toString(), c.expected.toString());
        } else {
            EXPECT_EQ(got.toLongLong(), c.expected.toLongLong()) << got.toString().toStdString();
        }
    }
}

// Each expression must raise an error rather than give Null or a clipped value: 40000 is above the
// 32767 of an Integer, 300 above the highest character code 255, and Mid counts positions from 1.
TEST_F(Functions, BadCallsFailTheStatement)
{
    for (const char* expr : {"CInt(40000)", "CLng('abc')", "Chr(300)", "Asc('')", "DateAdd('x', 1, Now())",
                             "CStr(Null)", "Mid('abc', 0)"}) {
        SCOPED_TRACE(expr);
        // conditionOf returns an empty optional when nothing is thrown, so a call that gives a
        // value fails the comparison.
        EXPECT_EQ(twtest::conditionOf([&] { db->scalar(QStringLiteral("SELECT ") + QString::fromUtf8(expr)); }),
                  Condition::Other);
    }
}

}  // namespace
