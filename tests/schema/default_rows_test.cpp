// What a new database holds, and what a failed creation leaves behind.
#include "platform/db/database.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "twp/schema/create_database.h"
#include "twp/schema/global_layout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds databases in a temporary folder through the schema creation functions, reopens them and
// compares their rows with literal expectations. Settings are read once into plain structs, in
// tw_id order, so most checks run on a vector, while presets and the counter are read straight
// from recordsets. The last two tests cover creation that fails, looking at the folder as well as
// at the exception. A change to the default rows has to be matched by the counts and tables here.
struct Setting {
    QString category, name, value;
};

std::vector<Setting> settingsOf(platform::db::Database& db)
{
    std::vector<Setting> out;
    platform::db::Recordset rs = db.query("SELECT tw_category, tw_name, tw_value FROM tw_settings ORDER BY tw_id");
    for (; !rs.eof(); rs.moveNext()) {
        // Null has to be caught here, because a null QString compares equal to an empty one and
        // later value checks could not tell them apart.
        EXPECT_FALSE(rs.isNull("tw_value")) << rs.text("tw_name").toStdString();
        out.push_back({rs.text("tw_category"), rs.text("tw_name"), rs.text("tw_value")});
    }
    return out;
}

// Returns a pointer into the caller's vector, valid only while that vector is alive and unchanged,
// or nullptr when no row matches both category and name.
const Setting* find(const std::vector<Setting>& rows, const QString& category, const QString& name)
{
    for (const Setting& s : rows)
        if (s.category == category && s.name == name)
            return &s;
    return nullptr;
}

class NewDatabase : public ::testing::Test {
protected:
    QString path(const QString& name = "twp.mdb") const { return m_dir.filePath(name); }
    // Hidden files are listed too, so a leftover with a hidden name also shows up.
    QStringList folderEntries() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden); }
    QTemporaryDir m_dir;
};

// Creates and reopens a global database for each test. The db member belongs to the derived class,
// so it is destroyed before the base's m_dir removes the folder.
class NewGlobalDatabase : public NewDatabase {
protected:
    void SetUp() override
    {
        schema::CreateNewGlobalDatabase(path());
        db = platform::db::Database::open(path());
        settings = settingsOf(*db);
    }
    std::unique_ptr<platform::db::Database> db;
    std::vector<Setting> settings;
};

TEST_F(NewGlobalDatabase, HoldsTheEightyOneSettingsInCategoryOrder)
{
    ASSERT_EQ(settings.size(), 81u);
    // Records a category only when it differs from the previous row's, so a category split in two
    // would appear twice: database, connector, database gives three entries, not two.
    QStringList categoryRuns;
    for (const Setting& s : settings)
        if (categoryRuns.isEmpty() || categoryRuns.last() != s.category)
            categoryRuns << s.category;
    EXPECT_EQ(categoryRuns, QStringList({"database", "connector", "logging", "security", "display", "level"}));
    std::map<QString, int> perCategory;
    for (const Setting& s : settings)
        ++perCategory[s.category];
    // The six counts add up to the 81 rows asserted above; a new default setting changes both.
    EXPECT_EQ(perCategory,
              (std::map<QString, int>{
                  {"database", 3}, {"connector", 9}, {"logging", 3}, {"security", 3}, {"display", 15}, {"level", 48}}));
}

TEST_F(NewGlobalDatabase, SettingsCarryTheirDefaultValues)
{
    const struct {
        const char* category;
        const char* name;
        const char* value;
    } cases[] = {
        {"database", "version", "502"},
        {"database", "purge_after", "30"},
        {"database", "rebuild_index", "0"},
        {"connector", "retries", "2"},
        {"connector", "retry_interval", "15"},
        {"connector", "dial_prefix", ""},
        {"connector", "port", "0"},
        {"connector", "dns1", "0.0.0.0"},
        {"connector", "dns2", "0.0.0.0"},
        {"connector", "sender", "%LoginName%"},
        {"connector", "subject_delimiter", ""},
        {"logging", "level", "2"},
        {"logging", "archive", "0"},
        {"logging", "length", "100000"},
        {"security", "admin_password", ""},
        {"security", "super_password", ""},
        {"security", "user_password", ""},
        {"display", "extra1_label", "Comment1"},
        {"display", "extra2_label", "Comment2"},
        {"display", "max_msg_length", "2000"},
        {"display", "group_label_after", "0"},
        {"display", "minimize_to_taskbar", "-1"},
        {"display", "connection_monitor_visible", "-1"},
        {"level", "user_presets", "0"},
        {"level", "user_remove_reports", "0"},
        {"level", "user_send_form_top", "-1"},
        {"level", "user_preset_sort_order", "-1"},
        {"level", "user_activity_height", "-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.category) + "." + c.name);
        const Setting* s = find(settings, c.category, c.name);
        // Ends the test on a missing row, so the pointer is not dereferenced when null.
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->value, c.value);
    }
    // Only the fixed prefix is compared; the size check then requires at least one character after
    // the @.
    const Setting* email = find(settings, "connector", "sender_email");
    ASSERT_NE(email, nullptr);
    EXPECT_TRUE(email->value.startsWith("%LoginName%@"));
    EXPECT_GT(email->value.size(), QString("%LoginName%@").size());
    // Ties the stored text to the layout constant. The table above also spells the version out, so
    // raising kLayoutVersion means changing that row as well.
    EXPECT_EQ(find(settings, "database", "version")->value.toInt(), schema::kLayoutVersion);
}

TEST_F(NewGlobalDatabase, OptionFlagsAreSharedAndPlacementFlagsArePerUserWithoutGlobalRows)
{
    int options = 0, placements = 0;
    for (const Setting& s : settings) {
        if (s.category != "level")
            continue;
        SCOPED_TRACE(s.name.toStdString());
        ASSERT_TRUE(s.name.startsWith("user_"));
        // Placement is recognised by name ending; the scroll setting matches none of the endings
        // and is therefore named in full.
        const bool placement = s.name.endsWith("_top") || s.name.endsWith("_left") || s.name.endsWith("_width")
            || s.name.endsWith("_height") || s.name.endsWith("_sort_order")
            || s.name == "user_connection_monitor_scroll";
        if (placement) {
            ++placements;
            EXPECT_EQ(s.value, "-1");
            // The routed setting lives only in the user databases.
            EXPECT_EQ(find(settings, "display", s.name.mid(5)), nullptr);
        } else {
            ++options;
            EXPECT_EQ(s.value, "0");
        }
    }
    // 14 options and 34 placements make up the 48 level rows, so a flag that moves from one group
    // to the other is noticed even if the total stays the same.
    EXPECT_EQ(options, 14);
    EXPECT_EQ(placements, 34);
}

TEST_F(NewGlobalDatabase, HoldsOneCounterAtOneAndAHundredPresets)
{
    platform::db::Recordset counter = db->query("SELECT tw_unique FROM tw_counters");
    ASSERT_EQ(counter.recordCount(), 1);
    EXPECT_EQ(counter.number("tw_unique"), 1);

    platform::db::Recordset rs = db->query("SELECT * FROM tw_presets ORDER BY tw_id");
    ASSERT_EQ(rs.recordCount(), 100);
    // Walks i alongside the tw_id order, so tw_index must run from 1 to 100 in that same order,
    // without gaps.
    for (int i = 1; !rs.eof(); rs.moveNext(), ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rs.number("tw_index"), i);
        // Presets 1 to 5 are named "Prog 1" to "Prog 5"; from 6 on the description is empty, but
        // not null.
        EXPECT_EQ(rs.text("tw_description"), i <= 5 ? QString("Prog %1").arg(i) : QString(""));
        for (const char* f : {"tw_description", "tw_recipient", "tw_message"})
            EXPECT_FALSE(rs.isNull(f)) << f;
        EXPECT_EQ(rs.text("tw_recipient"), "");
        EXPECT_EQ(rs.text("tw_message"), "");
    }
    EXPECT_FALSE(db->hasPassword());
}

TEST_F(NewDatabase, NewUserDatabaseHoldsNinePlacementRowsAndAHundredEmptyPresets)
{
    schema::CreateNewUserDatabase(path());
    auto db = platform::db::Database::open(path());
    const std::vector<Setting> rows = settingsOf(*db);
    const QStringList expected{"send_form_top=0",
                               "send_form_left=0",
                               "send_form_width=0",
                               "send_form_height=0",
                               "connection_monitor_scroll=-1",
                               "connection_monitor_top=0",
                               "connection_monitor_left=0",
                               "connection_monitor_width=0",
                               "connection_monitor_height=0"};
    QStringList got;
    for (const Setting& s : rows) {
        EXPECT_EQ(s.category, "display");
        got << s.name + '=' + s.value;
    }
    // Comparing the joined name=value list checks names, values, order and the count of nine in
    // one step.
    EXPECT_EQ(got, expected);

    platform::db::Recordset rs = db->query("SELECT * FROM tw_presets ORDER BY tw_id");
    ASSERT_EQ(rs.recordCount(), 100);
    for (int i = 1; !rs.eof(); rs.moveNext(), ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rs.number("tw_index"), i);
        for (const char* f : {"tw_description", "tw_recipient", "tw_message"}) {
            EXPECT_FALSE(rs.isNull(f)) << f;
            EXPECT_EQ(rs.text(f), "") << f;
        }
    }
}

TEST_F(NewDatabase, AFailingFillLeavesNoFileBehind)
{
    schema::DefaultRows rows = schema::globalDefaultRows();
    // 256 characters is one more than the column takes, so this row is refused while the defaults
    // before it are ordinary ones.
    rows.settings.push_back({"display", "too_long", QString(256, 'x')});  // tw_value holds 255
    try {
        schema::createDatabase(path(), schema::globalTables(), rows);
        // FAIL returns from the test, so the checks below run only after a DbError was caught.
        FAIL() << "a refused row went unnoticed";
    } catch (const platform::db::DbError& e) {
        EXPECT_EQ(e.condition(), platform::db::Condition::FieldTooSmall);
    }
    EXPECT_FALSE(QFile::exists(path()));
    // Looks beyond the target name, so a file left under another name fails the test too.
    EXPECT_EQ(folderEntries(), QStringList());
    // The next attempt builds the database as if nothing had happened.
    schema::CreateNewGlobalDatabase(path());
    EXPECT_EQ(settingsOf(*platform::db::Database::open(path())).size(), 81u);
}

TEST_F(NewDatabase, AnExistingFileIsNeverReplaced)
{
    // Both functions need the same signature for this braced list to compile.
    for (auto create : {&schema::CreateNewGlobalDatabase, &schema::CreateNewUserDatabase}) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
        // Closing flushes the bytes to disk before the create call meets the file.
        f.close();
        try {
            create(path());
            // ADD_FAILURE does not return, so the file's content is still checked after an
            // unexpected success.
            ADD_FAILURE() << "created over an existing file";
        } catch (const platform::TwError&) {
        }
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "keep me");
        f.close();
        // The refused attempt must not leave a second file beside the original either.
        EXPECT_EQ(folderEntries(), QStringList({"twp.mdb"}));
        QFile::remove(path());
    }
}

}  // namespace
