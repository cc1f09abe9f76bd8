/*
 * Gives each test a new pair of databases with identical tables, open as `global` and `user`. The
 * static helpers put rows in and read them back with plain SQL, so a test can check a store
 * against the tables without going through that store. SetUp changes two process-wide switches
 * that TearDown sets again, so a derived fixture overriding either method has to call the base
 * one.
 */
#pragma once
// A global and a user database holding the two tables the settings and preset stores work on,
// in a temporary folder, and small helpers to put rows in and read them back.
#include "platform/db/database.h"
#include "platform/seams/program_exit.h"
#include "twp/core/open_databases.h"
#include "twp/core/password_hash.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace settings_test {

inline std::vector<platform::db::TableDef> tables()
{
    using platform::db::FieldType;
    return {
        {"tw_settings",
         {{"tw_id", FieldType::AutoLong},
          {"tw_category", FieldType::Text, 40},
          {"tw_name", FieldType::Text, 40},
          {"tw_value", FieldType::Text, 255}},
         {}},
        {"tw_presets",
         {{"tw_id", FieldType::AutoLong},
          {"tw_index", FieldType::Long},
          {"tw_description", FieldType::Text, 100},
          {"tw_recipient", FieldType::Text, 40},
          {"tw_message", FieldType::Text, 255}},
         {}},
    };
}

// The tables are made and opened anew for each test, so rows and ids of one test do not reach the
// next.
class DbFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setEndProgramThrows(true);
        core::set_password_hash_iterations(1000);  // hashing at full strength only slows tests down
        // A failed ASSERT leaves SetUp here; googletest then skips the test body but still runs
        // TearDown, so the switches above are reset.
        ASSERT_TRUE(dir.isValid());
        platform::db::Database::create(globalPath(), tables());
        platform::db::Database::create(userPath(), tables());
        global = platform::db::Database::open(globalPath());
        user = platform::db::Database::open(userPath());
    }
    void TearDown() override
    {
        core::set_password_hash_iterations(0);
        platform::setEndProgramThrows(false);
    }

    QString globalPath() const { return dir.path() + "/global.mdb"; }
    QString userPath() const { return dir.path() + "/user.mdb"; }
    // The user database goes out as a bare pointer and stays owned by the fixture. A test that
    // needs the case without a user database builds the same struct with nullptr.
    core::OpenDatabases dbs() { return {*global, user.get()}; }

    static void addSetting(platform::db::Database& db, const QString& category, const QVariant& name,
                           const QVariant& value)
    {
        // The parameters are named 0, 1 and 2 and take the values of the list in that order.
        db.execute("PARAMETERS 0 text, 1 text, 2 text; INSERT INTO tw_settings (tw_category, tw_name, tw_value) "
                   "VALUES ([0], [1], [2])",
                   {category, name, value});
    }

    // "category.name" -> value of every row, in the order of tw_id; repeated keys get a "#n".
    static std::map<QString, QString> settingRows(platform::db::Database& db)
    {
        std::map<QString, QString> rows;
        platform::db::Recordset r = db.query("SELECT tw_category, tw_name, tw_value FROM tw_settings ORDER BY tw_id");
        for (r.moveFirst(); !r.eof(); r.moveNext()) {
            QString key = r.text("tw_category") + "." + r.text("tw_name");
            // Three rows `display.max` become `display.max`, `display.max#2` and `display.max#3`,
            // so duplicates show up in a comparison instead of overwriting each other. Keys
            // compare with case: `max` and `MAX` are two keys without a suffix.
            for (int n = 2; rows.count(key); ++n)
                key = r.text("tw_category") + "." + r.text("tw_name") + "#" + QString::number(n);
            rows[key] = r.text("tw_value");
        }
        return rows;
    }

    static void addPreset(platform::db::Database& db, const QVariant& index, const QVariant& description,
                          const QVariant& recipient = QString(), const QVariant& message = QString())
    {
        db.execute("PARAMETERS 0 long, 1 text, 2 text, 3 text; INSERT INTO tw_presets "
                   "(tw_index, tw_description, tw_recipient, tw_message) VALUES ([0], [1], [2], [3])",
                   {index, description, recipient, message});
    }

    // The 100 rows a new database holds, with the given description for preset 1.
    static void addPresetRows(platform::db::Database& db, const QString& prefix)
    {
        platform::db::Transaction tx(db);
        // Indexes start at 1. Prefix "G" gives preset 3 the description "G3" and the message "G
        // text 3"; an empty prefix leaves both texts empty.
        for (int i = 1; i <= 100; ++i)
            addPreset(db, i, prefix.isEmpty() ? QString("") : prefix + QString::number(i), QString(""),
                      prefix.isEmpty() ? QString("") : prefix + " text " + QString::number(i));
        tx.commit();
    }

    static QString presetDescription(platform::db::Database& db, int index)
    {
        return db.scalar("PARAMETERS 0 long; SELECT tw_description FROM tw_presets WHERE (tw_index = [0])", {index})
            .toString();
    }

    // Has to stay above the two pointers: members go in reverse order, so both databases are
    // closed before the folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<platform::db::Database> global;
    std::unique_ptr<platform::db::Database> user;
};

}  // namespace settings_test
