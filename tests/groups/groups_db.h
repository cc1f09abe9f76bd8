/*
 * Gives the group tests a real database file to work on, with the tables they fill emptied first.
 * SetUp must run before any helper, because the helpers go through the open connection; a derived
 * fixture calls it first in its own SetUp. The helpers insert rows by plain SQL, past the rules of
 * the code under test, so a test can plant duplicates, unknown names or days out of range.
 * TearDown restores the settings and exit policy that are shared outside the fixture.
 */
#pragma once
// A new global database in a temporary folder with the settings loaded from it, an error policy
// that ends the test instead of the program, and helpers to fill the directory.
#include "platform/db/database.h"
#include "platform/seams/program_exit.h"
#include "twp/core/settings_store.h"
#include "twp/schema/create_database.h"
#include "tests/support/lib/gtest_qt_print.h"

#include <QTemporaryDir>
#include <QTime>
#include <gtest/gtest.h>
#include <memory>

namespace groups_test {

class GroupsDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setEndProgramThrows(true);
        ASSERT_TRUE(dir.isValid());
        // The file must exist with its tables before it is opened. The rows it may start with are
        // then deleted, so that counts in the tests begin at zero.
        schema::CreateNewGlobalDatabase(path());
        db = platform::db::Database::open(path());
        for (const char* t : {"tw_recipients", "tw_groups", "tw_oncalltable", "tw_messages"})
            db->execute(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        // The settings store outlives a single test, so old values are cleared before those of
        // this database are loaded.
        core::settings_store().clear();
        core::load_settings({*db, nullptr});
    }
    void TearDown() override
    {
        core::settings_store().clear();
        platform::setEndProgramThrows(false);
    }

    QString path() const { return dir.path() + QStringLiteral("/twp.mdb"); }

    void recipient(const QString& name, const QString& full, bool adhoc = false)
    {
        db->execute(QStringLiteral("insert into tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_group, "
                                   "tw_ad_hoc, tw_on_call) values (?, ?, '555', 'PageCo', false, ?, false)"),
                    {name, full, adhoc});
    }
    void group(const QString& name, const QString& full, bool onCall = false)
    {
        db->execute(QStringLiteral("insert into tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_group, "
                                   "tw_ad_hoc, tw_on_call) values (?, ?, '', '', true, false, ?)"),
                    {name, full, onCall});
    }
    void member(const QString& group, const QString& member)
    {
        db->execute(QStringLiteral("insert into tw_groups (tw_group, tw_recipient) values (?, ?)"), {group, member});
    }
    void oncall(const QString& group, const QString& member, int sd, QTime st, int ed, QTime et)
    {
        db->execute(QStringLiteral("insert into tw_oncalltable (tw_group, tw_recipient, tw_start_day, tw_start_time, "
                                   "tw_stop_day, tw_stop_time) values (?, ?, ?, ?, ?, ?)"),
                    {group, member, sd, st, ed, et});
    }
    // One column of a query's rows, in order.
    QStringList column(const QString& sql, const platform::db::Params& params = {})
    {
        QStringList out;
        platform::db::Recordset rs = db->query(sql, params);
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            out << rs.value(0).toString();
        return out;
    }
    qint64 count(const QString& table)
    {
        // A table name cannot be bound as a parameter, so it is put into the text.
        return db->scalar(QStringLiteral("select count(*) from %1").arg(table)).toLongLong();
    }

    // The folder is declared before the connection. Members are destroyed in reverse order, so the
    // database is closed before its folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<platform::db::Database> db;
};

}  // namespace groups_test
