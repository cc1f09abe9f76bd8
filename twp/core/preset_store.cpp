#include "twp/core/preset_store.h"

#include "common/db_retry.h"
#include "common/setting_values.h"
#include "platform/db/database.h"
#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/db_access.h"
#include "twp/core/settings_store.h"
#include "twp/core/store_errors.h"

namespace core {

namespace {

struct StoredPreset {
    qint64 index;
    QString description;
    QString recipient;
    QString message;
};

QString text(const platform::db::Recordset& r, const char* field)
{
    return common::setting_text_form(common::null_to_empty(r.value(QLatin1String(field))));
}

// Every row with a number, in the order of the numbers (the order the rows were stored in among
// equal numbers, so the later of two rows with one number wins as it always did).
std::vector<StoredPreset> readPresets(platform::db::Database& db)
{
    std::vector<StoredPreset> rows;
    platform::db::Recordset r = db.query(QStringLiteral("SELECT tw_index, tw_description, tw_recipient, tw_message "
                                                        "FROM tw_presets ORDER BY tw_index, tw_id"));
    for (r.moveFirst(); !r.eof(); r.moveNext()) {
        if (r.isNull(QStringLiteral("tw_index")))
            continue;
        rows.push_back({r.number(QStringLiteral("tw_index")), text(r, "tw_description"), text(r, "tw_recipient"),
                        text(r, "tw_message")});
    }
    return rows;
}

void fill(PresetTable& table, const std::vector<StoredPreset>& rows)
{
    for (const auto& p : rows) {
        if (p.index < 0 || p.index > kPresetCount + 1)
            continue;
        // Column 0 keeps a place for the sign of the number, as the number-to-text form does.
        table[size_t(p.index)] = {QLatin1Char(' ') + QString::number(p.index), p.description, p.message, p.recipient};
    }
}

// The marker says the user's own set exists, so it goes only into a table that holds presets:
// marking an empty table would show blank presets from then on instead of the global ones.
void ensureMarker(platform::db::Database& db)
{
    const QVariant presets = db.scalar(
        QStringLiteral("SELECT COUNT(*) FROM tw_presets WHERE (tw_index BETWEEN 1 AND %1)").arg(kPresetCount));
    if (presets.toLongLong() == 0)
        return;
    const QVariant n = db.scalar(
        QStringLiteral("SELECT COUNT(*) FROM tw_presets WHERE (tw_index = %1)").arg(kUserPresetsMarker));
    if (n.toLongLong() == 0)
        db.execute(QStringLiteral("INSERT INTO tw_presets (tw_index, tw_description, tw_recipient, tw_message) "
                                  "VALUES (%1, '', '', '')")
                       .arg(kUserPresetsMarker));
}

bool userPresetsFlag() { return settings_store().isPerUser(QStringLiteral("presets")); }

bool missingStructure(const platform::TwError& e)
{
    const auto* db = dynamic_cast<const platform::db::DbError*>(&e);
    return db
        && (db->condition() == platform::db::Condition::MissingTable
            || db->condition() == platform::db::Condition::MissingField);
}

// The presets live only in memory until a save reaches the database: the user is told when one
// did not, so that nothing is lost without a word.
void report(const PresetSave& saved)
{
    const QString title = QStringLiteral("Preset Messages");
    if (!saved.written) {
        platform::msgbox(QStringLiteral("The preset messages could not be saved."), platform::Buttons::Ok, title,
                         platform::Icon::Warning);
        return;
    }
    if (saved.refused.empty())
        return;
    QStringList numbers;
    for (int n : saved.refused)
        numbers << QString::number(n);
    platform::msgbox(QStringLiteral("These presets could not be saved: %1").arg(numbers.join(QStringLiteral(", "))),
                     platform::Buttons::Ok, title, platform::Icon::Warning);
}

}  // namespace

std::optional<PresetSave> load_presets(PresetTable& table, bool userPresets, const OpenDatabases& dbs)
{
    const QString procedure = QStringLiteral("Procedure: load_presets");
    if (userPresets && dbs.user) {
        std::vector<StoredPreset> rows;
        const bool read = run_skipping_failures(procedure, [&] { rows = readPresets(*dbs.user); });
        platform::do_events();
        bool marked = false;
        const StoredPreset* first = nullptr;
        for (const auto& p : rows) {
            if (p.index == kUserPresetsMarker)
                marked = true;
            else if (p.index >= 0 && !first)
                first = &p;
        }
        const bool setUp = read && (marked || (first && !first->description.isEmpty()));
        if (setUp) {
            fill(table, rows);
            if (!marked) {
                run_skipping_failures(procedure, [&] {
                    platform::db::Transaction tx(*dbs.user);
                    ensureMarker(*dbs.user);
                    tx.commit();
                });
            }
            return std::nullopt;
        }
    }

    std::vector<StoredPreset> rows;
    if (!run_skipping_failures(procedure, [&] { rows = readPresets(dbs.global); }))
        return std::nullopt;
    platform::do_events();
    fill(table, rows);
    if (userPresets)
        return save_presets(table, true, dbs);  // the user starts with a copy of the global presets
    return std::nullopt;
}

PresetSave save_presets(const PresetTable& table, bool userPresets, const OpenDatabases& dbs)
{
    PresetSave out;
    if (userPresets && !dbs.user)
        return out;
    platform::db::Database& db = userPresets ? *dbs.user : dbs.global;
    std::vector<int>& refused = out.refused;
    out.written = run_skipping_failures(QStringLiteral("Procedure: save_presets"), [&] {
        refused.clear();
        platform::db::Transaction tx(db);
        for (int i = 1; i <= kPresetCount; ++i) {
            const PresetRow& row = table[size_t(i)];
            try {
                db.execute(QStringLiteral("PARAMETERS 0 text, 1 text, 2 text, 3 long; "
                                          "UPDATE tw_presets "
                                          "SET tw_description = [0], tw_recipient = [1], tw_message = [2] "
                                          "WHERE (tw_index = [3])"),
                           {row[1], row[3], row[2], i});
            } catch (const platform::TwError& e) {
                // A table or field that is not there refuses every preset: nothing can be saved.
                if (common::is_retryable_db_error(e.number()) || missingStructure(e))
                    throw;
                refused.push_back(i);  // this preset keeps its stored row
            }
        }
        if (userPresets) {
            try {
                ensureMarker(db);
            } catch (const platform::TwError& e) {
                if (common::is_retryable_db_error(e.number()))
                    throw;  // without the marker a set with a filled first preset is still found
            }
        }
        tx.commit();
    });
    if (!out.written)
        refused.clear();
    return out;
}

PresetTable& preset_table()
{
    static PresetTable table;
    return table;
}

void load_presets()
{
    const std::optional<PresetSave> copy = with_databases(
        [](const OpenDatabases& dbs) { return load_presets(preset_table(), userPresetsFlag(), dbs); });
    if (copy)
        report(*copy);
}

bool save_presets()
{
    const PresetSave saved = with_databases(
        [](const OpenDatabases& dbs) { return save_presets(preset_table(), userPresetsFlag(), dbs); });
    report(saved);
    return saved.written && saved.refused.empty();
}

}  // namespace core
