#pragma once
// The engine's read-only copy of the settings: the categories database, connector and logging of
// both databases and the level flags of the global one, reloaded at start-up, at every tick and
// for every new carrier of a pass. The engine never writes a setting.
//
// Lookups apply the per-user rule: while the global level flag "user_" + name is set (a non-zero
// number), a setting of database, connector or logging is taken from the user database, or, when
// the user database lacks it, from the global one (and kept in memory as the user's, until the
// next load). Category security and display are not loaded; level comes from the global database
// only. Names and categories compare without regard to case.
//
// A load builds a fresh copy and puts it in place only when every query succeeded: a failing load
// (a locked or damaged table) leaves the previous settings in use, so one bad moment never turns
// the engine's configuration into zeros and empty texts.
#include <QHash>
#include <QString>
#include <QVariant>
#include <array>
#include <cstdint>

namespace platform::db {
class Database;
}

namespace twpdial {

class EngineSettings {
public:
    // Fills the global sets; raises the database's error when a query fails.
    void loadGlobal(platform::db::Database& db);
    // Fills the user sets; raises the database's error when a query fails.
    void loadUser(platform::db::Database& db);

    // The value (the stored text; the empty text for a Null value) or an invalid QVariant.
    QVariant get(const QString& category, const QString& name);

private:
    using Set = QHash<QString, QString>;  // lower-case name -> value
    static void fill(platform::db::Database& db, const QString& category, Set& set);
    bool isPerUser(const QString& lowerName) const;

    std::array<Set, 3> m_global;  // database, connector, logging
    Set m_level;
    std::array<Set, 3> m_user;
};

}  // namespace twpdial

namespace twpdial::mdlRHSched {

twpdial::EngineSettings& settings_store();

// Reloads the settings from both databases (opening the global one when needed, the user one for
// the load only). A load that fails keeps the previous settings; the first of a series of failed
// loads is logged.
void load_settings();

// The setting's value, or an invalid QVariant (none).
QVariant get_setting(const QString& category, const QString& name);

// The typed getters of the engine (the main program has its own over its settings store; both
// read a value the same way, common/setting_values.h). A value that cannot be read goes to the
// module's error routine.
std::int32_t get_setting_long(const QString& category, const QString& name);  // 0 when none
std::int32_t get_setting_flag(const QString& category, const QString& name);  // 0 when none or ""
QString get_setting_text(const QString& category, const QString& name);  // escapes decoded

}  // namespace twpdial::mdlRHSched
