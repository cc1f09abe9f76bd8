// The layouts, written out again here from the table definitions the programs were designed with,
// and checked both as data and in a file built from them.
#include "common/queue_indexes.h"
#include "global_table.h"
#include "platform/db/database.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "twp/schema/create_database.h"
#include "twp/schema/global_layout.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <sqlite3.h>

namespace {

using platform::db::FieldType;

// Table name -> "field Type(size), ..." in column order.
const std::map<QString, QString> kGlobalFields{
    {"tw_messages",
     "tw_recipient Text(40), tw_pin Text(40), tw_message Memo, tw_carrier Text(40), tw_date_time_requested Date, "
     "tw_date_time_sent Date, tw_from Text(80), tw_sent Boolean, tw_error Boolean, tw_scheduled Boolean, "
     "tw_repeat_interval Long, tw_repeat_stop Date, tw_message_id AutoLong, tw_retries Integer, "
     "tw_last_try Date, tw_transaction Long, tw_priority Long"},
    {"tw_recipients",
     "tw_name Text(40), tw_full_name Text(40), tw_id Text(80), tw_carrier Text(40), tw_maxchars Integer, "
     "tw_alpha Boolean, tw_on_call Boolean, tw_ad_hoc Boolean, tw_drop_control Boolean, tw_group Boolean, "
     "tw_SendSubject Boolean, tw_remove_from Boolean, tw_extra1 Text(80), tw_extra2 Text(80), tw_priority Long"},
    {"tw_carriers",
     "tw_name Text(40), tw_phone_number Text(80), tw_modem_settings Text(15), tw_maxchars Integer, "
     "tw_init_string Text(80), tw_retries Integer, tw_message_limit Integer, tw_dial_type Text(40), "
     "tw_auth_type Integer, tw_auth_user Text(80), tw_auth_pass Text(80), tw_relay_mail Boolean, "
     "tw_relay_server Text(80), tw_priority Long"},
    {"tw_settings", "tw_id AutoLong, tw_category Text(40), tw_name Text(40), tw_value Text(255)"},
    {"tw_counters", "tw_id AutoLong, tw_unique Long"},
    {"tw_groups", "tw_group Text(40), tw_recipient Text(40)"},
    {"tw_oncalltable",
     "tw_group Text(40), tw_recipient Text(40), tw_start_day Integer, tw_start_time Date, "
     "tw_stop_day Integer, tw_stop_time Date"},
    {"tw_presets",
     "tw_id AutoLong, tw_index Long, tw_description Text(100), tw_recipient Text(40), tw_message Text(255)"},
};

// Table name -> "index(field), ..." in layout order.
const std::map<QString, QString> kGlobalIndexes{
    {"tw_messages",
     "tw_carrier_index(tw_carrier), tw_message_id_index(tw_message_id), sent_index(tw_sent), "
     "tw_scheduled_index(tw_scheduled), tw_error_index(tw_error), tw_priority_index(tw_priority)"},
    {"tw_recipients", "tw_name_index(tw_name)"},
    {"tw_carriers", "tw_carrier_index(tw_name), tw_cpriority_index(tw_priority)"},
    {"tw_settings", "tw_settings_id_index(tw_id), tw_settings_category_index(tw_category)"},
    {"tw_counters", "tw_counters_id_index(tw_id)"},
    {"tw_groups", "tw_group_index(tw_group)"},
    {"tw_oncalltable", "oncalltable_index(tw_group)"},
    {"tw_presets", "tw_presets_id_index(tw_id)"},
};

// The order the layouts are expected in. The two maps above are sorted by key and cannot hold it,
// so the first test compares this list as it stands, and the test of the built file compares a
// sorted copy.
const QStringList kGlobalOrder{"tw_messages", "tw_recipients", "tw_carriers",    "tw_settings",
                               "tw_counters", "tw_groups",     "tw_oncalltable", "tw_presets"};

// Spells a type exactly as kGlobalFields does, so a changed word here must be changed in that
// table as well.
QString typeName(FieldType t)
{
    // Leaving out a default case lets the compiler warn when FieldType gains a value that has no
    // name here.
    switch (t) {
    case FieldType::Text: return "Text";
    case FieldType::Memo: return "Memo";
    case FieldType::Boolean: return "Boolean";
    case FieldType::Byte: return "Byte";
    case FieldType::Integer: return "Integer";
    case FieldType::Long: return "Long";
    case FieldType::Double: return "Double";
    case FieldType::Date: return "Date";
    case FieldType::AutoLong: return "AutoLong";
    }
    // Reached only for a value outside the cases above. The question mark occurs in none of the
    // expected strings, so such a field fails the comparison.
    return "?";
}

// Writes fields in the notation of kGlobalFields, in the order given. It is a template so that it
// takes both a layout's fields and the ones an open database reports; an element needs only name,
// type and size. A Text field of size 40 named tw_pin gives "tw_pin Text(40)", while tw_retries
// gives "tw_retries Integer". A size on any type but Text is not shown and so not compared.
template <class Field> QString describeFields(const std::vector<Field>& fields)
{
    QStringList parts;
    for (const Field& f : fields)
        parts << f.name + ' ' + typeName(f.type)
                + (f.type == FieldType::Text ? QString("(%1)").arg(f.size) : QString());
    return parts.join(", ");
}

// Gives "name(field)" per index in layout order, with several fields joined by a bare comma. The
// primary and unique flags do not appear in the text, which is why the layout test checks them on
// their own.
QString describeIndexes(const std::vector<platform::db::IndexDef>& indexes)
{
    QStringList parts;
    for (const platform::db::IndexDef& i : indexes)
        parts << i.name + '(' + i.fields.join(',') + ')';
    return parts.join(", ");
}

// Keeps the order of the tables, so comparing the result checks order as well as names.
QStringList names(const std::vector<platform::db::TableDef>& tables)
{
    QStringList out;
    for (const auto& t : tables)
        out << t.name;
    return out;
}

// Indexes per table, read from the file itself: "name(field)" for each plain index, with "UNIQUE " or
// "PK " in front otherwise, sorted. A name the file had to make unique by putting the table's name
// in front is given without it.
QString fileIndexes(platform::db::Database& db, const platform::db::TableDef& layout)
{
    const QString& table = layout.name;
    // Collected first because the prefix rule further down has to know which names belong to the
    // layout as they are.
    QStringList layoutNames;
    for (const auto& i : layout.indexes)
        layoutNames << i.name;
    QStringList out;
    sqlite3* h = db.handle();
    sqlite3_stmt* list = nullptr;
    const QByteArray sql = "PRAGMA index_list(\"" + table.toUtf8() + "\")";
    // An EXPECT is used because an ASSERT cannot stand in a function that returns a value. If the
    // prepare fails, the statement stays null, stepping it returns an error instead of a row, and
    // the result is an empty string.
    EXPECT_EQ(sqlite3_prepare_v2(h, sql.constData(), -1, &list, nullptr), SQLITE_OK);
    while (sqlite3_step(list) == SQLITE_ROW) {
        // The columns read from index_list are 1 for the name, 2 for the unique flag and 3 for the
        // origin. The text is copied into a QByteArray at once, because SQLite's pointer is good
        // only until the next step or finalize.
        const QByteArray name = reinterpret_cast<const char*>(sqlite3_column_text(list, 1));
        const bool unique = sqlite3_column_int(list, 2) != 0;
        const QByteArray origin = reinterpret_cast<const char*>(sqlite3_column_text(list, 3));
        QStringList cols;
        sqlite3_stmt* info = nullptr;
        const QByteArray isql = "PRAGMA index_info(\"" + name + "\")";
        EXPECT_EQ(sqlite3_prepare_v2(h, isql.constData(), -1, &info, nullptr), SQLITE_OK);
        // index_info gives one row per indexed column in index order, with the column's name in
        // column 2.
        while (sqlite3_step(info) == SQLITE_ROW)
            cols << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info, 2)));
        // Each index prepares its own inner statement, so it is released inside the loop; a
        // statement left open would keep the connection from closing properly.
        sqlite3_finalize(info);
        QString shown = QString::fromUtf8(name);
        // SQLite index names are unique across the whole file, yet tw_messages and tw_carriers
        // both have a tw_carrier_index. A file name of tw_carriers_tw_carrier_index has the 11
        // letters of the table and the underscore cut off, giving tw_carrier_index again. The
        // layout's names are checked first because tw_settings_id_index also starts with its
        // table's name and would otherwise shrink to id_index.
        if (!layoutNames.contains(shown) && shown.startsWith(table + '_'))
            shown = shown.mid(table.size() + 1);
        QString entry = shown + '(' + cols.join(',') + ')';
        // The origin is tested before the unique flag, because the index behind a primary key is
        // unique too and would otherwise be shown as UNIQUE.
        if (origin == "pk")
            entry = "PK " + entry;
        else if (unique)
            entry = "UNIQUE " + entry;
        out << entry;
    }
    sqlite3_finalize(list);
    out.sort();
    return out.join("; ");
}

// The layout's indexes of a table, with the extra indexes of tw_messages when withExtra.
QString layoutIndexes(const platform::db::TableDef& t, bool withExtra = false)
{
    // Builds the same notation as fileIndexes but never puts "UNIQUE " or "PK " in front. Equality
    // of the two strings therefore also shows that each index in the file is a plain one.
    QStringList out;
    for (const auto& i : t.indexes)
        out << i.name + '(' + i.fields.join(',') + ')';
    // The extra indexes are not part of the layout itself, and they cover tw_messages alone, so
    // the flag changes nothing for other tables.
    if (withExtra && t.name == "tw_messages")
        for (const auto& i : common::queue_indexes())
            out << i.name + '(' + i.fields.join(',') + ')';
    out.sort();
    return out.join("; ");
}

// Checks the layout as data, before any file is built from it.
TEST(Layout, GlobalTablesAreTheEightTablesWithTheirFieldsAndIndexes)
{
    const auto& tables = schema::globalTables();
    EXPECT_EQ(names(tables), kGlobalOrder);
    int indexCount = 0;
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name.toStdString());
        // A table missing from the expected map makes at() throw, which fails the test instead of
        // comparing against an empty string.
        EXPECT_EQ(describeFields(t.fields), kGlobalFields.at(t.name));
        EXPECT_EQ(describeIndexes(t.indexes), kGlobalIndexes.at(t.name));
        for (const auto& i : t.indexes) {
            // Checked here because describeIndexes leaves both flags out of its text.
            EXPECT_FALSE(i.primary);
            EXPECT_FALSE(i.unique);
        }
        indexCount += int(t.indexes.size());
    }
    // The total over the tables in layout order: 6 + 1 + 2 + 2 + 1 + 1 + 1 + 1 = 15.
    EXPECT_EQ(indexCount, 15);
}

// Compares with the global layout instead of the expected strings, so a change made to one of the
// two layouts and not to the other shows up here.
TEST(Layout, UserTablesAreTheGlobalSettingsAndPresetTables)
{
    const auto& user = schema::userTables();
    EXPECT_EQ(names(user), QStringList({"tw_settings", "tw_presets"}));
    for (const auto& t : user) {
        const platform::db::TableDef& global = schematest::global_table(t.name);
        EXPECT_EQ(describeFields(t.fields), describeFields(global.fields));
        EXPECT_EQ(describeIndexes(t.indexes), describeIndexes(global.indexes));
    }
}

// Gives each test its own temporary directory, so the files of different tests cannot meet.
class NewFile : public ::testing::Test {
protected:
    QString path(const QString& name = "twp.mdb") const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

TEST_F(NewFile, NewGlobalDatabaseHoldsExactlyTheLayout)
{
    // The file is created and then opened again as a separate step, so the checks read what was
    // written to disk.
    schema::CreateNewGlobalDatabase(path());
    auto db = platform::db::Database::open(path());
    QStringList tables = db->tableNames();
    // Both sides are sorted by the same rule, since only the set of tables matters here. Comparing
    // whole lists means an additional table fails the test just as a missing one does.
    tables.sort(Qt::CaseInsensitive);
    QStringList expected = kGlobalOrder;
    expected.sort(Qt::CaseInsensitive);
    EXPECT_EQ(tables, expected);
    for (const auto& t : schema::globalTables()) {
        SCOPED_TRACE(t.name.toStdString());
        // Describes the fields as the file reports them, so a type or size that does not survive
        // being stored is found here.
        EXPECT_EQ(describeFields(db->fields(t.name)), kGlobalFields.at(t.name));
        // Beside the layout's indexes, the extra ones that serve the frequent queries.
        EXPECT_EQ(fileIndexes(*db, t).toStdString(), layoutIndexes(t, true).toStdString());
    }
}

TEST_F(NewFile, NewUserDatabaseHoldsOnlySettingsAndPresets)
{
    schema::CreateNewUserDatabase(path());
    auto db = platform::db::Database::open(path());
    QStringList tables = db->tableNames();
    tables.sort(Qt::CaseInsensitive);
    // Alphabetical because of the sort above; the layout itself has tw_settings first.
    EXPECT_EQ(tables, QStringList({"tw_presets", "tw_settings"}));
    for (const auto& t : schema::userTables()) {
        SCOPED_TRACE(t.name.toStdString());
        EXPECT_EQ(describeFields(db->fields(t.name)), kGlobalFields.at(t.name));
        // No extra indexes are expected, as this file has no tw_messages for them to cover.
        EXPECT_EQ(fileIndexes(*db, t).toStdString(), layoutIndexes(t).toStdString());
    }
    EXPECT_FALSE(db->hasPassword());
}

// How the file treats values: sizes enforced, empty texts kept, Nulls where an insert leaves a
// field out, no uniqueness anywhere.
class GlobalFile : public NewFile {
protected:
    void SetUp() override
    {
        schema::CreateNewGlobalDatabase(path());
        db = platform::db::Database::open(path());
    }
    // Being a member of the derived class, the connection is destroyed before the base's temporary
    // directory, so the file is closed by the time it is deleted.
    std::unique_ptr<platform::db::Database> db;
};

// Goes through the Text and Memo fields of each table and writes one field at a time, leaving the
// others out.
TEST_F(GlobalFile, EveryTextFieldRefusesOneCharacterMoreThanItsSizeAndKeepsEmptyText)
{
    for (const auto& t : schema::globalTables()) {
        for (const auto& f : t.fields) {
            if (f.type != FieldType::Text && f.type != FieldType::Memo)
                continue;
            SCOPED_TRACE((t.name + '.' + f.name).toStdString());
            // The value goes in as a declared parameter, so one statement serves the long, the
            // full and the empty text.
            const QString insert = QString("PARAMETERS 0 text; INSERT INTO %1 (%2) VALUES ([0])").arg(t.name, f.name);
            if (f.type == FieldType::Text) {
                try {
                    // For a Text(40) field this is 41 characters. The insert has to throw; getting
                    // past it records a failure but lets the loop go on to the other fields.
                    db->execute(insert, {QString(f.size + 1, 'x')});
                    ADD_FAILURE() << "longer text accepted";
                } catch (const platform::db::DbError& e) {
                    EXPECT_EQ(e.condition(), platform::db::Condition::FieldTooSmall);
                }
                // Exactly the full size must go in, and the returned 1 is the number of rows
                // added. With the case above this fixes the limit from both sides.
                EXPECT_EQ(db->execute(insert, {QString(f.size, 'x')}), 1);
            }
            // Removes the full-size row, so that the query below finds only the row with the empty
            // text.
            db->execute(QString("DELETE FROM %1").arg(t.name));
            db->execute(insert, {QString("")});
            platform::db::Recordset rs = db->query(QString("SELECT %1 FROM %2").arg(f.name, t.name));
            ASSERT_EQ(rs.recordCount(), 1);
            // The Null check comes beside the text check because an empty text and a Null are
            // different values here, and only the pair shows that the empty text was stored as
            // such.
            EXPECT_FALSE(rs.isNull(f.name));
            EXPECT_EQ(rs.text(f.name), "");
            db->execute(QString("DELETE FROM %1").arg(t.name));
        }
    }
}

TEST_F(GlobalFile, FieldsLeftOutAreNullExceptBooleansWhichReadFalse)
{
    db->execute("INSERT INTO tw_recipients (tw_name) VALUES ('alice')");
    platform::db::Recordset rs = db->query("SELECT * FROM tw_recipients");
    ASSERT_EQ(rs.recordCount(), 1);
    for (const auto& f : schematest::global_table("tw_recipients").fields) {
        SCOPED_TRACE(f.name.toStdString());
        // The one field that was given a value.
        if (f.name == "tw_name")
            continue;
        if (f.type == FieldType::Boolean) {
            EXPECT_FALSE(rs.isNull(f.name));
            EXPECT_FALSE(rs.flag(f.name));
        } else {
            EXPECT_TRUE(rs.isNull(f.name));
        }
    }
}

// The first row gets id 1 and priority 1, the second gets id 2 and a Null priority. Null sorts
// before numbers in ascending order, so the rows come back as 2, 1, the reverse of the order they
// were inserted in.
TEST_F(GlobalFile, MessageWithoutPriorityComesFirstInAscendingPriorityOrder)
{
    db->execute("INSERT INTO tw_messages (tw_recipient, tw_priority) VALUES ('b', 1)");
    db->execute("INSERT INTO tw_messages (tw_recipient) VALUES ('a')");
    platform::db::Recordset rs = db->query("SELECT tw_recipient, tw_message_id FROM tw_messages ORDER BY tw_priority");
    ASSERT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(rs.text("tw_recipient"), "a");
    EXPECT_EQ(rs.number("tw_message_id"), 2);
    rs.moveNext();
    EXPECT_EQ(rs.number("tw_message_id"), 1);
}

TEST_F(GlobalFile, DuplicateNamesAreAcceptedAndNamesMatchWithoutCase)
{
    db->execute("INSERT INTO tw_carriers (tw_name) VALUES ('Metro')");
    db->execute("INSERT INTO tw_carriers (tw_name) VALUES ('Metro')");
    db->execute("INSERT INTO tw_settings (tw_category, tw_name) VALUES ('x', 'y')");
    db->execute("INSERT INTO tw_settings (tw_category, tw_name) VALUES ('x', 'y')");
    // Counting 2 shows both things at once: the second identical row was accepted, and a
    // comparison in capitals finds both.
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM tw_carriers WHERE tw_name = 'METRO'").toInt(), 2);
    // The table and field names are deliberately written in another case than in the layout, and
    // the query below does the same with the value.
    db->execute("INSERT INTO TW_RECIPIENTS (tw_name, tw_sendsubject) VALUES ('bob', True)");
    platform::db::Recordset rs = db->query("SELECT tw_SendSubject FROM tw_recipients WHERE tw_name = 'Bob'");
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_TRUE(rs.flag("tw_sendsubject"));
}

}  // namespace
