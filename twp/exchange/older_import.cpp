/*
 * Reads the one carrier and the recipients of an older database into rows in memory, then writes
 * them to the global database. The folder and the carrier name are checked before the old file is
 * opened, and the file's name and layout number decide which tables and fields are read. Both
 * layout branches end in the same kind of rows, so the writing part does not know which database
 * they came from. A refusal returns early with its title and message, and changed becomes true
 * only after the commit.
 */
#include "twp/exchange/older_import.h"

#include "platform/db/database.h"
#include "platform/db/jet_converter.h"
#include "platform/seams/wait.h"
#include "twp/core/db_access.h"
#include "twp/exchange/outside_database.h"

#include <QFileInfo>
#include <optional>

namespace exchange {

namespace {

const QString kNotFound = QStringLiteral("Tidewell32 Not Found");

// An invalid or null value becomes an empty string, so callers can trim and join fields without
// testing each one.
QString text(const platform::db::Recordset& rs, const char* field)
{
    const QVariant v = rs.value(QLatin1String(field));
    return (!v.isValid() || v.isNull()) ? QString() : v.toString();
}

// Null or non-numeric content reads as 0, because toLongLong gives 0 for what it can't convert. A
// layout number that is null therefore fails the version comparisons instead of passing.
qint64 number(const platform::db::Recordset& rs, const char* field)
{
    return rs.value(QLatin1String(field)).toLongLong();
}

// Throws on an empty table, so callers may read fields straight away. The table name is put into
// the SQL text, since a placeholder can't stand for it; the callers pass literals.
platform::db::Recordset firstRow(platform::db::Database& db, const char* table)
{
    platform::db::Recordset rs = db.query(QStringLiteral("select * from %1").arg(QLatin1String(table)));
    if (rs.eof())
        throw platform::db::DbError(platform::db::Condition::Other, QStringLiteral("No current record."));
    return rs;
}

// The two lists run in parallel: values[i] is bound to the placeholder of fields[i], so both must
// have the same length and order.
struct Row {
    QStringList fields;
    QVariantList values;
};

// The arguments are what the old layouts can supply; the literals fill the fields they do not
// have, such as no authentication, no mail relay and priority 100. A field added to the first list
// needs its value at the same place in the second.
Row carrierRow(const QString& name, const QVariant& phone, const QVariant& modem, const QVariant& maxChars,
               const QVariant& init, const QVariant& limit, const QVariant& dialType)
{
    return {{"tw_name", "tw_phone_number", "tw_modem_settings", "tw_maxchars", "tw_init_string", "tw_retries",
             "tw_message_limit", "tw_dial_type", "tw_auth_type", "tw_auth_user", "tw_auth_pass", "tw_relay_mail",
             "tw_relay_server", "tw_priority"},
            {name, phone, modem, maxChars, init, 0, limit, dialType, 0, QString(), QString(), false, QString(), 100}};
}

// Makes one "?" per field: fields a and b give "(a,b) values (?,?)". Table and field names come
// from constants in this code; what was read from the old database only travels as bound values.
void insert(platform::db::Database& db, const QString& table, const Row& r)
{
    QStringList marks;
    for (int i = 0; i < r.fields.size(); ++i)
        marks << QStringLiteral("?");
    db.execute(QStringLiteral("insert into %1 (%2) values (%3)")
                   .arg(table, r.fields.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
               r.values);
}

// Both layout branches list their 15 values in this order. The name must stay first, because the
// write loop takes values.front() as the name to look for.
const QStringList kRecipientFields{"tw_name",        "tw_full_name",   "tw_id",     "tw_carrier",      "tw_maxchars",
                                   "tw_alpha",       "tw_on_call",     "tw_ad_hoc", "tw_drop_control", "tw_group",
                                   "tw_SendSubject", "tw_remove_from", "tw_extra1", "tw_extra2",       "tw_priority"};

}  // namespace

// An empty folder stays empty; adding the slash would turn "no folder" into the root. "/old"
// becomes "/old/", and "/old/" is left alone.
QString with_slash(const QString& folder)
{
    return (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) ? folder : folder + QLatin1Char('/');
}

QString older_product_folder() { return with_slash(QFileInfo(core::older_product_database()).path()); }

OlderImportOutcome import_older_product(platform::db::Database& global, const QString& folder,
                                        const QString& carrierText, bool overwrite, const platform::db::JetTools& tools)
{
    OlderImportOutcome out;
    const QString p = with_slash(folder);
    std::optional<QString> file;
    // The first name found wins, so a folder with both tidewell.mdb and tdw.mdb is read from
    // tidewell.mdb. Without the test for an empty folder the bare names would be looked up in the
    // current directory.
    for (const char* name : {"tidewell.mdb", "twdb.mdb", "tdw.mdb"})
        if (!file && !folder.isEmpty() && QFileInfo(p + QLatin1String(name)).isFile())
            file = QString::fromLatin1(name);
    if (!file) {
        out.title = kNotFound;
        out.message = QStringLiteral("The Tidewell32 database was not found at the specified path.");
        return out;
    }
    // Normalised before the checks, so the length test, the search for a name in use and the
    // stored row all see the same text.
    const QString carrier = carrierText.trimmed().toLower();
    if (carrier.isEmpty()) {
        out.title = QStringLiteral("No Carrier Name");
        out.message = QStringLiteral("You must provide a carrier name");
        return out;
    }
    if (carrier.size() > 40) {
        out.title = QStringLiteral("Invalid Carrier");
        out.message = QStringLiteral("A carrier name may have at most 40 characters");
        return out;
    }
    try {
        // This refusal does not depend on overwrite, which applies to recipients only: an existing
        // carrier is never replaced here.
        if (global.scalar(QStringLiteral("select tw_name from tw_carriers where (tw_name = ?)"), {carrier}).isValid()) {
            out.title = QStringLiteral("Invalid Carrier");
            out.message = QStringLiteral("That carrier name is already in use");
            return out;
        }
        // odb refers into old, so everything read through it must stay inside this block. Leaving
        // the block, by a refusal or an exception too, removes the copy.
        OutsideDatabase old(p + *file, tools);
        platform::db::Database& odb = old.db();
        platform::do_events();

        Row newCarrier;
        std::vector<Row> recipients;
        if (*file == u"twdb.mdb") {
            const platform::db::Recordset d = firstRow(odb, "defaults");
            // Layout 25 is recognised by dbversion; only when that differs is tw_dbversion read
            // and required to be 20.
            const qint64 dbversion = number(d, "dbversion");
            const bool layout25 = dbversion == 25;
            if (!layout25 && number(d, "tw_dbversion") != 20) {
                out.title = QStringLiteral("Import Error");
                out.message = QStringLiteral("Tidewell Pro can't import from this version of Tidewell32");
                return out;
            }
            // Four separate fields become one setting: 9600, N, 8 and 1 give "9600,N,8,1".
            const QString modem = QStringList{text(d, "baud_rate").trimmed(), text(d, "Parity").trimmed(),
                                              text(d, "data_bits").trimmed(), text(d, "stop_bits").trimmed()}
                                      .join(QLatin1Char(','));
            // The prefix goes directly before the number: "9," and "5551234" are stored as
            // "9,5551234". Only layout 25 has its max_chars read; layout 20 gets 240.
            newCarrier = carrierRow(carrier, text(d, "dialing_prefix") + text(d, "phone_number"), modem,
                                    layout25 ? number(d, "max_chars") : 240, text(d, "init_string"), 0,
                                    QStringLiteral("tap"));
            platform::db::Recordset users = odb.query(QStringLiteral("select * from users"));
            // Only the name and the id are taken from a user; the name serves as full name too,
            // and the other fields get fixed values.
            for (; !users.eof(); users.moveNext()) {
                const QString name = text(users, "nme");
                recipients.push_back({kRecipientFields,
                                      {name, name, text(users, "id"), carrier, 240, true, false, false, true, false,
                                       false, false, QString(), QString(), 100}});
            }
        } else {
            // tidewell.mdb and tdw.mdb use the same tables, but only tdw.mdb has its layout number
            // tested. The message limit is read from the first and the dial type from the second;
            // the other file gets 0 or "tap".
            const bool tdw = *file == u"tdw.mdb";
            if (tdw && number(firstRow(odb, "tw_settings"), "tw_dbversion") != 301) {
                out.title = QStringLiteral("Import Error");
                out.message = QStringLiteral("Tidewell Pro can't import from this version of Tidewell32");
                return out;
            }
            const platform::db::Recordset c = firstRow(odb, "tw_carriers");
            newCarrier = carrierRow(carrier, text(c, "tw_phone_number"), text(c, "tw_modem_settings"),
                                    number(c, "tw_maxchars"), text(c, "tw_init_string"),
                                    tdw ? 0 : number(c, "tw_message_limit"),
                                    tdw ? text(c, "tw_dial_type") : QStringLiteral("tap"));
            platform::db::Recordset r = odb.query(QStringLiteral("select * from tw_recipients"));
            for (; !r.eof(); r.moveNext())
                recipients.push_back(
                    {kRecipientFields,
                     {text(r, "tw_name"), text(r, "tw_full_name"), text(r, "tw_id"), carrier, number(r, "tw_maxchars"),
                      r.flag(QStringLiteral("tw_alpha")), r.flag(QStringLiteral("tw_on_call")),
                      r.flag(QStringLiteral("tw_ad_hoc")), r.flag(QStringLiteral("tw_drop_control")),
                      r.flag(QStringLiteral("tw_group")), r.flag(QStringLiteral("tw_sendsubject")),
                      r.flag(QStringLiteral("tw_remove_from")), text(r, "tw_extra1"), text(r, "tw_extra2"), 100}});
        }

        // Opened only when the old database has been read to its end, so an error while reading
        // happens before any row is written.
        platform::db::Transaction tx(global);
        insert(global, QStringLiteral("tw_carriers"), newCarrier);
        for (const Row& r : recipients) {
            // min(rowid) over no rows still answers with one null value, hence the test for null
            // besides isValid. With rows 3 and 8 of the same name, row 3 is the one replaced.
            const QVariant id = global.scalar(
                QStringLiteral("select min(rowid) from tw_recipients where (tw_name = ?)"), {r.values.front()});
            const bool found = id.isValid() && !id.isNull();
            if (found && !overwrite)
                continue;
            if (found)
                global.execute(QStringLiteral("delete from tw_recipients where rowid = ?"), {id});
            insert(global, QStringLiteral("tw_recipients"), r);
            ++out.recipients;
        }
        tx.commit();
        out.changed = true;
    } catch (...) {
        // Must be called inside the handler, since it rethrows the current exception to find its
        // type. It returns a fresh outcome, so recipients counted before the error are not
        // reported.
        return failed_import<OlderImportOutcome>(QStringLiteral("Unable to import from Tidewell32: "));
    }
    platform::do_events();
    out.title = QStringLiteral("Records Imported");
    out.message = QStringLiteral("1 Carrier record and %1 Recipient record(s) imported").arg(out.recipients);
    return out;
}

}  // namespace exchange
