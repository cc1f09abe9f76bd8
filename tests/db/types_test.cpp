// Field types as the layouts give them: sizes, Booleans, numbers, dates, case and auto numbers.
#include "db_fixture.h"
#include "platform/seams/clock.h"

using namespace platform::db;
using twtest::conditionOf;

namespace {

// Exercises the database layer through SQL and checks what comes back: the condition raised on a
// refused write, the value read, or the text as stored. The fixture takes a database from fresh()
// before each test, so row counts and auto numbers start over and the tests don't depend on one
// another. Within a test the statements build on each other: later counts rely on which earlier
// inserts were refused and which went through. The one test outside the fixture compares the
// storage date conversions with Qt's own format parsing and needs no database.
class Types : public twtest::DbTest {
protected:
    void SetUp() override { db = fresh(); }
    std::unique_ptr<Database> db;
};

TEST_F(Types, TextLongerThanItsFieldIsRefusedAndNamesTheField)
{
    db->execute("INSERT INTO tw_sample (tw_name) VALUES (?)", {QStringLiteral("0123456789")});
    // Caught by hand rather than through conditionOf, because the number and the description are
    // checked as well as the condition.
    try {
        db->execute("INSERT INTO tw_sample (tw_name) VALUES (?)", {QStringLiteral("01234567890")});
        FAIL() << "an 11-character text went into a Text(10) field";
    } catch (const DbError& e) {
        EXPECT_EQ(e.condition(), Condition::FieldTooSmall);
        EXPECT_EQ(e.number(), 3163);
        EXPECT_TRUE(e.description().contains("tw_name")) << e.description().toStdString();
    }
    // The stored row already fills the field with ten characters, so appending one makes eleven: a
    // computed value is measured just as a bound one is.
    EXPECT_EQ(conditionOf([&] { db->execute("UPDATE tw_sample SET tw_name = tw_name & 'x'"); }),
              Condition::FieldTooSmall);
    // Characters count, not bytes.
    db->execute("INSERT INTO tw_sample (tw_name) VALUES (?)", {QStringLiteral("ääääääääää")});
    // The ten digits and the ten umlauts, which take 20 bytes in UTF-8. The refused insert left no
    // row behind.
    EXPECT_EQ(db->scalar("SELECT count(*) FROM tw_sample").toInt(), 2);
}

TEST_F(Types, EmptyTextStaysEmptyAndLeftOutFieldsAreNull)
{
    db->execute("INSERT INTO tw_sample (tw_name, tw_note) VALUES ('', ?)", {QString()});
    Recordset rs = db->query("SELECT * FROM tw_sample");
    EXPECT_FALSE(rs.isNull("tw_name"));
    EXPECT_EQ(rs.text("tw_name"), "");
    // A null QString bound as a parameter arrives as empty text, not as Null.
    EXPECT_FALSE(rs.isNull("tw_note"));
    for (const char* f : {"tw_small", "tw_count", "tw_big", "tw_ratio", "tw_when"})
        EXPECT_TRUE(rs.isNull(f)) << f;
}

TEST_F(Types, BooleansStoreMinusOneAndNeverReadNull)
{
    db->execute("INSERT INTO tw_sample (tw_name) VALUES ('none')");
    db->execute("INSERT INTO tw_sample (tw_name, tw_flag) VALUES ('yes', ?)", {true});
    db->execute("INSERT INTO tw_sample (tw_name, tw_flag) VALUES ('lit', True)");
    db->execute("INSERT INTO tw_sample (tw_name, tw_flag) VALUES ('null', ?)", {QVariant()});
    // The bound true and the literal True are both stored as -1, so 'yes' and 'lit' match.
    EXPECT_EQ(db->scalar("SELECT count(*) FROM tw_sample WHERE tw_flag = -1").toInt(), 2);
    // Matches 'none' and 'null'. A stored Null would not compare equal to False, so this shows
    // that both the left-out flag and the bound Null became False on the way in.
    EXPECT_EQ(db->scalar("SELECT count(*) FROM tw_sample WHERE tw_flag = False").toInt(), 2);
    db->execute("UPDATE tw_sample SET tw_flag = Null WHERE tw_name = 'yes'");
    Recordset rs = db->query("SELECT tw_name, tw_flag FROM tw_sample ORDER BY tw_id");
    // In the order of insertion: none, yes, lit, null. 'yes' is false by now because the update
    // just set it to Null.
    const std::vector<bool> expected = {false, false, true, false};
    for (bool e : expected) {
        EXPECT_EQ(rs.value("tw_flag").typeId(), QMetaType::Bool);
        EXPECT_EQ(rs.flag("tw_flag"), e) << rs.text("tw_name").toStdString();
        rs.moveNext();
    }
}

TEST_F(Types, NumbersOutsideTheirFieldsRangeAreRefused)
{
    struct Case {
        const char* field;
        qint64 ok;
        qint64 bad;
    };
    // The good value goes in first with the same statement, so the refusal that follows can only
    // come from the number. For tw_small the limits are 0 and 255, with 256 and -1 just outside
    // them.
    for (const Case& c : {Case{"tw_small", 255, 256}, Case{"tw_small", 0, -1}, Case{"tw_count", -32768, 40000},
                          Case{"tw_big", 2147483647LL, 2147483648LL}}) {
        SCOPED_TRACE(c.field);
        const QString sql = QStringLiteral("INSERT INTO tw_sample (%1) VALUES (?)").arg(QLatin1String(c.field));
        EXPECT_EQ(db->execute(sql, {c.ok}), 1);
        EXPECT_EQ(conditionOf([&] { db->execute(sql, {c.bad}); }), Condition::Other);
    }
    db->execute("INSERT INTO tw_sample (tw_ratio) VALUES (?)", {0.25});
    // The four accepted inserts above left tw_ratio Null, so the filter is needed to reach the row
    // holding 0.25.
    EXPECT_DOUBLE_EQ(db->scalar("SELECT tw_ratio FROM tw_sample WHERE tw_ratio IS NOT NULL").toDouble(), 0.25);
}

TEST_F(Types, DatesRoundTripAsStoredTextAndCompareWithLiterals)
{
    const QDateTime when(QDate(2024, 3, 5), QTime(9, 7, 5));
    db->execute("INSERT INTO tw_sample (tw_name, tw_when) VALUES ('dt', ?)", {when});
    // A time alone is stored on the day 1899-12-30, and a date alone, in the next insert, at
    // midnight.
    db->execute("INSERT INTO tw_sample (tw_name, tw_when) VALUES ('t', ?)", {QTime(8, 30)});
    db->execute("INSERT INTO tw_sample (tw_name, tw_when) VALUES ('d', ?)", {QDate(2024, 12, 31)});
    // The parameter is named 0 and declared datetime, which has the bound text read as a date,
    // month first: 3/6/2024 1:02:03 PM is 6 March, 13:02:03.
    db->execute("PARAMETERS 0 datetime; INSERT INTO tw_sample (tw_name, tw_when) VALUES ('txt', [0])",
                {QStringLiteral("3/6/2024 1:02:03 PM")});
    // Joining with '' turns the field into text, so the comparison sees the stored shape and not a
    // converted date.
    EXPECT_EQ(db->scalar("SELECT tw_when || '' FROM tw_sample WHERE tw_name = 'dt'").toString(), "2024-03-05 09:07:05");
    EXPECT_EQ(db->scalar("SELECT tw_when || '' FROM tw_sample WHERE tw_name = 't'").toString(), "1899-12-30 08:30:00");
    EXPECT_EQ(db->scalar("SELECT tw_when || '' FROM tw_sample WHERE tw_name = 'd'").toString(), "2024-12-31 00:00:00");
    EXPECT_EQ(db->scalar("SELECT tw_when FROM tw_sample WHERE tw_name = 'txt'").toDateTime(),
              QDateTime(QDate(2024, 3, 6), QTime(13, 2, 3)));

    Recordset rs = db->query("SELECT tw_when FROM tw_sample WHERE tw_name = 'dt'");
    EXPECT_EQ(rs.date("tw_when"), when);
    // The upper bound is one second after 'dt', and the lower one shuts out 't' in 1899. 'txt' and
    // 'd' are later, which leaves one row.
    EXPECT_EQ(db->scalar("SELECT count(*) FROM tw_sample WHERE tw_when < #3/5/2024 9:07:06# AND tw_when > #1/1/2000#")
                  .toInt(),
              1);
    // 'dt' itself, by equality, and 't'. The bound date has to compare equal to the stored text to
    // the second.
    EXPECT_EQ(db->scalar("SELECT count(*) FROM tw_sample WHERE tw_when <= ?", {when}).toInt(), 2);
    EXPECT_EQ(db->scalar("SELECT Max(tw_when) FROM tw_sample").toDateTime(),
              QDateTime(QDate(2024, 12, 31), QTime(0, 0)));
}

TEST(DateTexts, ReadAndWrittenAsTheirFormatsDo)
{
    // The stored shape is taken apart and built by hand; every text must read as the formats
    // read it, the odd ones (a day the month lacks, a time past the day, a letter among the
    // digits, another separator) included.
    const auto byFormats = [](const QString& s) -> QDateTime {
        const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid())
            return {};
        // A date without a time counts as midnight.
        if (s.size() == 10)
            return platform::local_wall_time(d, QTime(0, 0));
        // 19 is ten for the date, one for the separator and eight for the time. Longer texts pass
        // and the rest is ignored, so "2024-01-01 10:00:00.250" reads as 10:00:00, while
        // "2024-01-01 10:00" is too short.
        if (s.size() < 19 || (s[10] != u' ' && s[10] != u'T'))
            return {};
        const QTime t = QTime::fromString(s.mid(11, 8), QStringLiteral("HH:mm:ss"));
        return t.isValid() ? platform::local_wall_time(d, t) : QDateTime();
    };
    const char* const texts[] = {
        "2024-03-05 09:07:05",
        "1899-12-30 08:30:00",
        "2024-12-31 23:59:59",
        "2024-02-29 00:00:00",
        "2023-02-29 10:00:00",
        "2024-04-31 10:00:00",
        "2024-13-01 10:00:00",
        "2024-00-10 10:00:00",
        "2024-01-00 10:00:00",
        "2024-01-01 24:00:00",
        "2024-01-01 23:60:00",
        "2024-01-01 23:59:60",
        "0000-01-01 10:00:00",
        "9999-12-31 23:59:59",
        "2024-01-01T10:00:00",
        "2024-01-01 10:00:00.250",
        "2024-01-01x10:00:00",
        "2024-01-01 10:00",
        "2024-01-01",
        "2024-1-01 10:00:00",
        "2024-01-01 1a:00:00",
        "20a4-01-01 10:00:00",
        "2024/01/01 10:00:00",
        "2024-01-01 10-00-00",
        "",
        " 2024-01-01 10:00:00",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const QString s = QString::fromLatin1(text);
        const QDateTime read = dateFromStorage(s);
        EXPECT_EQ(read, byFormats(s));
        EXPECT_EQ(read.isValid(), byFormats(s).isValid());
    }
    const QDateTime written[] = {
        QDateTime(QDate(2024, 3, 5), QTime(9, 7, 5)),           QDateTime(QDate(1899, 12, 30), QTime(8, 30)),
        QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999)), QDateTime(QDate(999, 1, 2), QTime(3, 4, 5)),
        QDateTime(QDate(12345, 6, 7), QTime(1, 2, 3)),          QDateTime(QDate(-44, 3, 15), QTime(12, 0)),
    };
    // The dates include years of fewer and of more than four digits and one before year 1, where
    // padding and sign matter. The 999 milliseconds are cut off, not rounded up: 23:59:59 stays on
    // the same day.
    for (const QDateTime& dt : written) {
        SCOPED_TRACE(dt.toString().toStdString());
        EXPECT_EQ(dateToStorage(dt),
                  dt.date().toString(QStringLiteral("yyyy-MM-dd")) + u' '
                      + dt.time().toString(QStringLiteral("HH:mm:ss")));
    }
    EXPECT_EQ(dateToStorage(QDateTime()), QString());
}

TEST_F(Types, TextComparesWithoutCaseAndFieldNamesMatchAnyCase)
{
    for (const char* n : {"Alpha", "beta", "GAMMA"})
        db->execute("INSERT INTO tw_sample (tw_name) VALUES (?)", {QString::fromUtf8(n)});
    EXPECT_EQ(db->scalar("SELECT count(*) FROM tw_sample WHERE tw_name = 'ALPHA'").toInt(), 1);
    EXPECT_EQ(db->scalar("SELECT count(*) FROM tw_sample WHERE tw_name IN ('gamma', 'BETA')").toInt(), 2);
    EXPECT_EQ(db->scalar("SELECT count(*) FROM tw_sample WHERE tw_name LIKE 'a*'").toInt(), 1);
    // All three names end in an a of either case, so the bound pattern keeps both the * wildcard
    // and the caseless match.
    EXPECT_EQ(db->scalar("SELECT count(*) FROM tw_sample WHERE tw_name LIKE ?", {QStringLiteral("*A")}).toInt(), 3);
    EXPECT_EQ(
        db->scalar("PARAMETERS p text; SELECT count(*) FROM tw_sample WHERE tw_name LIKE p", {QStringLiteral("?ET?")})
            .toInt(),
        1);
    // A % in a bound pattern is an ordinary character, as it is in the desktop engine.
    EXPECT_EQ(db->scalar("SELECT count(*) FROM tw_sample WHERE tw_name LIKE ?", {QStringLiteral("%")}).toInt(), 0);
    // Sorting ignores case too: by character codes "beta" would come after "GAMMA" and be returned
    // here.
    EXPECT_EQ(db->scalar("SELECT TOP 1 TW_NAME FROM TW_SAMPLE ORDER BY tw_name DESC").toString(), "GAMMA");
    Recordset rs = db->query("SELECT tw_name FROM tw_sample ORDER BY tw_name");
    EXPECT_EQ(rs.text("Tw_Name"), "Alpha");
}

TEST_F(Types, AutoNumbersStartAtOneAndNeverReuseANumber)
{
    db->execute("INSERT INTO tw_sample (tw_name) VALUES ('a')");
    EXPECT_EQ(db->lastInsertId(), 1);
    db->execute("INSERT INTO tw_sample (tw_name) VALUES ('b')");
    // Deletes the highest number in use. Numbering by the largest one left plus one would hand out
    // 2 again; the next row must get 3.
    db->execute("DELETE FROM tw_sample WHERE tw_id = 2");
    db->execute("INSERT INTO tw_sample (tw_name) VALUES ('c')");
    EXPECT_EQ(db->scalar("SELECT tw_id FROM tw_sample WHERE tw_name = 'c'").toInt(), 3);
}

TEST_F(Types, LayoutReadsBackAsDeclared)
{
    const TableDef def = twtest::sampleTable();
    const std::vector<FieldInfo> got = db->fields("TW_SAMPLE");
    // Must stop the test on a mismatch, since the loop indexes both lists by the same position.
    ASSERT_EQ(got.size(), def.fields.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, def.fields[i].name);
        EXPECT_EQ(got[i].type, def.fields[i].type) << i;
        EXPECT_EQ(got[i].size, def.fields[i].size) << i;
    }
    db->addField("tw_sample", {QStringLiteral("tw_extra"), FieldType::Text, 5});
    db->addField("tw_sample", {QStringLiteral("tw_on"), FieldType::Boolean});
    EXPECT_EQ(db->fields("tw_sample").back().name, "tw_on");
    // The length is checked on rows being written, so the same statement passes on an empty table
    // and fails below once a row exists.
    EXPECT_EQ(conditionOf([&] { db->execute("UPDATE tw_sample SET tw_extra = '123456'"); }), std::nullopt);  // no rows
    db->execute("INSERT INTO tw_sample (tw_extra) VALUES ('12345')");
    EXPECT_EQ(conditionOf([&] { db->execute("UPDATE tw_sample SET tw_extra = '123456'"); }), Condition::FieldTooSmall);
    EXPECT_EQ(conditionOf([&] { db->fields("tw_nothing"); }), Condition::MissingTable);
}

TEST_F(Types, IndexNamesRepeatedAcrossTablesAreKeptApart)
{
    // Its index has the same name as one on tw_sample. SQLite keeps index names in one space for
    // the whole database, so the two have to be stored under different names.
    TableDef other{QStringLiteral("tw_other"),
                   {{QStringLiteral("tw_name"), FieldType::Text, 40}},
                   {{QStringLiteral("tw_name_index"), {QStringLiteral("tw_name")}}}};
    db->createTable(other);
    // The leading * allows for whatever is put before the declared name, and [_] stands for a
    // plain underscore.
    EXPECT_EQ(
        db->scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE '*tw_name[_]index'").toInt(),
        2);
    // In order of creation; sorted by name, tw_other would come first.
    EXPECT_EQ(db->tableNames(), (QStringList{"tw_sample", "tw_other"}));
    EXPECT_TRUE(db->hasTable("TW_OTHER"));
    db->execute("DROP TABLE tw_other");
    EXPECT_FALSE(db->hasTable("tw_other"));
    // Duplicates are the programs' business: no index refuses them.
    db->execute("INSERT INTO tw_sample (tw_name) VALUES ('same')");
    // Differs from the row before only in case, so to the field's comparison it is the same text.
    db->execute("INSERT INTO tw_sample (tw_name) VALUES ('SAME')");
}

}  // namespace
