/*
 * Builds, as plain strings, the SQL scripts from which a gateway database is made; the caller
 * hands them to sqlite3, nothing is run here. On one path carrierColumns and userColumns supply
 * the column lists that gatewayLayoutSql puts into empty tables. The other path, gatewaySql,
 * writes its own typed tables with rows and does not use those lists. In both, the layout version
 * goes into settings.dbversion and the same number decides the shape of the tables, so the two
 * agree.
 */
#pragma once
// Gateway databases (relayhub.mdb) of a given layout version, written by sqlite3: empty ones with the
// columns each version band has for the export, filled ones for the import.
#include <QString>

namespace exchangetest {

// Picks the list by band: 499 gives the base list, 500 to 599 add max_pin_length, exactly 600 adds
// the relay values and username. The recursive calls pass a fixed number from the band below, so
// they step down one band at a time and end at the first return.
inline QString carrierColumns(int v)
{
    if (v < 500)
        return "carrier, phone_number, modem_settings, maxchars, init_string, retries, last_try, password, pulse, dial_type, "
               "drop_control, last_dialer, message_limit, failover";
    if (v < 600)
        return carrierColumns(400) + ", max_pin_length";
    if (v == 600)
        return carrierColumns(500) + ", relay_mail, relay_server, username";
    // Written out in full because drop_control, which sits in the middle of the older list, is
    // gone here and appending can't remove it. 650 gets this list as it is; other numbers above
    // 600, such as 700, get priority at the end as well.
    const QString c =
        "carrier, phone_number, modem_settings, maxchars, init_string, retries, last_try, password, pulse, "
        "dial_type, last_dialer, message_limit, failover, max_pin_length, relay_mail, relay_server, username";
    return v == 650 ? c : c + ", priority";
}

// Joins a head (h), a middle (m) and a tail (t). Heads and middles end in a comma and a space,
// tails do not, so the tail has to come last. For 450 the result is h2, m2 and t2.
inline QString userColumns(int v)
{
    const QString h1 = "user, full_name, id, carrier, maxchars, alpha, remove_domain, on_call, forward, ascii_service, "
                       "mail_service, web_service, gui_service, ad_hoc, drop_control, multi_page, \"group\", ";
    const QString h2 =
        "user, full_name, id, carrier, maxchars, alpha, remove_domain, on_call, forward, ascii_service, "
        "mail_service, serial_service, tap_service, web_service, gui_service, ad_hoc, drop_control, multi_page, "
        "\"group\", ";
    // h3 is h2 without alpha, remove_domain and drop_control; m4 below is likewise m3 without
    // remove_from and sendsubject. The column group is quoted because it is an SQL keyword.
    const QString h3 =
        "user, full_name, id, carrier, maxchars, on_call, forward, ascii_service, mail_service, serial_service, "
        "tap_service, web_service, gui_service, ad_hoc, multi_page, \"group\", ";
    const QString m1 =
        "template, text1, text2, text3, text4, text5, text6, text7, text8, text9, text10, image1, image2, image3, "
        "image4, image5, custom, group_list, glfullnames, emailto, email_only, remove_from, failover, sendsubject, ";
    const QString m2 = m1 + "extra1, extra2, extra3, extra4, hold, hold_start, hold_stop, ";
    const QString m3 = m2 + "creator, ";
    const QString m4 =
        "template, text1, text2, text3, text4, text5, text6, text7, text8, text9, text10, image1, image2, image3, "
        "image4, image5, custom, group_list, glfullnames, emailto, email_only, failover, extra1, extra2, extra3, "
        "extra4, hold, hold_start, hold_stop, creator, ";
    const QString t1 = "notify_only, notify_code, trustsend, trustsend_index";
    const QString t2 = t1 + ", display_group";
    if (v == 400)
        return h1 + m1 + t1;
    if (v == 401)
        return h2 + m2 + t1;
    if (v <= 500)
        return h2 + m2 + t2;
    if (v <= 600)
        return h2 + m3 + t2;
    if (v == 650)
        return h3 + m4 + "trustsend_index, display_group";
    return h3 + m4 + "trustsend_index, display_group, priority";
}

// An empty gateway database of that layout version with exactly the columns its band writes (typed
// from the gateway's layouts), so a wrong column list fails the insert.
inline QString gatewayLayoutSql(int v)
{
    // SQLite accepts columns without a type, so bare names are enough. The second arg call fills
    // %2 and %3 in one pass, so the text put in for %2 is not searched for place markers again.
    return QStringLiteral("CREATE TABLE settings (dbversion INTEGER); INSERT INTO settings VALUES (%1);"
                          "CREATE TABLE carriers (%2); CREATE TABLE users (%3);"
                          "CREATE TABLE groups (\"group\", user);"
                          "CREATE TABLE oncalltable (\"group\", user, start_day, start_time, stop_day, stop_time);")
        .arg(v)
        .arg(carrierColumns(v), userColumns(v));
}

// A gateway database the import reads, with a few carriers, users of every sort and groups with
// their members and on-call rows.
inline QString gatewaySql(int version)
{
    const bool own = version >= 600;  // carriers hold their own credentials and relay values
    // -1 is true in these tables. The relay named here belongs to the gateway as a whole; carriers
    // below 600 have no relay columns of their own and are expected to take it over.
    QString sql = QStringLiteral("CREATE TABLE settings (dbversion INTEGER, relay_mail BOOLEAN, smtp_relay TEXT(80));"
                                 "INSERT INTO settings VALUES (%1, -1, 'gw-relay.example.org');")
                      .arg(version);
    // Both branches describe the same two carriers. Below 600 the user and the password share one
    // column: 'ops|p|w' is user ops with password p|w. From 600 the password 'p|w' stands alone,
    // so its bar must not be taken for a separator.
    sql += own
        ? "CREATE TABLE carriers (Carrier TEXT(40), phone_number TEXT(80), modem_settings TEXT(15), maxchars SMALLINT, "
          "init_string TEXT(80), dial_type TEXT(40), message_limit SMALLINT, UserName TEXT(80), Password TEXT(80), "
          "relay_mail BOOLEAN, relay_server TEXT(80));"
          "INSERT INTO carriers VALUES ('Metro', '5551234', '1200,e,7,1', 80, 'ATZ', 'tap', 5, 'ops', 'p|w', 0, '');"
          "INSERT INTO carriers VALUES ('Mail', '', '25', 160, '', 'eml', 0, 'mailer', 'secret', -1, 'smtp.example.org');"
        : "CREATE TABLE carriers (Carrier TEXT(40), phone_number TEXT(80), modem_settings TEXT(15), maxchars SMALLINT, "
          "init_string TEXT(80), dial_type TEXT(40), message_limit SMALLINT, Password TEXT(80));"
          "INSERT INTO carriers VALUES ('Metro', '5551234', '1200,e,7,1', 80, 'ATZ', 'tap', 5, 'ops|p|w');"
          "INSERT INTO carriers VALUES ('Mail', '', '25', 160, '', 'eml', 0, 'mailer|');";
    // multi has multi_page set, mailonly has email_only set and lost names a carrier without a
    // row, so these three test what the import leaves out. ops and day are group rows; both have a
    // window in oncalltable, but just ops is on call. The windows are times of day, written on
    // 1899-12-30, day zero of Jet's date type.
    sql +=
        "CREATE TABLE users (user TEXT(40), full_name TEXT(40), id TEXT(80), emailto TEXT(80), Carrier TEXT(40), "
        "maxchars SMALLINT, on_call BOOLEAN, ad_hoc BOOLEAN, \"group\" BOOLEAN, multi_page BOOLEAN, email_only BOOLEAN, "
        "extra1 TEXT(80), extra2 TEXT(80));"
        "INSERT INTO users VALUES ('alice', 'Alice A', '5550001', 'alice@example.org', 'Metro', 80, -1, 0, 0, 0, 0, 'desk', NULL);"
        "INSERT INTO users VALUES ('bob', 'Bob B', 'pager-id', 'bob@example.org', 'Mail', 160, 0, -1, 0, 0, 0, NULL, NULL);"
        "INSERT INTO users VALUES ('multi', 'M', '1', '', 'Metro', 80, 0, 0, 0, -1, 0, NULL, NULL);"
        "INSERT INTO users VALUES ('mailonly', 'E', '1', 'e@example.org', 'Metro', 80, 0, 0, 0, 0, -1, NULL, NULL);"
        "INSERT INTO users VALUES ('lost', 'L', '1', '', 'Nowhere', 80, 0, 0, 0, 0, 0, NULL, NULL);"
        "INSERT INTO users VALUES ('ops', 'Operations', '', '', '', 0, -1, 0, -1, 0, 0, NULL, NULL);"
        "INSERT INTO users VALUES ('day', 'Day shift', '', '', '', 0, 0, 0, -1, 0, 0, NULL, NULL);"
        "CREATE TABLE groups (\"group\" TEXT(40), user TEXT(40));"
        "INSERT INTO groups VALUES ('ops', 'alice');"
        "INSERT INTO groups VALUES ('ops', 'bob');"
        "INSERT INTO groups VALUES ('day', 'alice');"
        "CREATE TABLE oncalltable (\"group\" TEXT(40), user TEXT(40), start_day SMALLINT, start_time DATETIME, "
        "stop_day SMALLINT, stop_time DATETIME);"
        "INSERT INTO oncalltable VALUES ('ops', 'alice', 1, '1899-12-30 08:00:00', 5, '1899-12-30 17:00:00');"
        "INSERT INTO oncalltable VALUES ('day', 'alice', 2, '1899-12-30 09:00:00', 2, '1899-12-30 10:00:00');";
    return sql;
}

}  // namespace exchangetest
