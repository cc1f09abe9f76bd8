#include "twp/schema/create_database.h"

#include "common/queue_indexes.h"
#include "platform/db/database.h"
#include "twp/schema/global_layout.h"

namespace schema {

namespace {

// Each statement is the same text for every row; only the bound values change.
const QString kInsertCounter = QStringLiteral("PARAMETERS 0 long; "
                                              "INSERT INTO tw_counters (tw_unique) VALUES ([0])");
const QString kInsertPreset = QStringLiteral(
    "PARAMETERS 0 long, 1 text, 2 text, 3 text; "
    "INSERT INTO tw_presets (tw_index, tw_description, tw_recipient, tw_message) "
    "VALUES ([0], [1], [2], [3])");
const QString kInsertSetting = QStringLiteral("PARAMETERS 0 text, 1 text, 2 text; "
                                              "INSERT INTO tw_settings (tw_category, tw_name, tw_value) "
                                              "VALUES ([0], [1], [2])");

void writeRows(platform::db::Database& db, const DefaultRows& rows)
{
    // One transaction: the rows go in at one commit instead of one per row. The file is still a
    // temporary one, so nobody else sees it half filled either way.
    platform::db::Transaction tx(db);
    if (rows.counter)
        db.execute(kInsertCounter, {rows.counterSeed});
    for (const PresetRow& p : rows.presets)
        db.execute(kInsertPreset, {p.index, p.description, p.recipient, p.message});
    for (const SettingRow& s : rows.settings)
        db.execute(kInsertSetting, {s.category, s.name, s.value});
    tx.commit();
}

}  // namespace

void createDatabase(const QString& path, const std::vector<platform::db::TableDef>& tables, const DefaultRows& rows)
{
    platform::db::Database::create(path, tables, [&rows](platform::db::Database& db) {
        writeRows(db, rows);
        common::add_queue_indexes(db);
    });
}

}  // namespace schema

namespace schema {

void CreateNewGlobalDatabase(const QString& path)
{
    schema::createDatabase(path, schema::globalTables(), schema::globalDefaultRows());
}

void CreateNewUserDatabase(const QString& path)
{
    schema::createDatabase(path, schema::userTables(), schema::userDefaultRows());
}

}  // namespace schema
