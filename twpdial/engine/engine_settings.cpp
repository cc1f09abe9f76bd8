/*
 * Reads settings from the tw_settings tables of a global and a user database into memory and
 * answers lookups from there. load_settings fills a local EngineSettings, global sets first and
 * then user sets, and swaps it into the shared settings_store only when both reads succeed. A
 * lookup lowercases its category and name, and a "user_" flag in the "level" set decides whether
 * the user or the global set answers. The typed getters at the end convert what get_setting finds.
 */
#include "twpdial/engine/engine_settings.h"

#include "common/setting_values.h"
#include "platform/db/database.h"
#include "platform/seams/wait.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/engine_state.h"
#include "twpdial/engine/error_policy.h"
#include "twpdial/engine/startup.h"

namespace twpdial {

namespace {

// The position in this array is also the index into m_global and m_user, so loading and lookup
// must share this one order.
const std::array<QString, 3>& routedCategories()
{
    static const std::array<QString, 3> c{QStringLiteral("database"), QStringLiteral("connector"),
                                          QStringLiteral("logging")};
    return c;
}

// Compares exactly, so the caller must pass lower case; -1 means the category is not one of the
// routed ones.
int routedIndex(const QString& lowerCategory)
{
    const auto& c = routedCategories();
    for (size_t i = 0; i < c.size(); ++i)
        if (c[i] == lowerCategory)
            return int(i);
    return -1;
}

}  // namespace

void EngineSettings::fill(platform::db::Database& db, const QString& category, Set& set)
{
    set.clear();
    // The category is one of our own constants, never outside input.
    platform::db::Recordset rs = db.query(QStringLiteral("SELECT tw_name, tw_value ")
                                          + QStringLiteral("FROM tw_settings ")
                                          + QStringLiteral("WHERE (tw_category = '") + category + QStringLiteral("')"));
    platform::do_events();
    for (; !rs.eof(); rs.moveNext()) {
        const QVariant name = rs.value(0);
        // Rows with a null name are skipped, and a null value is stored as text, so a stored name
        // always has a string.
        if (!name.isNull() && name.isValid())
            set.insert(name.toString().toLower(), common::null_to_empty(rs.value(1)).toString());
        platform::do_events();
    }
}

void EngineSettings::loadGlobal(platform::db::Database& db)
{
    for (size_t i = 0; i < m_global.size(); ++i)
        fill(db, routedCategories()[i], m_global[i]);
    fill(db, QStringLiteral("level"), m_level);
}

void EngineSettings::loadUser(platform::db::Database& db)
{
    for (size_t i = 0; i < m_user.size(); ++i)
        fill(db, routedCategories()[i], m_user[i]);
}

// The flag is found by name alone, without the category: "user_length" would route "length" in all
// three categories. A missing flag means global.
bool EngineSettings::isPerUser(const QString& lowerName) const
{
    const auto it = m_level.constFind(QStringLiteral("user_") + lowerName);
    if (it == m_level.constEnd())
        return false;
    try {
        return common::setting_value_flag(*it) != 0;
    } catch (const platform::TwError&) {
        return false;  // a flag that is no number routes nothing
    }
}

// Gives an invalid QVariant for an unknown category or a name not stored. For example, "Logging",
// "Length" becomes index 2 and key "length"; if "user_length" is nonzero, m_user[2] is asked
// first, then m_global[2].
QVariant EngineSettings::get(const QString& category, const QString& name)
{
    const QString cat = category.toLower();
    const QString key = name.toLower();
    if (cat == QLatin1String("level")) {
        const auto it = m_level.constFind(key);
        return it == m_level.constEnd() ? QVariant() : QVariant(*it);
    }
    const int i = routedIndex(cat);
    if (i < 0)
        return {};
    const Set& global = m_global[size_t(i)];
    if (!isPerUser(key)) {
        const auto it = global.constFind(key);
        return it == global.constEnd() ? QVariant() : QVariant(*it);
    }
    Set& user = m_user[size_t(i)];
    if (const auto it = user.constFind(key); it != user.constEnd())
        return *it;
    const auto it = global.constFind(key);
    if (it == global.constEnd())
        return {};
    user.insert(key, *it);  // in memory only, until the next load
    // The iterator belongs to the global set, so the insert into the user set leaves it valid.
    return *it;
}

}  // namespace twpdial

namespace twpdial::mdlRHSched {

twpdial::EngineSettings& settings_store()
{
    static twpdial::EngineSettings store;
    return store;
}

void load_settings()
{
    open_database();
    // Filling a separate object keeps the store whole while fill calls do_events between rows, and
    // lets a failed load be dropped.
    twpdial::EngineSettings fresh;
    QString failure;
    try {
        fresh.loadGlobal(*state().global_db);
    } catch (const platform::TwError& e) {
        failure = e.description();
    }
    open_user_database();
    // After a global failure the user read is skipped, so the first error is the one reported.
    if (failure.isEmpty()) {
        try {
            fresh.loadUser(*state().user_db);
        } catch (const platform::TwError& e) {
            failure = e.description();
        }
    }
    close_user_database();

    // Said once when loads begin to fail, not at every tick while they go on failing.
    static bool failing = false;
    if (!failure.isEmpty()) {
        if (!failing)
            logit(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"),
                  QStringLiteral("Settings could not be read (") + failure
                      + QStringLiteral("); the previous settings stay in use"));
        failing = true;
        return;
    }
    // A good load rearms the message, so the next failure is logged again.
    failing = false;
    // Replaces everything at once, including the global values that get copied into the user sets.
    settings_store() = std::move(fresh);
}

QVariant get_setting(const QString& category, const QString& name) { return settings_store().get(category, name); }

std::int32_t get_setting_long(const QString& category, const QString& name)
{
    return trapped(QStringLiteral("Procedure: get_setting_long"),
                   [&] { return common::setting_value_long(get_setting(category, name)); });
}

std::int32_t get_setting_flag(const QString& category, const QString& name)
{
    return trapped(QStringLiteral("Procedure: get_setting_flag"),
                   [&] { return common::setting_value_flag(get_setting(category, name)); });
}

QString get_setting_text(const QString& category, const QString& name)
{
    return trapped(QStringLiteral("Procedure: get_setting_text"),
                   [&] { return common::setting_value_text(get_setting(category, name)); });
}

}  // namespace twpdial::mdlRHSched
