// The Jet converter over scripted mdbtools runs; results read back with sqlite3.
#include "tests/upgrade/fake_mdbtools.h"
#include "tests/upgrade/sqlite_cli.h"
#include "tests/support/lib/gtest_qt_print.h"

#include "platform/db/jet_converter.h"

#include <gtest/gtest.h>

using namespace upgradetest;

namespace {

class JetConverter : public ::testing::Test {
protected:
    QString jet() const { return dir.path() + "/old.mdb"; }
    QString target() const { return dir.path() + "/twp.mdb"; }
    // Settings for an ordinary run: the scripted tools' folder, a 20 second limit and one column
    // marked as an auto number. The mark has the form table.column, since tw_id is listed as a
    // plain Long Integer in the schema text and cannot be told apart by its type.
    platform::db::JetTools tools() const
    {
        platform::db::JetTools t;
        t.folder = fake.folder();
        t.timeoutMs = 20000;
        t.autoNumbers = {"tw_sample.tw_id"};
        return t;
    }
    QTemporaryDir dir;
    FakeMdbTools fake;
};

TEST_F(JetConverter, SchemaTypesAndIndexesOfTheAccessForm)
{
    const auto tables = platform::db::parseJetSchema(
        "-- comment\n"
        "CREATE TABLE [tw_sample]\n (\n"
        "\t[tw_id]\t\t\tLong Integer, \n"
        "\t[tw_name]\t\t\tText (40), \n"
        "\t[tw_note]\t\t\tMemo/Hyperlink (255), \n"
        "\t[tw_flag]\t\t\tBoolean NOT NULL, \n"
        "\t[tw_small]\t\t\tByte, \n"
        "\t[tw_count]\t\t\tInteger, \n"
        "\t[tw_big]\t\t\tLong Integer, \n"
        "\t[tw_price]\t\t\tCurrency, \n"
        "\t[tw_ratio]\t\t\tDouble, \n"
        "\t[tw_when]\t\t\tDateTime, \n"
        "\t[tw_guid]\t\t\tReplication ID\n"
        ");\n"
        "CREATE UNIQUE INDEX [tw_sample_pk] ON [tw_sample] ([tw_id]);\n"
        "CREATE INDEX [two] ON [tw_sample] ([tw_name] DESC, [tw_count]);\n",
        {"tw_sample.tw_id"});
    // Stops the test here if the table was not found, because the lines below index tables[0].
    ASSERT_EQ(tables.size(), 1u);
    using T = platform::db::FieldType;
    // One type and size for each column, in schema order. A size is kept for Text alone: Text (40)
    // gives 40, while the 255 of Memo/Hyperlink is dropped to 0. Currency joins Double, and
    // Replication ID becomes Memo. tw_id and tw_big are both Long Integer, but just tw_id is in
    // the auto number list, so it turns into AutoLong.
    const std::vector<std::pair<T, int>> want{{T::AutoLong, 0}, {T::Text, 40},   {T::Memo, 0}, {T::Boolean, 0},
                                              {T::Byte, 0},     {T::Integer, 0}, {T::Long, 0}, {T::Double, 0},
                                              {T::Double, 0},   {T::Date, 0},    {T::Memo, 0}};
    ASSERT_EQ(tables[0].fields.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(tables[0].fields[i].type, want[i].first) << tables[0].fields[i].name.toStdString();
        EXPECT_EQ(tables[0].fields[i].size, want[i].second) << tables[0].fields[i].name.toStdString();
    }
    ASSERT_EQ(tables[0].indexes.size(), 2u);
    EXPECT_FALSE(tables[0].indexes[0].unique);  // plain, as the layouts' indexes are
    // The DESC after tw_name is dropped; the field names and their order stay.
    EXPECT_EQ(tables[0].indexes[1].fields, QStringList({"tw_name", "tw_count"}));
}

TEST_F(JetConverter, RowsArriveInTheLayersFormsWithNullsBooleansDatesAndAutoNumbers)
{
    // The first row sits on the edges: a quote, a line break inside the note, Byte 255, the lowest
    // Integer and the highest Long. The second is Null apart from its id and flag, and the third
    // has an empty note beside a Null flag.
    sqlite(
        fake.source(),
        "CREATE TABLE tw_sample (tw_id INTEGER, tw_name TEXT(10), tw_note TEXT, tw_flag BOOLEAN, tw_small TINYINT, "
        "tw_count SMALLINT, tw_big INTEGER, tw_ratio DOUBLE, tw_when DATETIME);"
        "CREATE INDEX tw_name_index ON tw_sample (tw_name);"
        "INSERT INTO tw_sample VALUES (5, 'Ann''s', 'line one\nline two', -1, 255, -32768, 2147483647, 2.5, '2003-04-05 06:07:08');"
        "INSERT INTO tw_sample VALUES (9, NULL, NULL, 0, NULL, NULL, NULL, NULL, NULL);"
        "INSERT INTO tw_sample VALUES (12, 'Zoë', '', NULL, 0, 1, -1, -0.125, '1899-12-30 17:30:00');"
        "CREATE TABLE other (a TEXT(5));");
    FakeMdbTools::writeJetFile(jet());
    platform::db::convertJetFile(jet(), target(), tools());
    EXPECT_EQ(sqlite(target(), "SELECT name, type, pk FROM pragma_table_info('tw_sample');"),
              QStringList({"tw_id|INTEGER|1", "tw_name|TEXT(10)|0", "tw_note|TEXT|0", "tw_flag|BOOLEAN|0",
                           "tw_small|TINYINT|0", "tw_count|SMALLINT|0", "tw_big|INTEGER|0", "tw_ratio|DOUBLE|0",
                           "tw_when|DATETIME|0"}));
    // The helper returns output lines, so the line break in row 5 splits that row over two
    // entries. A Null flag arrives as 0 (row 12), while other Nulls stay Null, and the empty note
    // of row 12 stays distinct from the Null note of row 9.
    EXPECT_EQ(sqlite(target(), "SELECT * FROM tw_sample ORDER BY tw_id;"),
              QStringList({"5|Ann's|line one", "line two|-1|255|-32768|2147483647|2.5|2003-04-05 06:07:08",
                           "9|<null>|<null>|0|<null>|<null>|<null>|<null>|<null>",
                           "12|Zoë||0|0|1|-1|-0.125|1899-12-30 17:30:00"}));
    EXPECT_EQ(sqlite(target(), "SELECT name FROM sqlite_master WHERE type = 'index';"), QStringList{"tw_name_index"});
    // A table without rows must still be created.
    EXPECT_EQ(sqlite(target(), "SELECT count(*) FROM other;"), QStringList{"0"});
    // The new auto number counts on from the highest one taken over.
    sqlite(target(), "INSERT INTO tw_sample (tw_name) VALUES ('new');");
    EXPECT_EQ(sqlite(target(), "SELECT tw_id FROM tw_sample WHERE tw_name = 'new';"), QStringList{"13"});
    // Dates are asked for in a form that names the year in full.
    QFile log(fake.log());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("mdb-json -D %Y-%m-%d %H:%M:%S -T %Y-%m-%d %H:%M:%S"));
}

TEST_F(JetConverter, AFailingHangingOrFloodingToolCreatesNothing)
{
    sqlite(fake.source(), "CREATE TABLE t (a TEXT(5)); INSERT INTO t VALUES ('x');");
    FakeMdbTools::writeJetFile(jet());
    // Only the hanging tool runs into the time limit; the others have time to spare for a slow start
    // on a busy machine.
    struct Case {
        const char* mode;
        int timeoutMs;
        QString message;
    };
    // The mode picks the scripted fault, and the message is the part of the error text that must
    // appear. The 1000 ms limit shows up as "1 seconds", and the flood text quotes the
    // maxOutputBytes set below.
    for (const Case& c : {Case{"fail", 60000, "mdb-tables failed: File not found"},
                          Case{"hang", 1000, "did not finish within 1 seconds"},
                          Case{"flood", 60000, "wrote more than 100000 bytes"}}) {
        SCOPED_TRACE(c.mode);
        FakeMdbTools::setMode(c.mode);
        platform::db::JetTools t = tools();
        t.timeoutMs = c.timeoutMs;
        t.maxOutputBytes = 100000;
        try {
            platform::db::convertJetFile(jet(), target(), t);
            ADD_FAILURE() << "no error";
        } catch (const platform::db::DbError& e) {
            EXPECT_TRUE(e.description().contains(c.message)) << e.description().toStdString();
        }
        EXPECT_FALSE(QFile::exists(target()));
        // Hidden files are listed too, so a leftover working file with a dot name would show. The
        // scripted tools live in their own temporary folder and do not add to this list.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.mdb"});
    }
}

TEST_F(JetConverter, MissingToolsAndTheHeaderTest)
{
    FakeMdbTools::writeJetFile(jet());
    platform::db::JetTools none;
    none.folder = dir.path();  // holds no tools
    EXPECT_FALSE(platform::db::jetToolsAvailable(none));
    // The header of the input is valid here, so the error can be put down to the tools and has its
    // own type.
    EXPECT_THROW(platform::db::convertJetFile(jet(), target(), none), platform::db::JetToolsMissing);
    EXPECT_TRUE(platform::db::isJetFile(jet()));
    QFile ace(dir.path() + "/ace.accdb");
    ace.open(QIODevice::WriteOnly);
    // The length is given because the text starts with a zero byte; without it QByteArray would
    // stop there and write nothing. These 20 bytes are the whole file, so the header alone has to
    // be enough.
    ace.write(QByteArray("\x00\x01\x00\x00Standard ACE DB\x00", 20));
    ace.close();
    EXPECT_TRUE(platform::db::isJetFile(ace.fileName()));
    // A SQLite database under an .mdb name: the content decides, not the extension.
    sqlite(target(), "CREATE TABLE t (a);");
    EXPECT_FALSE(platform::db::isJetFile(target()));
    EXPECT_FALSE(platform::db::isJetFile(dir.path() + "/missing.mdb"));
}

}  // namespace
