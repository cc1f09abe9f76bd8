/*
 * Builds the program's database in a temporary folder and fills it with known rows for the
 * exchange tests. The layout comes from the program's own schema code, but the rows go in and
 * results come out through the sqlite3 tool, so a fault in the program's database layer cannot
 * hide itself. A test calls makeDatabase before anything opens db(), then compares what sqlite
 * returns with the values of kDirectory.
 */
#pragma once
// A fresh global database of the current layout with a small directory written by Debian's sqlite3,
// and the runs' results read back with it too.
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/sqlite_cli.h"
#include "twp/schema/create_database.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace exchangetest {

inline QStringList sqlite(const QString& path, const QString& sql) { return twtest::sqliteScript(path, sql); }

// Two carriers and three recipients, of which 'ops' is a group (tw_group -1) with two members,
// alice entered before o'brien. Quotes, an accented letter and NULL beside '' are there to upset
// careless quoting or conversion. Tests expect exact counts and row order, so a change here
// changes their expected results.
inline const char* kDirectory =
    "INSERT INTO tw_carriers (tw_name, tw_phone_number, tw_modem_settings, tw_maxchars, tw_init_string, tw_retries, "
    "tw_message_limit, tw_dial_type, tw_auth_type, tw_auth_user, tw_auth_pass, tw_relay_mail, tw_relay_server, tw_priority) "
    "VALUES ('Metro', '5551234', '1200,e,7,1', 80, 'AT&F', 3, 5, 'tap', 1, 'ops', 'pa\"ss', 0, '', 100);"
    "INSERT INTO tw_carriers (tw_name, tw_phone_number, tw_modem_settings, tw_maxchars, tw_init_string, tw_retries, "
    "tw_message_limit, tw_dial_type, tw_auth_type, tw_auth_user, tw_auth_pass, tw_relay_mail, tw_relay_server, tw_priority) "
    "VALUES ('Café Mail', '', '25', NULL, NULL, 0, 0, 'eml', 0, '', '', -1, 'relay.example.org', 50);"
    "INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, tw_alpha, tw_on_call, tw_ad_hoc, "
    "tw_drop_control, tw_group, tw_SendSubject, tw_remove_from, tw_extra1, tw_extra2, tw_priority) "
    "VALUES ('o''brien', 'Pat O''Brien', '5550001', 'Metro', 80, -1, 0, 0, 0, 0, -1, 0, 'desk \"4\"', '', 100);"
    "INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, tw_alpha, tw_on_call, tw_ad_hoc, "
    "tw_drop_control, tw_group, tw_SendSubject, tw_remove_from, tw_extra1, tw_extra2, tw_priority) "
    "VALUES ('alice', 'Alice A', 'alice@example.org', 'Café Mail', 160, -1, -1, 0, 0, 0, 0, 0, NULL, NULL, 100);"
    "INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, tw_alpha, tw_on_call, tw_ad_hoc, "
    "tw_drop_control, tw_group, tw_SendSubject, tw_remove_from, tw_extra1, tw_extra2, tw_priority) "
    "VALUES ('ops', 'Operations', '', '', 0, 0, 0, 0, 0, -1, 0, 0, '', '', 100);"
    "INSERT INTO tw_groups (tw_group, tw_recipient) VALUES ('ops', 'alice');"
    "INSERT INTO tw_groups (tw_group, tw_recipient) VALUES ('ops', 'o''brien');";

class ExchangeDb : public ::testing::Test {
protected:
    QString db() const { return dir.path() + "/twp.mdb"; }
    QString file(const QString& name) const { return dir.path() + "/" + name; }
    // With withDirectory false the tables exist but none of the directory's rows are added.
    void makeDatabase(bool withDirectory = true)
    {
        schema::CreateNewGlobalDatabase(db());
        if (withDirectory)
            sqlite(db(), kDirectory);
    }
    // gtest builds a new fixture for each test, so each gets an empty folder, which is deleted
    // with the fixture.
    QTemporaryDir dir;
};

}  // namespace exchangetest
