/*
 * Copies the program's carriers, recipients and groups into the gateway's relayhub.mdb, replacing
 * or skipping rows whose name is already there. The dbversion in the gateway's settings picks the
 * column lists, and these drive both the insert statement and the order of the bound values, so
 * the two cannot drift apart. For carriers and for users the rows are first read into memory and
 * the cursor is finished, then they are written one by one with events let run in between. The
 * caller's choice is asked again during the run, so its answers may differ from row to row. All
 * writes share one transaction, and the outcome says written only after the commit.
 */
#include "twp/exchange/gateway_export.h"

#include "platform/db/database.h"
#include "platform/db/jet_converter.h"
#include "platform/seams/clock.h"
#include "platform/seams/wait.h"
#include "twp/exchange/older_import.h"

#include <QFileInfo>
#include <map>

namespace exchange {

namespace {

using platform::db::Condition;
using platform::db::DbError;

// The separator is a comma and one blank, so the lists below must keep exactly that between names,
// also where a literal continues on the next line. "a, b,c" would give the two columns "a" and
// "b,c".
QStringList split(const char* list) { return QString::fromLatin1(list).split(QStringLiteral(", ")); }

// The head lists must begin with "user": the export takes the first value of a row as the name to
// look up, delete and copy members for. Each name in a head, middle or tail list also needs a
// value in userValue, which throws otherwise.
const char* const kHead1 =
    "user, full_name, id, carrier, maxchars, alpha, remove_domain, on_call, forward, ascii_service, "
    "mail_service, web_service, gui_service, ad_hoc, drop_control, multi_page, group";
// Adds serial_service and tap_service to kHead1.
const char* const kHead2 =
    "user, full_name, id, carrier, maxchars, alpha, remove_domain, on_call, forward, ascii_service, "
    "mail_service, serial_service, tap_service, web_service, gui_service, ad_hoc, drop_control, "
    "multi_page, group";
// Drops alpha, remove_domain and drop_control from kHead2; the gateway layouts from 650 on are
// written without them.
const char* const kHead3 = "user, full_name, id, carrier, maxchars, on_call, forward, ascii_service, mail_service, "
                           "serial_service, tap_service, web_service, gui_service, ad_hoc, multi_page, group";
const char* const kMiddle1 =
    "template, text1, text2, text3, text4, text5, text6, text7, text8, text9, text10, image1, image2, "
    "image3, image4, image5, custom, group_list, glfullnames, emailto, email_only, remove_from, "
    "failover, sendsubject";
const char* const kMiddle2Extra = "extra1, extra2, extra3, extra4, hold, hold_start, hold_stop";
// Stands for the whole middle part from 650 on, extras and creator included, but without
// remove_from and sendsubject. It is not combined with kMiddle2Extra, which would name the extra
// columns twice.
const char* const kMiddle4 =
    "template, text1, text2, text3, text4, text5, text6, text7, text8, text9, text10, image1, image2, "
    "image3, image4, image5, custom, group_list, glfullnames, emailto, email_only, failover, "
    "extra1, extra2, extra3, extra4, hold, hold_start, hold_stop, creator";
const char* const kTail1 = "notify_only, notify_code, trustsend, trustsend_index";
const char* const kTail2 = "notify_only, notify_code, trustsend, trustsend_index, display_group";
// From 650 on notify_only, notify_code and trustsend are no longer written, only the index.
const char* const kTail3 = "trustsend_index, display_group";
const char* const kTail4 = "trustsend_index, display_group, priority";

bool between(int v, int lo, int hi) { return v >= lo && v <= hi; }
// Both forms of "no value" count: a variant that was never set and one that holds a database Null.
bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// The names stand in brackets because some, such as group, are SQL keywords. Values are bound by
// position, so the caller must build its value list from the same column list. Table carriers with
// the columns carrier and pulse gives "insert into carriers ([carrier], [pulse]) values (?, ?)".
QString insertSql(const QString& table, const QStringList& columns)
{
    QStringList names, marks;
    for (const QString& c : columns) {
        names << QLatin1Char('[') + c + QLatin1Char(']');
        marks << QStringLiteral("?");
    }
    return QStringLiteral("insert into %1 (%2) values (%3)")
        .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

// A time without a date is stored on 30 December 1899, day zero of Access date values.
// timeOfDay(22) is 1899-12-30 22:00; h must be 0 to 23.
QDateTime timeOfDay(int h) { return QDateTime(QDate(1899, 12, 30), QTime(h, 0)); }

// The value of a users column for a row of tw_recipients.
QVariant userValue(const QString& column, const platform::db::Cursor& r, bool group, int version)
{
    // These three lists hold the columns that get the same constant in every row. They are
    // searched before the single names below, so a name put in a list never reaches a branch of
    // its own. They are static because the function runs once per column of each row.
    static const QStringList trueColumns{"ascii_service", "mail_service",   "web_service",
                                         "gui_service",   "serial_service", "tap_service"};
    static const QStringList falseColumns{"remove_domain", "multi_page",  "custom",      "group_list",
                                          "glfullnames",   "email_only",  "remove_from", "sendsubject",
                                          "hold",          "notify_only", "trustsend",   "display_group"};
    static const QStringList emptyColumns{"forward", "template", "text1",  "text2",    "text3",  "text4",  "text5",
                                          "text6",   "text7",    "text8",  "text9",    "text10", "image1", "image2",
                                          "image3",  "image4",   "image5", "failover", "extra3", "extra4", "creator"};
    if (trueColumns.contains(column))
        return true;
    if (falseColumns.contains(column))
        return false;
    if (emptyColumns.contains(column))
        return QString();
    if (column == u"user")
        return r.value(QStringLiteral("tw_name"));
    if (column == u"full_name")
        return r.value(QStringLiteral("tw_full_name"));
    // Both columns get tw_id. The import reads emailto for carriers of dial type "eml" and id for
    // the others, so the address is found whichever of the two it looks at.
    if (column == u"id" || column == u"emailto")
        return r.value(QStringLiteral("tw_id"));
    if (column == u"carrier")
        return r.value(QStringLiteral("tw_carrier"));
    if (column == u"maxchars")
        return r.value(QStringLiteral("tw_maxchars"));
    if (column == u"alpha")
        return r.flag(QStringLiteral("tw_alpha"));
    // A plain recipient's on-call flag is written only from version 501 on, a group's in all
    // layouts. A recipient with tw_on_call set gets false at version 500 and true at 501.
    if (column == u"on_call")
        return (group || version >= 501) ? r.flag(QStringLiteral("tw_on_call")) : false;
    if (column == u"ad_hoc")
        return r.flag(QStringLiteral("tw_ad_hoc"));
    if (column == u"drop_control")
        return r.flag(QStringLiteral("tw_drop_control"));
    // The pass decides this, not the row; the query of each pass has already selected on tw_group,
    // so both agree.
    if (column == u"group")
        return group;
    if (column == u"extra1")
        return r.value(QStringLiteral("tw_extra1"));
    if (column == u"extra2")
        return r.value(QStringLiteral("tw_extra2"));
    // The hold window is fixed at 22:00 to 08:00, while the hold column itself is written as
    // false.
    if (column == u"hold_start")
        return timeOfDay(22);
    if (column == u"hold_stop")
        return timeOfDay(8);
    if (column == u"notify_code")
        return QStringLiteral("999");
    if (column == u"trustsend_index")
        return 0;
    if (column == u"priority")
        return r.value(QStringLiteral("tw_priority"));
    // Reached when a layout list names a column that has no value above. Stopping here keeps a row
    // from being written with a guessed value.
    throw DbError(Condition::Other, QStringLiteral("No value for the gateway column %1.").arg(column));
}

// The first row of the table whose key column holds the name; its rowid, or nothing.
QVariant firstNamed(platform::db::Database& gw, const QString& table, const QString& column, const QVariant& name)
{
    // min() over no rows still returns one row holding Null, so callers test the result with
    // isNull and not for an end of rows. Table and column go into the statement text and must be
    // names fixed in the code; only the name itself is bound.
    return gw.scalar(QStringLiteral("select min(rowid) from %1 where ([%2] = ?)").arg(table, column), {name});
}

}  // namespace

// The bar is written only when both parts are set: "ann" and "pw" give "ann|pw", an empty user and
// "pw" give "pw", and two empty parts give an empty text. split_gateway_password in the import is
// the counterpart that takes the text apart at the first bar.
QString joined_credentials(const QString& user, const QString& password)
{
    if (!user.isEmpty() && !password.isEmpty())
        return user + QLatin1Char('|') + password;
    return user.isEmpty() ? password : user;
}

// The list is built up step by step, and each step returns once the version belongs to it, so the
// order of the tests matters. Version 450 gets the 14 base columns, 550 adds max_pin_length, 600
// adds the relay columns and username. A version such as 620 passes all tests and gets the empty
// list, which the export takes as a refusal. "carrier" must stay first, since the export looks
// rows up by the first value.
QStringList gateway_carrier_columns(int version)
{
    QStringList c = split(
        "carrier, phone_number, modem_settings, maxchars, init_string, retries, last_try, password, pulse, "
        "dial_type, drop_control, last_dialer, message_limit, failover");
    if (between(version, 400, 499))
        return c;
    c << QStringLiteral("max_pin_length");
    if (between(version, 500, 599))
        return c;
    c << split("relay_mail, relay_server, username");
    if (version == 600)
        return c;
    // From here on the list is that of 650 and later, which has no drop_control; 700 and 701 then
    // add priority at the end.
    c.removeAll(QStringLiteral("drop_control"));
    if (version == 650)
        return c;
    if (version == 700 || version == 701)
        return c << QStringLiteral("priority");
    return {};
}

// The bounds differ from those of the carrier columns: here 500 shares its layout with 402 to 499,
// there it starts a new one. Both functions accept the same set of versions and have to be
// extended together, as the export refuses a version for which either list is empty.
QStringList gateway_user_columns(int version)
{
    QStringList head, middle, tail;
    if (version == 400) {
        head = split(kHead1);
        middle = split(kMiddle1);
        tail = split(kTail1);
    } else if (version == 401) {
        head = split(kHead2);
        middle = split(kMiddle1) + split(kMiddle2Extra);
        tail = split(kTail1);
    } else if (between(version, 402, 500)) {
        head = split(kHead2);
        middle = split(kMiddle1) + split(kMiddle2Extra);
        tail = split(kTail2);
    } else if (between(version, 501, 600)) {
        head = split(kHead2);
        // The + binds tighter than the <<, so creator is appended to the joined list, after
        // hold_stop.
        middle = split(kMiddle1) + split(kMiddle2Extra) << QStringLiteral("creator");
        tail = split(kTail2);
    } else if (version == 650) {
        head = split(kHead3);
        middle = split(kMiddle4);
        tail = split(kTail3);
    } else if (version == 700 || version == 701) {
        head = split(kHead3);
        middle = split(kMiddle4);
        tail = split(kTail4);
    } else {
        return {};
    }
    return head + middle + tail;
}

// The checks run from cheap to costly: the file exists, it is not a Jet file, its version has a
// layout. Each refusal returns with written false and all counts zero, before a transaction has
// been started.
GatewayExportOutcome export_gateway_asking(platform::db::Database& global, const QString& folder,
                                           const std::function<GatewayExportChoice()>& choice_now)
{
    GatewayExportOutcome out;
    const QString path = with_slash(folder) + QStringLiteral("relayhub.mdb");
    if (!QFileInfo(path).isFile()) {
        out.title = QStringLiteral("Database Not Found");
        out.message = QStringLiteral("The Relayhub database file was not found at this location");
        return out;
    }
    // Tested before the open, so that a Jet file gets this message and not a database error.
    if (platform::db::isJetFile(path)) {
        out.title = QStringLiteral("Export Failed");
        out.message = QStringLiteral("%1 is a database of the Windows version of Relayhub, which Tidewell Pro cannot "
                                     "write on this system. Nothing was written.")
                          .arg(path);
        return out;
    }
    try {
        // The gateway's file keeps its journal mode: only the rows written change it.
        std::unique_ptr<platform::db::Database> gw = platform::db::Database::open(
            path, {}, platform::db::Database::Journal::AsFound);
        const platform::db::Recordset settings = gw->query(QStringLiteral("select * from settings"));
        if (settings.eof())
            throw DbError(Condition::Other, QStringLiteral("No current record."));
        const QVariant versionValue = settings.value(QStringLiteral("dbversion"));
        const int version = int(versionValue.toLongLong());
        // Versions between the layouts have none to write: refused as the versions outside.
        if (isNull(versionValue) || gateway_carrier_columns(version).isEmpty()
            || gateway_user_columns(version).isEmpty()) {
            out.title = QStringLiteral("Export Failed");
            out.message = QStringLiteral("Tidewell Pro can only export to Relayhub versions 4.0 through 7.0 databases");
            return out;
        }
        // Begun only once the version is accepted. An exception below leaves this block before
        // commit is reached, which undoes the rows written so far.
        platform::db::Transaction tx(*gw);
        if (choice_now().carriers) {
            const QStringList columns = gateway_carrier_columns(version);
            const QString insert = insertSql(QStringLiteral("carriers"), columns);
            platform::db::Cursor c = global.cursor(QStringLiteral("select * from tw_carriers"));
            std::vector<QVariantList> rows;
            for (; !c.eof(); c.moveNext()) {
                const QString user = c.text(QStringLiteral("tw_auth_user"));
                const QString pass = c.text(QStringLiteral("tw_auth_pass"));
                // Holds a value for every column of all carrier layouts; the version's list then
                // picks from it in its own order. at() throws for a name without an entry, so a
                // column added to a layout needs one here too. Below 600 there is no username
                // column, so the user travels inside password as "user|password"; from 600 on
                // password holds the password alone.
                std::map<QString, QVariant> v{{"carrier", c.value(QStringLiteral("tw_name"))},
                                              {"phone_number", c.value(QStringLiteral("tw_phone_number"))},
                                              {"modem_settings", c.value(QStringLiteral("tw_modem_settings"))},
                                              {"maxchars", c.value(QStringLiteral("tw_maxchars"))},
                                              {"init_string", c.value(QStringLiteral("tw_init_string"))},
                                              {"retries", 0},
                                              {"last_try", platform::clock().now()},
                                              {"password",
                                               version < 600 ? QVariant(joined_credentials(user, pass))
                                                             : c.value(QStringLiteral("tw_auth_pass"))},
                                              {"pulse", false},
                                              {"dial_type", c.value(QStringLiteral("tw_dial_type"))},
                                              {"drop_control", true},
                                              {"last_dialer", 0},
                                              {"message_limit", c.value(QStringLiteral("tw_message_limit"))},
                                              {"failover", QString()},
                                              {"max_pin_length", 0},
                                              {"relay_mail", c.flag(QStringLiteral("tw_relay_mail"))},
                                              {"relay_server", c.value(QStringLiteral("tw_relay_server"))},
                                              {"username", c.value(QStringLiteral("tw_auth_user"))},
                                              {"priority", c.value(QStringLiteral("tw_priority"))}};
                QVariantList values;
                for (const QString& col : columns)
                    values << v.at(col);
                rows.push_back(values);
            }
            // Read to the end and closed before the writes let events run: no read stays open on
            // the program's connection while its handlers write through it.
            c.finish();
            for (const QVariantList& values : rows) {
                // The first value is the carrier name because the column list starts with
                // "carrier". The lookup sees rows written earlier in this run, as it goes through
                // the same connection.
                const QVariant found = firstNamed(*gw, QStringLiteral("carriers"), QStringLiteral("carrier"),
                                                  values.front());
                if (!isNull(found)) {
                    // Overwrite is asked only when the name is already there. A row left alone is
                    // not counted and lets no events run.
                    if (!choice_now().overwrite)
                        continue;
                    // The old row is deleted and a new one inserted instead of updating it, so
                    // columns outside the layout list do not keep their old values.
                    gw->execute(QStringLiteral("delete from carriers where rowid = ?"), {found});
                }
                gw->execute(insert, values);
                ++out.carriers;
                platform::do_events();
            }
        }
        const QStringList userColumns = gateway_user_columns(version);
        const QString insertUser = insertSql(QStringLiteral("users"), userColumns);
        // Recipients come first, then groups. The kinds are asked once at the start of each pass:
        // unticking a kind during its own pass does not stop it, while overwrite is asked again
        // for each name found.
        for (const bool group : {false, true}) {
            const GatewayExportChoice kinds = choice_now();
            if (group ? !kinds.groups : !kinds.recipients)
                continue;
            platform::db::Cursor r = global.cursor(
                group ? QStringLiteral("select * from tw_recipients where (tw_group = True)")
                      : QStringLiteral("select * from tw_recipients where (tw_group = False)"));
            std::vector<QVariantList> rows;
            for (; !r.eof(); r.moveNext()) {
                QVariantList values;
                for (const QString& col : userColumns)
                    values << userValue(col, r, group, version);
                rows.push_back(values);
            }
            r.finish();  // closed before the pumps, as above
            for (const QVariantList& values : rows) {
                // First value of the user columns, "user". For a group it is also the key of its
                // members and on-call windows below.
                const QVariant name = values.front();
                const QVariant found = firstNamed(*gw, QStringLiteral("users"), QStringLiteral("user"), name);
                if (!isNull(found)) {
                    if (!choice_now().overwrite)
                        continue;
                    gw->execute(QStringLiteral("delete from users where rowid = ?"), {found});
                    // A replaced group loses its gateway members and windows along with its row;
                    // otherwise the old ones would stay beside those inserted below. A group that
                    // is skipped keeps them, as the loop has already moved on.
                    if (group) {
                        gw->execute(QStringLiteral("delete from groups where ([group] = ?)"), {name});
                        gw->execute(QStringLiteral("delete from oncalltable where ([group] = ?)"), {name});
                    }
                }
                gw->execute(insertUser, values);
                // Recipients are done after their own row; only groups go on to members and
                // windows.
                if (!group) {
                    ++out.recipients;
                    platform::do_events();
                    continue;
                }
                ++out.groups;
                // Read by group name while the group is being written. This loop calls do_events
                // only after the last window, so no handler runs between a group's row, its
                // members and its windows.
                const platform::db::Recordset members = global.query(
                    QStringLiteral("select tw_recipient from tw_groups where (tw_group = ?)"), {name});
                for (platform::db::Recordset m = members; !m.eof(); m.moveNext()) {
                    gw->execute(QStringLiteral("insert into groups ([group], [user]) values (?, ?)"),
                                {name, m.value(QStringLiteral("tw_recipient"))});
                    ++out.members;
                }
                // The windows are copied whatever the group's on_call flag says; the import reads
                // them back only for groups that have the flag set.
                platform::db::Recordset oncall = global.query(
                    QStringLiteral("select * from tw_oncalltable where ( tw_group = ?)"), {name});
                for (; !oncall.eof(); oncall.moveNext())
                    gw->execute(
                        QStringLiteral("insert into oncalltable ([group], [user], start_day, start_time, stop_day, "
                                       "stop_time) values (?, ?, ?, ?, ?, ?)"),
                        {name, oncall.value(QStringLiteral("tw_recipient")),
                         oncall.value(QStringLiteral("tw_start_day")), oncall.value(QStringLiteral("tw_start_time")),
                         oncall.value(QStringLiteral("tw_stop_day")), oncall.value(QStringLiteral("tw_stop_time"))});
                platform::do_events();
            }
        }
        // written is set after the commit, so a commit that fails ends in the handler below with
        // written still false.
        tx.commit();
        out.written = true;
    } catch (const platform::TwError& e) {
        // The counts gathered so far belong to rows that have been undone, so the outcome is
        // cleared before the error is filled in.
        out = {};
        out.title = QStringLiteral("Export Failed");
        out.message = QStringLiteral("Unable to export: %1 Nothing was written.").arg(e.description());
        return out;
    }
    // New and replaced rows count alike, and skipped ones are not mentioned. With three carriers
    // written the first line reads " 3 Carrier Records Exported".
    out.title = QStringLiteral("Export Summary");
    const QString crlf = QStringLiteral("\r\n");
    out.message = QStringLiteral(" %1 Carrier Records Exported").arg(out.carriers) + crlf
        + QStringLiteral(" %1 Recipient Records Exported").arg(out.recipients) + crlf
        + QStringLiteral(" %1 Group Records Exported").arg(out.groups) + crlf
        + QStringLiteral(" %1 Group Member Records Exported").arg(out.members);
    return out;
}

}  // namespace exchange
