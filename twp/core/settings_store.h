#pragma once
// The main program's settings: every row (category, name, value) of tw_settings of the global and
// of the user database, held in memory from the start to the end of the run. Reads and changes
// never touch a database; load fills the store from both tables and save writes it back whole.
//
// Categories: database, connector, logging, security, display (in both databases) and level (the
// global database only). A setting n of the first five is per user while the global level flag
// "user_" + n is non-zero: it is then read from and written to the user database, and a value the
// user database lacks is read from the global one and copied into the user's part of the store,
// so that the next save gives the user a personal copy. Level flags are never routed.
//
// Values in category security are access passwords: put() stores any text that is not already a
// password hash as its hash, so the store (and so the table) never holds one in the clear.
#include "platform/db/database.h"
#include "twp/core/open_databases.h"
#include "twp/core/setting_dictionary.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

namespace core {

enum class SettingsDb { Global, User };

// A row that save could not write (the table refuses a name over 40 or a value over 255
// characters). Neither the value nor the database's description of the error (which may quote
// it) is kept here: the value may be a secret.
struct RefusedSetting {
    SettingsDb db;
    QString category;
    QString name;
    int valueLength = 0;
    int errorNumber = 0;
};

struct SaveSettingsResult {
    bool globalSaved = false;  // the global table now holds exactly the store
    bool userSaved = false;  // the same for the user table (false when no user database)
    std::vector<RefusedSetting> refused;
};

class SettingsStore {
public:
    // database, connector, logging, security, display, level: the order of load and save.
    static const QStringList& categories();
    // The five categories the user database holds.
    static const QStringList& userCategories();

    // Replaces the store with the rows of both databases (without a user database the user part
    // is left empty). A row without a name is skipped; a category whose rows cannot be read stays
    // empty (lock and I/O errors are retried first).
    void load(const OpenDatabases& dbs);

    // Rewrites tw_settings of the global and then of the user database from the store, each in
    // one transaction, so a reader (the engine) sees either the old table or the new one. A row
    // the table refuses is left out, the others are written, and the row is listed in the
    // result. Lock and I/O errors go to the central error handler, which retries the whole table;
    // any other failure leaves that table as it was. A caller that writes the settings as part of
    // its own transactions (an upgrade step recording its version) has them joined.
    SaveSettingsResult save(const OpenDatabases& dbs,
                            platform::db::Transaction::Nesting nesting = platform::db::Transaction::Own);

    // The value, or Null (invalid QVariant) when the setting has none or the category is none of
    // the six. Reading a per-user setting that only the global store holds copies it to the user.
    QVariant get(const QString& category, const QString& name);
    // Sets the value in memory (text, number or truth value); a category none of the six stores
    // nothing.
    void put(const QString& category, const QString& name, const QVariant& value);

    QString getText(const QString& category, const QString& name);
    std::int32_t getLong(const QString& category, const QString& name);
    std::int32_t getFlag(const QString& category, const QString& name);

    // Whether the setting name (any category but level) is routed to the user database now. A
    // flag whose value is no number counts as not set.
    bool isPerUser(const QString& name) const;

    // One dictionary of the store (nullptr for user/level or an unknown category).
    const SettingDictionary* dictionary(SettingsDb db, const QString& category) const;
    void clear();

    // Tests: runs after each row save writes, while the table's transaction is open.
    void setSaveRowHook(std::function<void()> hook) { m_rowHook = std::move(hook); }

private:
    SettingDictionary* dict(SettingsDb db, const QString& lowerCategory);
    bool saveTable(platform::db::Database& db, SettingsDb which, std::vector<RefusedSetting>& refused,
                   platform::db::Transaction::Nesting nesting);

    std::array<SettingDictionary, 6> m_global;
    std::array<SettingDictionary, 5> m_user;
    std::function<void()> m_rowHook;
};

// The program-wide store and the procedures every window calls.
SettingsStore& settings_store();

void load_settings(const OpenDatabases& dbs);
QVariant get_setting(const QString& category, const QString& name);
void put_setting(const QString& category, const QString& name, const QVariant& value);
template <class T>
requires std::is_arithmetic_v<T>
void put_setting(const QString& category, const QString& name, T value)
{
    if constexpr (std::is_same_v<T, bool>)
        put_setting(category, name, QVariant(value));
    else if constexpr (std::is_integral_v<T>)
        put_setting(category, name, QVariant(qlonglong(value)));
    else
        put_setting(category, name, QVariant(double(value)));
}
QString get_setting_text(const QString& category, const QString& name);
std::int32_t get_setting_long(const QString& category, const QString& name);
std::int32_t get_setting_flag(const QString& category, const QString& name);
// Saves the program-wide store and tells the user (message box) about rows that were refused.
SaveSettingsResult save_settings(const OpenDatabases& dbs);

// The message about refused rows: names and lengths only, never a value.
QString refused_settings_text(const std::vector<RefusedSetting>& refused);

}  // namespace core
