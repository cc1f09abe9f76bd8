/*
 * Carries a global database through the older layouts step by step, and from 500 on the user
 * database with it when there is one. A step works inside a transaction on each database it
 * changes, so an exception on the way leaves before the commit. Up to 302 the layout number is the
 * tw_dbversion column of the settings row; from 500 it is a database.version row, which the last
 * two steps write through the settings store. The steps build on each other's fields and have to
 * run in order.
 */
#include "twp/upgrade/layout_steps.h"

#include "platform/db/database.h"
#include "platform/db/sqlite_error.h"
#include "twp/core/settings_store.h"
#include "twp/upgrade/carrier_conversion.h"
#include "twp/upgrade/settings_rows.h"

#include <QFile>
#include <optional>

namespace upgrade {

namespace {

using platform::db::Condition;
using platform::db::DbError;
using platform::db::FieldType;

const QString kRecipients = QStringLiteral("tw_recipients");
const QString kCarriers = QStringLiteral("tw_carriers");
const QString kMessages = QStringLiteral("tw_messages");
const QString kSettings = QStringLiteral("tw_settings");
const QString kPresets = QStringLiteral("tw_presets");
const QString kCounters = QStringLiteral("tw_counters");

const QString kInsertSetting = QStringLiteral(
    "PARAMETERS 0 text, 1 text, 2 text; INSERT INTO tw_settings (tw_category, tw_name, tw_value) VALUES ([0], [1], [2])");

[[noreturn]] void noCurrentRecord() { throw DbError(Condition::Other, QStringLiteral("No current record.")); }

platform::db::FieldDef text(const char* name, int size) { return {QString::fromLatin1(name), FieldType::Text, size}; }
platform::db::FieldDef typed(const char* name, FieldType t) { return {QString::fromLatin1(name), t, 0}; }

platform::db::IndexDef plainIndex(const char* name, const char* field)
{
    return {QString::fromLatin1(name), {QString::fromLatin1(field)}, false, false, {}};
}

bool hasField(platform::db::Database& db, const QString& table, const QString& field)
{
    for (const platform::db::FieldInfo& f : db.fields(table))
        if (f.name.compare(field, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Sets the old layout number in the one settings row (the layouts before 500 keep it there).
void writeOldLayout(platform::db::Database& db, int layout)
{
    // The subselect limits the update to the row with the lowest rowid. On an empty table
    // min(rowid) is Null, the comparison matches nothing and the count of changed rows is 0, which
    // is how the missing row is noticed.
    const int changed = db.execute(
        QStringLiteral("UPDATE tw_settings SET tw_dbversion = ? WHERE rowid = (SELECT min(rowid) FROM tw_settings)"),
        {layout});
    if (changed == 0)
        noCurrentRecord();
}

// The new database.version written through the store to both databases, inside the transactions
// the caller holds on them: a refused row or table fails the step.
void saveVersion(core::SettingsStore& store, platform::db::Database& global, platform::db::Database* user,
                 const char* version)
{
    store.put(QStringLiteral("database"), QStringLiteral("version"), QString::fromLatin1(version));
    // The version goes in with the step's change, in its transactions.
    const core::SaveSettingsResult r = store.save({global, user}, platform::db::Transaction::JoinCaller);
    // A save that reached just one of the databases counts as failed, and so does a single refused
    // row: a database without the new version would not match its changed layout. Without a user
    // database, userSaved is not looked at.
    if (!r.globalSaved || (user && !r.userSaved) || !r.refused.empty())
        throw DbError(Condition::Other,
                      QStringLiteral("The settings could not be written back with database.version %1.")
                          .arg(QLatin1String(version)));
}

// Exchanges recipient and text of every preset that names a recipient.
void exchangePresets(platform::db::Database& db, const QString& which)
{
    // Stands if the field list gives no Text size for tw_recipient; it is the width
    // convert302to500 creates the column with.
    int recipientSize = 40;
    for (const platform::db::FieldInfo& f : db.fields(kPresets))
        if (f.name.compare(QLatin1String("tw_recipient"), Qt::CaseInsensitive) == 0 && f.type == FieldType::Text)
            recipientSize = f.size;
    platform::db::Recordset rs = db.query(QStringLiteral("SELECT tw_index, tw_recipient, tw_message FROM tw_presets"));
    for (; !rs.eof(); rs.moveNext()) {
        if (rs.isNull(QStringLiteral("tw_recipient")) || rs.text(QStringLiteral("tw_recipient")).isEmpty())
            continue;
        // A preset naming a recipient but without a text moves the name into the text and keeps
        // an empty recipient, rather than stopping on the Null.
        const QString message = rs.text(QStringLiteral("tw_message"));
        // Both values are read before the edit, since the first setValue overwrites the field the
        // recipient came from.
        const QString recipient = rs.text(QStringLiteral("tw_recipient"));
        // The text moves into a field that may be narrower: 40 characters fit a field of 40, 41
        // raise. Rows exchanged before that belong to the caller's transaction, which has not been
        // committed.
        if (message.size() > recipientSize)
            throw DbError(Condition::FieldTooSmall,
                          QStringLiteral("Preset %1 of the %2 database cannot be exchanged: its text of %3 characters "
                                         "does not fit the recipient's field of %4, and nothing is cut.")
                              .arg(rs.number(QStringLiteral("tw_index")))
                              .arg(which)
                              .arg(message.size())
                              .arg(recipientSize));
        rs.edit();
        rs.setValue(QStringLiteral("tw_recipient"), message);
        rs.setValue(QStringLiteral("tw_message"), recipient);
        rs.update();
    }
}

}  // namespace

void convert300to301(platform::db::Database& g)
{
    platform::db::Transaction tx(g);
    g.addField(kRecipients, text("tw_extra1", 80));
    g.addField(kRecipients, text("tw_extra2", 80));
    // Existing rows hold Null in an added field; they get empty texts instead.
    g.execute(QStringLiteral("update tw_recipients set tw_extra1 = '', tw_extra2 = ''"));
    g.addField(kSettings, text("tw_extra1_label", 20));
    g.addField(kSettings, text("tw_extra2_label", 20));
    const int changed = g.execute(
        QStringLiteral("UPDATE tw_settings SET tw_dbversion = 301, tw_extra1_label = 'Comment1', tw_extra2_label = "
                       "'Comment2' WHERE rowid = (SELECT min(rowid) FROM tw_settings)"));
    if (changed == 0)
        noCurrentRecord();
    tx.commit();
}

void convert301to302(platform::db::Database& g)
{
    platform::db::Transaction tx(g);
    // Made anew, the password field is a Text(80) standing last in the table, values and Nulls kept.
    g.addField(kCarriers, text("tw_temp", 80));
    // tw_temp carries the passwords across the drop: it is filled before tw_password goes and
    // copied back before it is dropped itself. Another order would lose them.
    g.execute(QStringLiteral("update tw_carriers set tw_temp = tw_password"));
    g.dropField(kCarriers, QStringLiteral("tw_password"));
    g.addField(kCarriers, text("tw_password", 80));
    g.execute(QStringLiteral("update tw_carriers set tw_password = tw_temp"));
    g.dropField(kCarriers, QStringLiteral("tw_temp"));
    writeOldLayout(g, 302);
    tx.commit();
}

void convert302to500(platform::db::Database& g, const OlderSources& src)
{
    // The order below matters: the carriers take their relay values from the old settings columns
    // and their login from tw_password, so both are read before those columns are dropped. The new
    // tables are made inside this transaction too.
    platform::db::Transaction tx(g);

    // Carriers: the new fields, then every row converted.
    g.addField(kCarriers, typed("tw_relay_mail", FieldType::Boolean));
    g.addField(kCarriers, text("tw_relay_server", 80));
    g.addField(kCarriers, typed("tw_auth_type", FieldType::Integer));
    g.addField(kCarriers, text("tw_auth_user", 80));
    g.addField(kCarriers, text("tw_auth_pass", 80));
    platform::db::Recordset old = g.query(
        QStringLiteral("select tw_domain, tw_relay_mail, tw_smtp_relay from tw_settings"));
    if (old.eof())
        noCurrentRecord();
    const QVariant domain = old.value(QStringLiteral("tw_domain"));
    const bool relayMail = old.flag(QStringLiteral("tw_relay_mail"));
    const QString relayServer = old.text(QStringLiteral("tw_smtp_relay"));
    platform::db::Recordset carriers = g.query(
        QStringLiteral("select tw_dial_type, tw_password, tw_auth_type, tw_auth_user, tw_auth_pass, tw_relay_mail, "
                       "tw_relay_server, tw_modem_settings from tw_carriers"));
    for (; !carriers.eof(); carriers.moveNext()) {
        // Relay flag and server are the same for each carrier, because the old layout keeps a
        // single pair in tw_settings; dial type, password and modem settings are the carrier's
        // own.
        const ConvertedCarrier c = convert_carrier({carriers.value(QStringLiteral("tw_dial_type")),
                                                    carriers.value(QStringLiteral("tw_password")),
                                                    carriers.value(QStringLiteral("tw_modem_settings"))},
                                                   relayMail, relayServer);
        carriers.edit();
        carriers.setValue(QStringLiteral("tw_dial_type"), c.dialType);
        carriers.setValue(QStringLiteral("tw_auth_type"), c.authType);
        carriers.setValue(QStringLiteral("tw_auth_user"), c.authUser);
        carriers.setValue(QStringLiteral("tw_auth_pass"), c.authPass);
        carriers.setValue(QStringLiteral("tw_relay_mail"), c.relayMail);
        carriers.setValue(QStringLiteral("tw_relay_server"), c.relayServer);
        carriers.setValue(QStringLiteral("tw_modem_settings"), c.modemSettings);
        carriers.update();
    }
    g.dropField(kCarriers, QStringLiteral("tw_password"));

    for (const char* f : {"tw_trustsend", "tw_trustsend_index", "tw_notify_only", "tw_notify_code"})
        g.dropField(kRecipients, QString::fromLatin1(f));
    g.dropField(kMessages, QStringLiteral("tw_trustsend_index"));

    // Settings: the row form's fields, its rows, then the old option columns gone. The old row
    // stays, without category, name or value, until the settings are next written whole.
    g.addField(kSettings, typed("tw_id", FieldType::AutoLong));
    g.addField(kSettings, text("tw_category", 40));
    g.addField(kSettings, text("tw_name", 40));
    g.addField(kSettings, text("tw_value", 255));
    // Read before the new rows are inserted into this same table, while it holds nothing but old
    // content and its option columns still exist.
    platform::db::Recordset row = g.query(QStringLiteral("SELECT * FROM tw_settings"));
    if (row.eof())
        noCurrentRecord();
    OldSettings s;
    s.purgeAfter = row.value(QStringLiteral("tw_purge_after"));
    s.retries = row.value(QStringLiteral("tw_retries"));
    s.retryInterval = row.value(QStringLiteral("tw_retry_interval"));
    s.dialPrefix = row.value(QStringLiteral("tw_dial_prefix"));
    s.port = row.value(QStringLiteral("tw_port"));
    s.archiveLogs = row.value(QStringLiteral("tw_archive_logs"));
    s.logLength = row.value(QStringLiteral("tw_log_length"));
    s.adminPassword = row.value(QStringLiteral("tw_admin_password"));
    s.superPassword = row.value(QStringLiteral("tw_super_password"));
    s.userPassword = row.value(QStringLiteral("tw_user_password"));
    s.extra1Label = row.value(QStringLiteral("tw_extra1_label"));
    s.extra2Label = row.value(QStringLiteral("tw_extra2_label"));
    s.domain = domain;
    // A Null counter would start the transaction numbers again at 1, over numbers the message
    // history holds already: it carries on from the highest of those instead.
    qint64 counter = 0;
    // If tw_unique is Null and the highest tw_transaction is 4711, counter becomes 4711; a stored
    // number is taken as it is, without a look at the messages.
    if (row.isNull(QStringLiteral("tw_unique")))
        counter = g.scalar(QStringLiteral("SELECT max(tw_transaction) FROM tw_messages")).toLongLong();
    else
        counter = row.number(QStringLiteral("tw_unique"));
    // The first of these rows is database.version with 500, which takes over from tw_dbversion as
    // the layout number.
    for (const SettingsRow& r : layout500_settings_rows(s, src.options, src.modemDebugMarker))
        g.execute(kInsertSetting, {r.category, r.name, r.value});

    // Values still wanted have been read into s, domain, the relay locals and counter.
    // tw_log_to_disk, tw_log_detail, tw_dns1 and tw_dns2 are dropped without being carried over:
    // the new rows get fixed DNS texts and a logging level that depends on the marker.
    for (const char* f : {"tw_dbversion", "tw_retries", "tw_retry_interval", "tw_log_to_disk", "tw_log_detail",
                          "tw_purge_after", "tw_archive_logs", "tw_log_length", "tw_dial_prefix", "tw_unique",
                          "tw_port", "tw_domain", "tw_dns1", "tw_dns2", "tw_relay_mail", "tw_smtp_relay"})
        g.dropField(kSettings, QString::fromLatin1(f));
    // This column need not be there, so it is looked for before it is dropped.
    if (hasField(g, kSettings, QStringLiteral("tw_remove_from")))
        g.dropField(kSettings, QStringLiteral("tw_remove_from"));
    for (const char* f :
         {"tw_admin_password", "tw_super_password", "tw_user_password", "tw_extra1_label", "tw_extra2_label"})
        g.dropField(kSettings, QString::fromLatin1(f));

    // Presets: 100 rows, then the older file's records over the first of them.
    g.createTable({kPresets,
                   {typed("tw_id", FieldType::AutoLong), typed("tw_index", FieldType::Long),
                    text("tw_description", 100), text("tw_recipient", 40), text("tw_message", 255)},
                   {}});
    for (int n = 1; n <= 100; ++n)
        g.execute(QStringLiteral("PARAMETERS 0 long, 1 text, 2 text, 3 text; INSERT INTO tw_presets (tw_index, "
                                 "tw_description, tw_recipient, tw_message) VALUES ([0], [1], [2], [3])"),
                  {n, n <= 5 ? QStringLiteral("Prog %1").arg(n) : QString(), QString(), QString()});
    g.createTable({kCounters, {typed("tw_id", FieldType::AutoLong), typed("tw_unique", FieldType::Long)}, {}});
    g.execute(QStringLiteral("INSERT INTO tw_counters (tw_unique) VALUES (?)"), {counter});
    for (int n = 1; n <= 100; ++n) {
        // Record n is presets[n - 1]: with 3 records, n = 3 takes the last one and n = 4 gets an
        // entry of empty strings.
        const PresetEntry e = n <= int(src.presets.size()) ? src.presets[n - 1] : PresetEntry{};
        // Rows are tried one by one so that a single oversized record, say a recipient of 41
        // characters for a field of 40, costs that preset alone; other errors still end the step.
        try {
            // A PresetEntry runs description, message, recipient, while the columns are listed
            // description, recipient, message, hence e[2] before e[1]. The presets then stand in
            // their final places, and convert501to502 has to leave them alone through
            // exchangeGlobal.
            g.execute(QStringLiteral("UPDATE tw_presets SET tw_description = ?, tw_recipient = ?, tw_message = ? "
                                     "WHERE tw_index = ?"),
                      {e[0], e[2], e[1], n});
        } catch (const DbError& err) {
            // A record too long for its fields is passed over as the preset writer passes over a
            // row it cannot store; the preset stays empty.
            if (err.condition() != Condition::FieldTooSmall)
                throw;
            g.execute(QStringLiteral("UPDATE tw_presets SET tw_description = '', tw_recipient = '', tw_message = '' "
                                     "WHERE tw_index = ?"),
                      {n});
        }
    }

    g.createIndex(kSettings, plainIndex("tw_settings_id_index", "tw_id"));
    g.createIndex(kSettings, plainIndex("tw_settings_category_index", "tw_category"));
    g.createIndex(kPresets, plainIndex("tw_presets_id_index", "tw_id"));
    g.createIndex(kCounters, plainIndex("tw_counters_id_index", "tw_id"));
    tx.commit();
}

void convert500to501(platform::db::Database& g, platform::db::Database* user, core::SettingsStore& store)
{
    platform::db::Transaction tg(g);
    std::optional<platform::db::Transaction> tu;
    if (user)
        tu.emplace(*user);
    g.addField(kRecipients, typed("tw_priority", FieldType::Long));
    g.addField(kCarriers, typed("tw_priority", FieldType::Long));
    g.createIndex(kCarriers, plainIndex("priority_index", "tw_priority"));
    g.dropField(kCarriers, QStringLiteral("tw_pulse"));
    g.addField(kMessages, typed("tw_priority", FieldType::Long));
    g.createIndex(kMessages, plainIndex("priority_index", "tw_priority"));
    // Rows from before have Null in the new field; 100 gives them all the same priority.
    g.execute(QStringLiteral("UPDATE tw_carriers SET tw_priority = 100"));
    g.execute(QStringLiteral("UPDATE tw_recipients SET tw_priority = 100"));
    g.execute(QStringLiteral("UPDATE tw_messages SET tw_priority = 100"));
    // Comes before either commit, because saveVersion joins the open transactions instead of
    // opening its own.
    saveVersion(store, g, user, "501");
    tg.commit();
    if (tu)
        tu->commit();
}

void convert501to502(platform::db::Database& g, platform::db::Database* user, core::SettingsStore& store,
                     bool exchangeGlobal, const std::function<void()>& betweenCommits)
{
    // The copy the user database is put back from should the global one fail after it committed,
    // so that no preset table is ever exchanged twice.
    QString restore;
    if (user) {
        // The copy is taken before the transactions open, so it holds the user database as it was
        // before this step.
        restore = user->path() + QStringLiteral(".convert501to502");
        user->backupTo(restore);
    }
    // The destructor deletes the copy on return and on exception alike. Declared before both
    // transactions, it is destroyed after them, and the copy outlives the handler below that may
    // need it. An empty path means no user database and nothing to delete.
    struct RemoveCopy {
        QString path;
        ~RemoveCopy()
        {
            if (!path.isEmpty())
                QFile::remove(path);
        }
    } removeCopy{restore};

    std::optional<platform::db::Transaction> tu;
    if (user)
        tu.emplace(*user);
    platform::db::Transaction tg(g);
    // An exchange is its own inverse: recipient OPS with text Call becomes recipient Call with
    // text OPS, and a second pass would turn it back. For that reason the exchange and the version
    // number go into the same transaction.
    if (user)
        exchangePresets(*user, QStringLiteral("user"));
    if (exchangeGlobal)
        exchangePresets(g, QStringLiteral("global"));
    saveVersion(store, g, user, "502");
    // A failure before this commit leaves both databases uncommitted. After it the user's change
    // is final, and a failure of the global commit needs the copy.
    if (tu)
        tu->commit();
    try {
        // An empty std::function throws when called, so it is tested first. What the hook throws
        // takes the same path as a failed commit.
        if (betweenCommits)
            betweenCommits();
        tg.commit();
    } catch (...) {
        // The committed user transaction cannot be rolled back any more, so the database is put
        // back from the copy; rethrowing then leaves tg without a commit.
        if (user)
            user->restoreFrom(restore);
        throw;
    }
}

}  // namespace upgrade
