#pragma once
// Gateway databases (relayhub.mdb) of a given layout version, written by sqlite3: the columns each
// version band has, a few carriers, users of every sort, groups with members and on-call rows.
#include <QString>

namespace exchangetest {

inline QString gatewaySql(int version)
{
    const bool own = version >= 600;  // carriers hold their own credentials and relay values
    QString sql = QStringLiteral(
        "CREATE TABLE settings (dbversion INTEGER, relay_mail BOOLEAN, smtp_relay TEXT(80));"
        "INSERT INTO settings VALUES (%1, -1, 'gw-relay.example.org');").arg(version);
    sql += own ? "CREATE TABLE carriers (Carrier TEXT(40), phone_number TEXT(80), modem_settings TEXT(15), maxchars SMALLINT, "
                 "init_string TEXT(80), dial_type TEXT(40), message_limit SMALLINT, UserName TEXT(80), Password TEXT(80), "
                 "relay_mail BOOLEAN, relay_server TEXT(80));"
                 "INSERT INTO carriers VALUES ('Metro', '5551234', '1200,e,7,1', 80, 'ATZ', 'tap', 5, 'ops', 'p|w', 0, '');"
                 "INSERT INTO carriers VALUES ('Mail', '', '25', 160, '', 'eml', 0, 'mailer', 'secret', -1, 'smtp.example.org');"
               : "CREATE TABLE carriers (Carrier TEXT(40), phone_number TEXT(80), modem_settings TEXT(15), maxchars SMALLINT, "
                 "init_string TEXT(80), dial_type TEXT(40), message_limit SMALLINT, Password TEXT(80));"
                 "INSERT INTO carriers VALUES ('Metro', '5551234', '1200,e,7,1', 80, 'ATZ', 'tap', 5, 'ops|p|w');"
                 "INSERT INTO carriers VALUES ('Mail', '', '25', 160, '', 'eml', 0, 'mailer|');";
    sql += "CREATE TABLE users (user TEXT(40), full_name TEXT(40), id TEXT(80), emailto TEXT(80), Carrier TEXT(40), "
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
