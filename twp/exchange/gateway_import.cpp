/*
 * Reads a gateway database relayhub.mdb and stores its carriers, recipients and groups, with
 * members and on-call windows, in the program's own directory tables. The version in the gateway's
 * settings decides whether the file is accepted and where credentials and relay settings are
 * found. Carriers are stored first because each recipient is then looked up in tw_carriers and
 * skipped if its carrier is missing. All writes share one transaction on the program's database,
 * so an error anywhere leaves the directory as it was. The counts kept on the way make up the
 * closing message.
 */
#include "twp/exchange/gateway_import.h"

#include "platform/db/database.h"
#include "platform/db/jet_converter.h"
#include "platform/seams/wait.h"
#include "twp/core/integration.h"
#include "twp/core/twnet_state.h"
#include "twp/exchange/older_import.h"
#include "twp/exchange/outside_database.h"

#include <QFileInfo>

namespace exchange {

namespace {

using platform::db::Condition;
using platform::db::DbError;

// The parameters are named by number, and [n] in the values list refers to them. execute gets its
// values in the same order, so a column added here must be added at the same place in the
// parameters, the values list and the call. The call sends 14 values, with constants for
// tw_retries [5], tw_auth_type [8] and tw_priority [13].
const QString kInsertCarrier = QStringLiteral(
    "parameters 0 text, 1 text, 2 text, 3 short, 4 text, 5 short, 6 text, 7 short, 8 short, 9 text, 10 text, 11 bit, "
    "12 text, 13 short; insert into tw_carriers (tw_name,tw_phone_number,tw_modem_settings,tw_maxchars,tw_init_string,"
    "tw_retries,tw_dial_type,tw_message_limit,tw_auth_type,tw_auth_user,tw_auth_pass,tw_relay_mail,tw_relay_server,"
    "tw_priority) values ([0],[1],[2],[3],[4],[5],[6],[7],[8],[9],[10],[11],[12],[13])");
// Serves recipients and groups alike, as both live in tw_recipients; parameter [9], tw_group,
// tells them apart. Both calls must send all 15 values in this order.
const QString kInsertRecipient = QStringLiteral(
    "parameters 0 text, 1 text, 2 text, 3 text, 4 short, 5 bit, 6 bit, 7 bit, 8 bit, 9 bit, 10 bit, 11 bit, 12 text, "
    "13 text, 14 short; insert into tw_recipients (tw_name,tw_full_name,tw_id,tw_carrier,tw_maxchars,tw_alpha,"
    "tw_on_call,tw_ad_hoc,tw_drop_control,tw_group,tw_SendSubject,tw_remove_from,tw_extra1,tw_extra2,tw_priority) "
    "values ([0],[1],[2],[3],[4],[5],[6],[7],[8],[9],[10],[11],[12],[13],[14])");

bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// A value the import needs as text: a Null stops the import.
QString needText(const platform::db::Recordset& rs, const char* field, const char* table)
{
    // Only a Null is refused; an empty text passes. The exception ends the whole import, not just
    // the row, and its message names the field and table so the row can be found.
    const QVariant v = rs.value(QLatin1String(field));
    if (isNull(v))
        throw DbError(
            Condition::Other,
            QStringLiteral("Invalid use of Null (%1 of a row of %2).").arg(QLatin1String(field), QLatin1String(table)));
    return v.toString();
}

// Deletes the first row of the name in the table; true when there was one.
bool removeNamed(platform::db::Database& db, const QString& table, const QString& name)
{
    // Without a match min() gives one row holding Null, which isNull catches. The table name goes
    // into the statement text and must be fixed in the code; only the name is bound.
    const QVariant id = db.scalar(QStringLiteral("select min(rowid) from %1 where (tw_name = ?)").arg(table), {name});
    if (isNull(id))
        return false;
    db.execute(QStringLiteral("delete from %1 where rowid = ?").arg(table), {id});
    return true;
}

// Asked before removeNamed, so that a name to be skipped leaves its row untouched.
bool named(platform::db::Database& db, const QString& table, const QString& name)
{
    return !isNull(db.scalar(QStringLiteral("select min(rowid) from %1 where (tw_name = ?)").arg(table), {name}));
}

// Blanks around the number are accepted: " 3 " gives 3. A Null, an empty text, "Mon" or "3.5"
// throws, which ends the import.
qint64 day(const QVariant& v)
{
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (isNull(v) || !ok)
        throw DbError(Condition::Other, QStringLiteral("Type mismatch (an on-call day is not a number)."));
    return n;
}

// Returns the full date and time value, not the time part alone. A Null or a value Qt cannot read
// as a date and time ends the import.
QVariant time(const QVariant& v)
{
    const QDateTime t = v.toDateTime();
    if (isNull(v) || !t.isValid())
        throw DbError(Condition::Other, QStringLiteral("Type mismatch (an on-call time is not a time)."));
    return t;
}

// countLine(3, " carrier records imported,", 1, " carrier records skipped") gives " 3 carrier
// records imported, 1 carrier records skipped". The texts bring their own leading blank. The parts
// are filled in one after another, so a text must not contain a mark such as %3 itself.
QString countLine(int imported, const char* first, int skipped, const char* second)
{
    return QStringLiteral(" %1%2 %3%4").arg(imported).arg(QLatin1String(first)).arg(skipped).arg(QLatin1String(second));
}

}  // namespace

// "ann|pw" gives user "ann" and password "pw"; "pw" without a bar is all password with an empty
// user. Later bars belong to the password: "ann|p|w" gives "p|w".
Credentials split_gateway_password(const QString& stored)
{
    // Split at the first bar. A bar that ends the text leaves an empty password: the joined form
    // of a user with an empty password must read back as that, not as the whole text.
    const qsizetype bar = stored.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return {QString(), stored};
    return {stored.left(bar), stored.mid(bar + 1)};
}

// A registry value that is absent or empty reads as an empty text, and the program's own folder is
// offered in its place.
QString gateway_default_folder()
{
    const QString dir =
        core::reg_read_machine(QStringLiteral("SOFTWARE\\Corvane\\Relayhub"), QStringLiteral("DB_Dir")).toString();
    return dir.isEmpty() ? core::state().app_folder : dir;
}

// The order of the blocks is fixed: carriers, then recipients, which need them, then groups.
// changed becomes true only after the commit, so callers can take it as the sign that the
// directory tables were written.
GatewayImportOutcome import_gateway(platform::db::Database& global, const QString& folder,
                                    const GatewayImportChoice& choice, const platform::db::JetTools& tools)
{
    GatewayImportOutcome out;
    const QString path = with_slash(folder) + QStringLiteral("relayhub.mdb");
    if (!QFileInfo(path).isFile()) {
        out.title = QStringLiteral("Database Not Found");
        out.message = QStringLiteral("The Relayhub database file was not found at this location");
        out.closeWindow = true;
        return out;
    }
    try {
        // Opened inside the try, so that a file that cannot be opened also ends in the failure
        // outcome. gw only refers to the database held by this object, which must therefore
        // outlive all reads below.
        OutsideDatabase gateway(path, tools);
        platform::db::Database& gw = gateway.db();
        platform::do_events();
        platform::db::Recordset settings = gw.query(QStringLiteral("select * from settings"));
        if (settings.eof())
            throw DbError(Condition::Other, QStringLiteral("No current record."));
        const QVariant version = settings.value(QStringLiteral("dbversion"));
        // Every version from 400 up is accepted, also those the export has no layout for, such as
        // 620. The refusal returns before the transaction begins.
        if (isNull(version) || version.toLongLong() < 400) {
            out.title = QStringLiteral("Unable To Import");
            out.message = QStringLiteral("Tidewell Pro can not import from the version of Relayhub you specified.");
            out.closeWindow = true;
            return out;
        }
        const bool below600 = version.toLongLong() < 600;

        platform::db::Transaction tx(global);
        if (choice.carriers) {
            platform::db::Recordset c = gw.query(QStringLiteral("select * from carriers"));
            for (; !c.eof(); c.moveNext()) {
                const QString name = needText(c, "Carrier", "carriers");
                // Decided before the credentials are read, so a carrier that is kept cannot stop
                // the import with a Null password.
                if (named(global, QStringLiteral("tw_carriers"), name) && !choice.overwrite) {
                    ++out.carriersSkipped;
                    continue;
                }
                QVariant user, pass, relay, server;
                // Below 600 the password field holds user and password joined, and relay host and
                // switch are set once in settings, so all carriers get the same pair. From 600 on
                // each carrier row has its own fields, which are taken over as they are, Null
                // included.
                if (below600) {
                    const Credentials cr = split_gateway_password(needText(c, "Password", "carriers"));
                    user = cr.user;
                    pass = cr.password;
                    relay = settings.flag(QStringLiteral("relay_mail"));
                    server = settings.value(QStringLiteral("smtp_relay"));
                } else {
                    user = c.value(QStringLiteral("UserName"));
                    pass = c.value(QStringLiteral("Password"));
                    relay = c.flag(QStringLiteral("relay_mail"));
                    server = c.value(QStringLiteral("relay_server"));
                }
                // Delete and insert instead of an update: a replaced carrier starts afresh, and
                // nothing of the old row is kept.
                removeNamed(global, QStringLiteral("tw_carriers"), name);
                global.execute(kInsertCarrier,
                               {name, c.value(QStringLiteral("phone_number")),
                                c.value(QStringLiteral("modem_settings")), c.value(QStringLiteral("maxchars")),
                                c.value(QStringLiteral("init_string")), 0, c.value(QStringLiteral("dial_type")),
                                c.value(QStringLiteral("message_limit")), 0, user, pass, relay, server, 100});
                ++out.carriersImported;
                platform::do_events();
            }
        }
        // Read once and walked twice, for recipients and for groups. Each walk therefore starts
        // with moveFirst; without it the second would begin at the end and find no groups.
        platform::db::Recordset users = gw.query(QStringLiteral("select * from users"));
        if (choice.recipients) {
            for (users.moveFirst(); !users.eof(); users.moveNext()) {
                // Groups have their own block below. Users marked multi_page or email_only are
                // passed over without being counted as skipped.
                if (users.flag(QStringLiteral("group")) || users.flag(QStringLiteral("multi_page"))
                    || users.flag(QStringLiteral("email_only")))
                    continue;
                const QVariant carrier = users.value(QStringLiteral("Carrier"));
                // Looks in the program's table, so both carriers just stored above and those there
                // before count. A recipient with an unknown carrier is skipped; a Null carrier
                // equals no row and is skipped as well.
                const platform::db::Recordset found = global.query(
                    QStringLiteral("select tw_name, tw_dial_type from tw_carriers where (tw_name = ?)"), {carrier});
                if (found.eof()) {
                    ++out.recipientsSkipped;
                    continue;
                }
                // The dial type of the stored carrier decides which field holds the recipient's
                // address: "eml" takes emailto, the others take id.
                const bool mail = found.text(QStringLiteral("tw_dial_type")) == u"eml";
                const QString id = needText(users, mail ? "emailto" : "id", "users");
                const QString name = needText(users, "user", "users");
                if (named(global, QStringLiteral("tw_recipients"), name) && !choice.overwrite) {
                    ++out.recipientsSkipped;
                    continue;
                }
                removeNamed(global, QStringLiteral("tw_recipients"), name);
                global.execute(kInsertRecipient,
                               {name, users.value(QStringLiteral("full_name")), id, carrier,
                                users.value(QStringLiteral("maxchars")), true, users.flag(QStringLiteral("on_call")),
                                users.flag(QStringLiteral("ad_hoc")), false, false, true, false,
                                users.value(QStringLiteral("extra1")), users.value(QStringLiteral("extra2")), 100});
                ++out.recipientsImported;
                platform::do_events();
            }
        }
        if (choice.groups) {
            // Members and windows of all groups are read once and searched again from the start
            // for each group, which saves a query per group.
            platform::db::Recordset members = gw.query(QStringLiteral("select * from groups"));
            platform::db::Recordset oncall = gw.query(QStringLiteral("select * from oncalltable"));
            for (users.moveFirst(); !users.eof(); users.moveNext()) {
                if (!users.flag(QStringLiteral("group")))
                    continue;
                const QString name = needText(users, "user", "users");
                // Groups and recipients share tw_recipients and so one set of names: a group also
                // meets a plain recipient of the same name, and replaces it when overwrite is on.
                if (named(global, QStringLiteral("tw_recipients"), name) && !choice.overwrite) {
                    ++out.groupsSkipped;
                    continue;
                }
                removeNamed(global, QStringLiteral("tw_recipients"), name);
                // Unlike for recipients, the carrier is not looked up and id may be Null, so a
                // group is stored even if its carrier is unknown.
                global.execute(kInsertRecipient,
                               {name, users.value(QStringLiteral("full_name")), users.value(QStringLiteral("id")),
                                users.value(QStringLiteral("Carrier")), users.value(QStringLiteral("maxchars")), true,
                                users.flag(QStringLiteral("on_call")), users.flag(QStringLiteral("ad_hoc")), false,
                                true, true, false, users.value(QStringLiteral("extra1")),
                                users.value(QStringLiteral("extra2")), 100});
                ++out.groupsImported;
                // The group's members are the gateway's, also when it holds none for it.
                global.execute(QStringLiteral("delete from tw_groups where (tw_group = ?)"), {name});
                for (members.moveFirst(); !members.eof(); members.moveNext()) {
                    // Compared as text in the program, so upper and lower case count: members
                    // filed under "ops" are not taken for a group "Ops".
                    if (members.text(QStringLiteral("group")) != name)
                        continue;
                    ++out.membersImported;
                    global.execute(QStringLiteral("insert into tw_groups (tw_group, tw_recipient) values (?, ?)"),
                                   {needText(members, "group", "groups"), needText(members, "user", "groups")});
                }
                // Only for a group marked on_call are the windows replaced by the gateway's. For
                // other groups the rows in tw_oncalltable are left as they are.
                if (users.flag(QStringLiteral("on_call"))) {
                    global.execute(QStringLiteral("delete from tw_oncalltable where (tw_group = ?)"), {name});
                    for (oncall.moveFirst(); !oncall.eof(); oncall.moveNext()) {
                        if (oncall.text(QStringLiteral("group")) != name)
                            continue;
                        // All six values are checked before the insert runs. One Null name, bad
                        // day or bad time undoes the whole import, not just this window.
                        global.execute(
                            QStringLiteral("insert into tw_oncalltable (tw_group, tw_recipient, tw_start_day, "
                                           "tw_start_time, tw_stop_day, tw_stop_time) values (?, ?, ?, ?, ?, ?)"),
                            {needText(oncall, "group", "oncalltable"), needText(oncall, "user", "oncalltable"),
                             day(oncall.value(QStringLiteral("start_day"))),
                             time(oncall.value(QStringLiteral("start_time"))),
                             day(oncall.value(QStringLiteral("stop_day"))),
                             time(oncall.value(QStringLiteral("stop_time")))});
                    }
                }
                // Called once the group is complete with members and windows, so events do not run
                // while it is half written.
                platform::do_events();
            }
        }
        tx.commit();
        out.changed = true;
    } catch (...) {
        // Catches everything, including exceptions that are not the platform's own. It is called
        // within the handler, where the current exception can still be examined, and its result
        // replaces out, so counts of undone rows are not reported.
        return failed_import<GatewayImportOutcome>(QStringLiteral("Unable to import: "));
    }
    out.title = QStringLiteral("Tidewell Pro");
    out.closeWindow = true;
    const QString crlf = QStringLiteral("\r\n");
    // The members line always shows 0 skipped, as members are never skipped one by one: a group is
    // taken with all its members or left out whole.
    out.message = countLine(out.carriersImported, " carrier records imported,", out.carriersSkipped,
                            " carrier records skipped")
        + crlf
        + countLine(out.recipientsImported, " recipient records imported,", out.recipientsSkipped,
                    " recipient records skipped")
        + crlf + countLine(out.groupsImported, " group records imported,", out.groupsSkipped, " group records skipped")
        + crlf + countLine(out.membersImported, " group members imported,", 0, " group members skipped");
    return out;
}

}  // namespace exchange
