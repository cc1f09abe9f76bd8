// Null repair: each listed field that holds Null gets its default; everything else keeps its value.
#include "global_table.h"
#include "platform/db/database.h"
#include "platform/seams/clock.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "twp/schema/create_database.h"
#include "twp/schema/global_layout.h"
#include "twp/schema/null_repair.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The fake clock is set to this moment, so a date the repair fills in can be compared exactly.
const QDateTime kNow(QDate(2024, 3, 5), QTime(9, 0, 0));
// Differs from kNow, so a stored date that the repair overwrote with the current time would be
// noticed.
const QDateTime kStored(QDate(2020, 1, 2), QTime(10, 30, 0));

// One field of one table with both halves of its check. A single list drives the inserts and the
// expectations, so a field added to it is tested in full.
struct Case {
    const char* table;
    const char* field;
    QVariant repaired;  // what a Null becomes
    QVariant stored;  // a non-Null value that must survive
};

// Every field the repair fills, with its default, as the programs expect to read it.
const Case kCases[] = {
    {"tw_messages", "tw_recipient", "", "full"},
    {"tw_messages", "tw_pin", "", ""},
    {"tw_messages", "tw_message", "", ""},
    {"tw_messages", "tw_carrier", "", "Metro"},
    {"tw_messages", "tw_date_time_requested", kNow, kStored},
    {"tw_messages", "tw_from", "", ""},
    {"tw_messages", "tw_repeat_interval", 0, 15},
    {"tw_messages", "tw_repeat_stop", kNow, kStored},
    {"tw_messages", "tw_retries", 0, 0},
    {"tw_messages", "tw_last_try", kNow, kStored},
    {"tw_messages", "tw_transaction", 0, 77},
    {"tw_recipients", "tw_name", "", "full"},
    {"tw_recipients", "tw_full_name", "", ""},
    {"tw_recipients", "tw_id", "", "5551234"},
    {"tw_recipients", "tw_carrier", "", ""},
    {"tw_recipients", "tw_maxchars", 240, 0},
    {"tw_recipients", "tw_extra1", "", ""},
    {"tw_recipients", "tw_extra2", "", "note"},
    {"tw_carriers", "tw_name", "", "full"},
    {"tw_carriers", "tw_phone_number", "", ""},
    {"tw_carriers", "tw_modem_settings", "1200,e,7,1", ""},
    {"tw_carriers", "tw_init_string", "", "(auto)"},
    {"tw_carriers", "tw_dial_type", "tap", ""},
    {"tw_carriers", "tw_maxchars", 240, 0},
    {"tw_carriers", "tw_retries", 0, 3},
    {"tw_carriers", "tw_message_limit", 0, 0},
    {"tw_carriers", "tw_auth_type", 0, 2},
    {"tw_carriers", "tw_auth_user", "", ""},
    {"tw_carriers", "tw_auth_pass", "", ""},
    {"tw_carriers", "tw_relay_server", "", "relay"},
    {"tw_groups", "tw_group", "", "full"},
    {"tw_groups", "tw_recipient", "", ""},
    {"tw_oncalltable", "tw_group", "", "full"},
    {"tw_oncalltable", "tw_recipient", "", ""},
    {"tw_oncalltable", "tw_start_day", 0, 0},
    {"tw_oncalltable", "tw_stop_day", 0, 7},
    {"tw_oncalltable", "tw_start_time", QDateTime(QDate(1899, 12, 30), QTime(8, 0)), kStored},
    {"tw_oncalltable", "tw_stop_time", QDateTime(QDate(1899, 12, 30), QTime(22, 0)), kStored},
    {"tw_settings", "tw_category", "", "full"},
    {"tw_settings", "tw_name", "", ""},
    {"tw_settings", "tw_value", "", ""},
    {"tw_presets", "tw_description", "", "full"},
    {"tw_presets", "tw_recipient", "", ""},
    {"tw_presets", "tw_message", "", ""},
};

// The field whose value tells the rows apart: "full" in the row of stored values, "" after repair
// in the row of Nulls.
QString keyField(const QString& table)
{
    // Takes the first entry of the table in kCases, so the order there matters: each table must
    // begin with a text field whose repaired value is "" and whose stored value is "full". For
    // tw_oncalltable that is tw_group.
    for (const Case& c : kCases)
        if (table == c.table)
            return c.field;
    // A table without an entry gives an empty name, which would make broken SQL, so callers pass
    // only tables that kCases lists.
    return {};
}

// Picks the declared type for a PARAMETERS clause. Whatever is neither text nor a date is declared
// long, which covers the integers and also the booleans given for tw_sent.
QString paramType(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QString: return "text";
    case QMetaType::QDateTime: return "datetime";
    default: return "long";
    }
}

// Inserts one row with the given field values (and nothing else).
void insert(platform::db::Database& db, const QString& table, const std::vector<std::pair<QString, QVariant>>& values)
{
    // Builds three parallel lists and the parameters in one pass. Two values, a text and a number,
    // for fields a and b give "PARAMETERS 0 text, 1 long; INSERT INTO t (a, b) VALUES ([0], [1])".
    QStringList decl, fields, marks;
    platform::db::Params params;
    for (const auto& [field, value] : values) {
        // The current size of params is the number of the parameter being added, so the value may
        // be appended only after both its declaration and its mark are written.
        decl << QString("%1 %2").arg(params.size()).arg(paramType(value));
        marks << QString("[%1]").arg(params.size());
        fields << field;
        params << value;
    }
    // All four parts are handed to one arg() call, which replaces them in a single pass, so
    // nothing inside an inserted part is taken for a placeholder.
    db.execute(QString("PARAMETERS %1; INSERT INTO %2 (%3) VALUES (%4)")
                   .arg(decl.join(", "), table, fields.join(", "), marks.join(", ")),
               params);
}

// A row of Nulls in every repaired field and a row of stored values, in each table given.
void insertRows(platform::db::Database& db, const QStringList& tables)
{
    // Leaves two rows in each table. The first has its key field set to "full"; the second has a
    // Null key and can be found by "" only once the repair has filled it.
    for (const QString& table : tables) {
        std::vector<std::pair<QString, QVariant>> full;
        for (const Case& c : kCases)
            if (table == c.table)
                full.emplace_back(c.field, c.stored);
        insert(db, table, full);
        // These two tables get their row of Nulls by setting a field that kCases does not list, so
        // each listed field is left out. For tw_messages that field also says outright that the
        // message is unsent, since sent ones are not repaired.
        if (table == "tw_messages")
            insert(db, table, {{"tw_sent", false}});
        else if (table == "tw_presets")
            insert(db, table, {{"tw_index", 7}});
        else
            db.execute(QString("INSERT INTO %1 (%2) VALUES (Null)").arg(table, keyField(table)));
    }
}

// Finds a row by its key field. A Null never equals the empty text in SQL, so looking for ""
// before a repair finds nothing.
platform::db::Recordset rowWhere(platform::db::Database& db, const QString& table, const QString& key)
{
    return db.query(QString("PARAMETERS 0 text; SELECT * FROM %1 WHERE %2 = [0]").arg(table, keyField(table)), {key});
}

// Compares one field of the current row. Dates are compared as dates and all else as text, so an
// expected 240 is matched against "240".
void expectValue(const platform::db::Recordset& rs, const QString& field, const QVariant& expected)
{
    SCOPED_TRACE(field.toStdString());
    // Comes first so that a Null left behind cannot be confused with an expected empty text. The
    // ASSERT leaves only this function; the caller goes on with its next field.
    ASSERT_FALSE(rs.isNull(field));
    if (expected.typeId() == QMetaType::QDateTime)
        EXPECT_EQ(rs.date(field), expected.toDateTime());
    else
        EXPECT_EQ(rs.text(field), expected.toString());
}

// The global tables that have entries in kCases. tw_counters is not among them, so SetUp does not
// clear it and insertRows, which needs a key field, is never given it.
const QStringList kGlobalTables{"tw_messages",    "tw_recipients", "tw_carriers", "tw_groups",
                                "tw_oncalltable", "tw_settings",   "tw_presets"};

// Holds a global and a user database side by side, because one repair call works on both, and
// fixes the time the repair sees.
class NullRepair : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock is in place before the databases are created, so nothing in the test runs on
        // the real time.
        clock.set(kNow);
        platform::setClock(&clock);
        schema::CreateNewGlobalDatabase(m_dir.filePath("global.mdb"));
        schema::CreateNewUserDatabase(m_dir.filePath("user.mdb"));
        global = platform::db::Database::open(m_dir.filePath("global.mdb"));
        user = platform::db::Database::open(m_dir.filePath("user.mdb"));
        // Start from empty tables so each holds only the rows a test puts in.
        for (const QString& t : kGlobalTables)
            global->execute("DELETE FROM " + t);
        // The user database has just these two tables, so the loop over the global names cannot be
        // used for it.
        user->execute("DELETE FROM tw_settings");
        user->execute("DELETE FROM tw_presets");
    }
    // The clock is a member of the fixture and the platform was given only its address, so it is
    // withdrawn before the fixture goes away.
    void TearDown() override { platform::setClock(nullptr); }

    // Expects the rows of insertRows after a repair, in each table given. Both rows are fetched
    // anew for each field, which keeps the checks independent of each other.
    void expectRepaired(platform::db::Database& db, const QStringList& tables)
    {
        for (const Case& c : kCases) {
            if (!tables.contains(c.table))
                continue;
            SCOPED_TRACE(std::string(c.table));
            platform::db::Recordset nulls = rowWhere(db, c.table, "");
            // Exactly one row must carry the repaired key. None would mean the key itself was not
            // filled, and then the other fields could not be looked at.
            ASSERT_EQ(nulls.recordCount(), 1);
            expectValue(nulls, c.field, c.repaired);
            // The second half guards against a repair that overwrites: stored values such as 0 for
            // tw_maxchars or "" for tw_dial_type must not turn into 240 or "tap".
            platform::db::Recordset kept = rowWhere(db, c.table, "full");
            ASSERT_EQ(kept.recordCount(), 1);
            expectValue(kept, c.field, c.stored);
        }
    }

    platform::FakeClock clock;
    QTemporaryDir m_dir;
    // Declared after the temporary directory and therefore destroyed before it, so both files are
    // closed when the directory is removed.
    std::unique_ptr<platform::db::Database> global, user;
};

TEST_F(NullRepair, FillsEveryNullWithItsDefaultAndKeepsStoredValues)
{
    insertRows(*global, kGlobalTables);
    insertRows(*user, {"tw_settings", "tw_presets"});
    schema::repair_nulls(*global, *user);
    expectRepaired(*global, kGlobalTables);
    expectRepaired(*user, {"tw_settings", "tw_presets"});
}

TEST_F(NullRepair, LeavesSentMessagesAndUnlistedFieldsAlone)
{
    // A sent message with nearly all its fields Null; the next line adds an unsent one, so the two
    // rows differ in whether a repair is due.
    insert(*global, "tw_messages", {{"tw_sent", true}, {"tw_error", true}});
    insert(*global, "tw_messages", {{"tw_sent", false}});
    insert(*global, "tw_recipients", {{"tw_name", "bob"}});
    insert(*global, "tw_carriers", {{"tw_name", "Metro"}});
    insert(*global, "tw_presets", {{"tw_description", "x"}});
    // Sets the field to Null in what creation put into the table, since SetUp leaves tw_counters
    // as it was.
    global->execute("UPDATE tw_counters SET tw_unique = Null");
    schema::repair_nulls(*global, *user);

    // Ordered by id, so the sent message is the first row and the unsent one the second.
    platform::db::Recordset rs = global->query("SELECT * FROM tw_messages ORDER BY tw_message_id");
    ASSERT_EQ(rs.recordCount(), 2);
    for (const char* f : {"tw_recipient", "tw_message", "tw_date_time_requested", "tw_retries", "tw_transaction"})
        EXPECT_TRUE(rs.isNull(f)) << "sent message, " << f;
    rs.moveNext();
    // Shows that the repair did run on this table, without which the Nulls found in the sent
    // message would prove nothing.
    EXPECT_EQ(rs.text("tw_recipient"), "");
    // Fields of an unsent message that are not in kCases and have to stay Null even though the row
    // itself is repaired.
    for (const char* f : {"tw_date_time_sent", "tw_priority"})
        EXPECT_TRUE(rs.isNull(f)) << "unsent message, " << f;
    EXPECT_TRUE(global->query("SELECT * FROM tw_recipients").isNull("tw_priority"));
    EXPECT_TRUE(global->query("SELECT * FROM tw_carriers").isNull("tw_priority"));
    EXPECT_TRUE(global->query("SELECT * FROM tw_presets").isNull("tw_index"));
    EXPECT_TRUE(global->query("SELECT * FROM tw_counters").isNull("tw_unique"));
}

// Looks at the defaults that are neither empty nor zero, together on one carrier, and at the name
// that was given and must stay.
TEST_F(NullRepair, CarrierWithOnlyANameBecomesAUsableTapCarrier)
{
    insert(*global, "tw_carriers", {{"tw_name", "Metro"}});
    schema::repair_nulls(*global, *user);
    platform::db::Recordset rs = global->query("SELECT * FROM tw_carriers");
    EXPECT_EQ(rs.text("tw_modem_settings"), "1200,e,7,1");
    EXPECT_EQ(rs.text("tw_dial_type"), "tap");
    EXPECT_EQ(rs.number("tw_maxchars"), 240);
    EXPECT_EQ(rs.text("tw_retries"), "0");
    EXPECT_EQ(rs.text("tw_name"), "Metro");
}

TEST_F(NullRepair, GoesOnPastAMissingTableOrField)
{
    // A global database without groups, and a carrier table that lacks a field.
    global->execute("DROP TABLE tw_groups");
    // The table is dropped and built again from a changed copy of its layout, which gives a table
    // that never had the field.
    global->execute("DROP TABLE tw_carriers");
    platform::db::TableDef carriers = schematest::global_table("tw_carriers");
    // Position 2 counts from zero, after tw_name and tw_phone_number. The table's two indexes are
    // on tw_name and tw_priority, so they can still be built without this field.
    carriers.fields.erase(carriers.fields.begin() + 2);  // tw_modem_settings
    global->createTable(carriers);
    insert(*global, "tw_carriers", {{"tw_name", "Metro"}});
    insert(*global, "tw_presets", {{"tw_index", 1}});
    schema::repair_nulls(*global, *user);
    platform::db::Recordset rs = global->query("SELECT * FROM tw_carriers");
    // The carrier's remaining fields must be filled although one listed field is absent from the
    // table.
    EXPECT_EQ(rs.text("tw_dial_type"), "tap");
    EXPECT_EQ(rs.text("tw_relay_server"), "");
    // Another table, checked to show that neither the dropped table nor the absent field ended the
    // whole repair.
    EXPECT_FALSE(global->query("SELECT * FROM tw_presets").isNull("tw_message"));
}

TEST_F(NullRepair, EmptyTablesStayEmpty)
{
    schema::repair_nulls(*global, *user);
    for (const QString& t : kGlobalTables)
        EXPECT_EQ(global->scalar("SELECT COUNT(*) FROM " + t).toInt(), 0) << t.toStdString();
    // With nothing to fill, the repair must still leave both connections without an open
    // transaction, or later work on them would end up inside it.
    EXPECT_FALSE(global->inTransaction());
    EXPECT_FALSE(user->inTransaction());
}

// A repair that runs while other work holds a transaction open on the connection writes nothing
// into it: the other work's rollback would take the repair with it, its commit would keep a repair
// it never asked for.
TEST_F(NullRepair, WritesNothingIntoATransactionAlreadyOpen)
{
    insertRows(*global, kGlobalTables);
    // Just one row counts here: insertRows stored an empty text in the other, and an empty text is
    // not Null.
    const QString before = global->scalar("SELECT COUNT(*) FROM tw_carriers WHERE tw_dial_type IS NULL").toString();
    // If there were nothing to repair, the equal counts further down would hold whatever the
    // repair did.
    ASSERT_NE(before, "0");
    global->begin();
    global->execute("INSERT INTO tw_groups (tw_group, tw_recipient) VALUES ('ops', 'bob')");
    schema::repair_nulls(*global, *user);
    // The outer transaction must still be open, so the repair may neither commit it nor roll it
    // back.
    EXPECT_TRUE(global->inTransaction());
    EXPECT_EQ(global->scalar("SELECT COUNT(*) FROM tw_carriers WHERE tw_dial_type IS NULL").toString(), before);
    global->rollback();
    // The count is taken again after the rollback, to see the table as it is once the other work
    // is gone.
    EXPECT_EQ(global->scalar("SELECT COUNT(*) FROM tw_carriers WHERE tw_dial_type IS NULL").toString(), before);
    // Once that work has ended, the repair runs.
    schema::repair_nulls(*global, *user);
    expectRepaired(*global, kGlobalTables);
}

}  // namespace
