/*
 * Moves settings between the tw_settings tables and two arrays of dictionaries, one array per
 * database, with slots in the order of categories(). load fills the arrays slot by slot, get and
 * put consult the level flags on each call to choose an array, and save copies an array into rows
 * before it rewrites the table in a transaction. The typed getters and the free functions at the
 * end all go through these same methods, the latter on one shared store.
 */
#include "twp/core/settings_store.h"

#include "common/setting_values.h"
#include "platform/db/database.h"
#include "platform/seams/error_trap.h"
#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "common/db_retry.h"
#include "twp/core/password_hash.h"
#include "twp/core/store_errors.h"

namespace core {

namespace {

const QString kLevel = QStringLiteral("level");
const QString kSecurity = QStringLiteral("security");

// The comparison is case-sensitive, so callers pass lower case. An unknown category gives -1,
// which must be ruled out before the cast to size_t.
int categoryIndex(const QString& lowerCategory) { return int(SettingsStore::categories().indexOf(lowerCategory)); }

bool retryable(const platform::TwError& e) { return common::is_retryable_db_error(e.number()); }

}  // namespace

const QStringList& SettingsStore::categories()
{
    static const QStringList c = {QStringLiteral("database"), QStringLiteral("connector"), QStringLiteral("logging"),
                                  QStringLiteral("security"), QStringLiteral("display"),   kLevel};
    return c;
}

const QStringList& SettingsStore::userCategories()
{
    // Cutting off only the last category keeps the slots aligned: security is slot 3 in both
    // arrays.
    static const QStringList c = categories().mid(0, 5);
    return c;
}

SettingDictionary* SettingsStore::dict(SettingsDb db, const QString& lowerCategory)
{
    const int i = categoryIndex(lowerCategory);
    if (i < 0)
        return nullptr;
    if (db == SettingsDb::Global)
        return &m_global[size_t(i)];
    // level has index 5 and m_user has slots 0 to 4, so asking for the user's level gives nullptr.
    return i < int(m_user.size()) ? &m_user[size_t(i)] : nullptr;
}

const SettingDictionary* SettingsStore::dictionary(SettingsDb db, const QString& category) const
{
    // The cast lets both forms share one lookup; dict itself changes nothing, and the result is
    // const again.
    return const_cast<SettingsStore*>(this)->dict(db, category.toLower());
}

void SettingsStore::clear()
{
    for (auto& d : m_global)
        d.clear();
    for (auto& d : m_user)
        d.clear();
}

// ---- load -------------------------------------------------------------------------------------

void SettingsStore::load(const OpenDatabases& dbs)
{
    // dicts is generic because the two arrays differ in length; cats must not be longer than the
    // array passed with it.
    const auto loadFrom = [](platform::db::Database& db, const QStringList& cats, auto& dicts) {
        for (int i = 0; i < int(cats.size()); ++i) {
            // Fill a fresh dictionary and swap it in whole, so a reader never sees half a category.
            SettingDictionary fresh;
            run_skipping_failures(QStringLiteral("Procedure: load_settings"), [&] {
                // The handler may run this block again, so rows gathered by a failed attempt are
                // dropped first.
                fresh.clear();
                // The category is one of our own constants, never outside input.
                platform::db::Recordset r = db.query(
                    QStringLiteral("SELECT tw_name, tw_value FROM tw_settings WHERE (tw_category = '%1')")
                        .arg(cats[i]));
                for (r.moveFirst(); !r.eof(); r.moveNext()) {
                    if (r.isNull(QStringLiteral("tw_name")))
                        continue;  // a row without a name cannot be addressed; the next save drops it
                    // Names differing only in case share one entry: the later row's value wins,
                    // the first row's spelling stays.
                    fresh.set(r.text(QStringLiteral("tw_name")),
                              common::setting_text_form(common::null_to_empty(r.value(QStringLiteral("tw_value")))));
                }
            });
            // Events run after each swap, and a handler running then still finds the previous
            // contents in the categories not yet reached. The level flags come last, so routing
            // follows the old flags until then.
            dicts[size_t(i)] = std::move(fresh);
            platform::do_events();
        }
    };

    loadFrom(dbs.global, categories(), m_global);
    for (auto& d : m_user)
        d.clear();
    if (dbs.user)
        loadFrom(*dbs.user, userCategories(), m_user);
}

// ---- save -------------------------------------------------------------------------------------

bool SettingsStore::saveTable(platform::db::Database& db, SettingsDb which, std::vector<RefusedSetting>& refused,
                              platform::db::Transaction::Nesting nesting)
{
    // What is written is the store as it stands now; no event runs while the table is written.
    struct Row {
        QString category;
        QString name;
        QString value;
    };
    // The rows are copied once, outside the retried block, so a second attempt writes the same
    // contents even if the store has changed meanwhile.
    std::vector<Row> rows;
    const QStringList& cats = which == SettingsDb::Global ? categories() : userCategories();
    for (const QString& cat : cats)
        for (const auto& e : dict(which, cat)->entries())
            rows.push_back({cat, e.name, common::setting_text_form(e.value)});

    // Refusals are collected per attempt and passed on only if the table was saved; otherwise a
    // retry would list the same row twice.
    std::vector<RefusedSetting> refusedHere;
    const bool saved = run_skipping_failures(QStringLiteral("Procedure: save_settings"), [&] {
        refusedHere.clear();
        platform::db::Transaction tx(db, nesting);
        db.execute(QStringLiteral("DELETE FROM tw_settings"));
        for (const Row& row : rows) {
            // A retryable error abandons the whole attempt, while any other TwError costs only
            // this row. A value of 300 characters that the table refuses is noted with length 300,
            // and the loop goes on.
            try {
                // Name and value are bound as parameters, so quotes in them need no escaping; only
                // the constant category goes into the text.
                db.execute(QStringLiteral("PARAMETERS 0 text, 1 text; "
                                          "INSERT INTO tw_settings (tw_category, tw_name, tw_value) "
                                          "VALUES ('%1', [0], [1])")
                               .arg(row.category),
                           {row.name, row.value});
            } catch (const platform::TwError& e) {
                if (retryable(e))
                    throw;  // the whole table again, after the handler's pause
                refusedHere.push_back({which, row.category, row.name, int(row.value.size()), e.number()});
            }
            // This point is reached after a refused row too.
            if (m_rowHook)
                m_rowHook();
        }
        tx.commit();
    });
    if (saved)
        refused.insert(refused.end(), refusedHere.begin(), refusedHere.end());
    return saved;
}

SaveSettingsResult SettingsStore::save(const OpenDatabases& dbs, platform::db::Transaction::Nesting nesting)
{
    SaveSettingsResult result;
    // A global table that could not be saved does not keep the user table from being tried. Events
    // run between the two, and the user's rows are copied only afterwards, so a per-user change
    // made then is still written.
    result.globalSaved = saveTable(dbs.global, SettingsDb::Global, result.refused, nesting);
    platform::do_events();
    if (dbs.user) {
        result.userSaved = saveTable(*dbs.user, SettingsDb::User, result.refused, nesting);
        platform::do_events();
    }
    return result;
}

// ---- get and put --------------------------------------------------------------------------------

bool SettingsStore::isPerUser(const QString& name) const
{
    try {
        // Slot 5 is level, so this number must follow any change to categories(). For
        // Retry_Interval the flag looked up is user_retry_interval.
        return common::setting_value_flag(m_global[5].value(QStringLiteral("user_") + name.toLower())) != 0;
    } catch (const platform::TwError&) {
        return false;  // a flag that is no number routes nothing
    }
}

QVariant SettingsStore::get(const QString& category, const QString& name)
{
    const QString cat = category.toLower();
    const QString key = name.toLower();
    const int i = categoryIndex(cat);
    if (i < 0)
        return {};
    // level must leave here: it is never routed, and m_user has no slot for it.
    if (cat == kLevel)
        return m_global[size_t(i)].value(key);
    SettingDictionary& global = m_global[size_t(i)];
    if (!isPerUser(key))
        return global.value(key);
    SettingDictionary& user = m_user[size_t(i)];
    // Presence decides, not content: an empty value in the user's part still hides the global one.
    if (user.contains(key))
        return user.value(key);
    // Without this check, reading an unknown setting would add an empty entry to the user's part,
    // and the next save would write it.
    if (!global.contains(key))
        return {};
    // The copy is filed under the lower-case key, so the user's row may be spelled differently
    // from the global one.
    const QVariant v = global.value(key);
    user.set(key, v);  // from now on the user keeps a personal copy
    return v;
}

void SettingsStore::put(const QString& category, const QString& name, const QVariant& value)
{
    const QString cat = category.toLower();
    const QString key = name.toLower();
    const int i = categoryIndex(cat);
    if (i < 0)
        return;
    QVariant stored = value;
    // Hashing comes before the routing, so it covers both arrays. Empty text stays empty, and text
    // already in hash form is kept, so writing back a value that was read does not hash it twice.
    if (cat == kSecurity) {
        const QString text = common::setting_text_form(value);
        if (!text.isEmpty() && !is_password_hash(text))
            stored = hash_password(text);
    }
    // Testing level first keeps index 5 away from m_user. Changing a user_ flag moves no values:
    // the copy in the other array stays there and is simply no longer consulted.
    if (cat != kLevel && isPerUser(key))
        m_user[size_t(i)].set(key, stored);
    else
        m_global[size_t(i)].set(key, stored);
}

// Like the other typed getters, this goes through get, so a mere read can add the user's personal
// copy.
QString SettingsStore::getText(const QString& category, const QString& name)
{
    return common::setting_value_text(get(category, name));
}

std::int32_t SettingsStore::getLong(const QString& category, const QString& name)
{
    return common::setting_value_long(get(category, name));
}

// Unlike isPerUser, this does not catch a TwError from the conversion; it reaches the caller.
std::int32_t SettingsStore::getFlag(const QString& category, const QString& name)
{
    return common::setting_value_flag(get(category, name));
}

// ---- the program-wide store -----------------------------------------------------------------------

SettingsStore& settings_store()
{
    // Built on the first call, so it can be used whatever the order in which other static objects
    // are set up.
    static SettingsStore store;
    return store;
}

void load_settings(const OpenDatabases& dbs) { settings_store().load(dbs); }
QVariant get_setting(const QString& category, const QString& name) { return settings_store().get(category, name); }
void put_setting(const QString& category, const QString& name, const QVariant& value)
{
    settings_store().put(category, name, value);
}
QString get_setting_text(const QString& category, const QString& name)
{
    return settings_store().getText(category, name);
}
std::int32_t get_setting_long(const QString& category, const QString& name)
{
    return settings_store().getLong(category, name);
}
std::int32_t get_setting_flag(const QString& category, const QString& name)
{
    return settings_store().getFlag(category, name);
}

SaveSettingsResult save_settings(const OpenDatabases& dbs)
{
    // The box comes after both tables are finished, so it does not hold up the writing. A table
    // that failed as a whole adds no refusals and raises no box here; callers learn of it from
    // globalSaved and userSaved.
    SaveSettingsResult result = settings_store().save(dbs);
    if (!result.refused.empty())
        platform::msgbox(refused_settings_text(result.refused), platform::Buttons::Ok,
                         QStringLiteral("Settings Not Saved"), platform::Icon::Warning);
    return result;
}

QString refused_settings_text(const std::vector<RefusedSetting>& refused)
{
    QString text = QStringLiteral("These settings could not be saved. A setting's name holds at most 40 "
                                  "characters and its value at most 255.");
    // One line per row, global refusals first because that table is saved first, for example
    // "display.title (user database, value of 300 characters)". An empty list would give the
    // opening sentences alone, so save_settings checks for that beforehand.
    for (const auto& r : refused) {
        text += QStringLiteral("\n%1.%2 (%3 database, value of %4 characters)")
                    .arg(r.category, r.name,
                         r.db == SettingsDb::Global ? QStringLiteral("global") : QStringLiteral("user"))
                    .arg(r.valueLength);
    }
    return text;
}

}  // namespace core
