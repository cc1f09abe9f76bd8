/*
 * Gives each test a database file of its own, with process-wide state pointed at it for as long as
 * the test runs. SetUp() goes in a fixed order: the file is created, opened, and only then are the
 * settings read through that connection. The add helpers write rows with plain SQL over `db`, and
 * rows() turns the queue back into Row structs, on which pendingRows() and pendingRecipients()
 * build. The settings store, the clock pointer and the end-program switch outlive a fixture, so
 * TearDown() puts them back for the next test.
 */
#pragma once
// A new global database in a temporary folder, the settings loaded from it, and a fake clock;
// with helpers to fill the directory and the queue and to read the queue back.
#include "platform/db/database.h"
#include "platform/seams/clock.h"
#include "platform/seams/program_exit.h"
#include "twp/mainwin/counters.h"
#include "twp/core/db_access.h"
#include "twp/core/settings_store.h"
#include "twp/core/intake_row.h"
#include "twp/schema/create_database.h"
#include "tests/support/lib/gtest_qt_print.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Tests fill the row structs below with designated initializers and leave the rest at their
// defaults, which GCC would warn about for every field left out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

inline void PrintTo(const QDateTime& t, std::ostream* os) { *os << t.toString(Qt::ISODate).toStdString(); }

namespace mainwin {
// Stands in the namespace of CounterValues because gtest finds PrintTo by argument-dependent
// lookup; a type it cannot print is shown as raw bytes when a comparison fails.
inline void PrintTo(const CounterValues& c, std::ostream* os)
{
    *os << "{sched " << c.scheduled << ", pend " << c.pending << ", sent " << c.sent << ", bad " << c.bad << '}';
}
}  // namespace mainwin

namespace intake_test {

// Monday 4 March 2024.
inline QDateTime at(int day, int h, int m = 0, int s = 0) { return QDateTime(QDate(2024, 3, day), QTime(h, m, s)); }

// One tw_messages row, copied out of the recordset, so a test can keep it after the query is gone.
struct Row {
    qint64 id = 0;
    QString recipient;
    QString pin;
    QString message;
    QString carrier;
    QDateTime requested;
    QDateTime sent_at;
    QString from;
    bool sent = false;
    bool error = false;
    bool scheduled = false;
    qint64 interval = 0;
    QDateTime stop;
    qint64 retries = 0;
    QDateTime last_try;
    qint64 transaction = 0;
    // Keeps only whether tw_priority is Null, not its value. addMessage() does not name that
    // column in its INSERT.
    bool priority_null = true;

    // The same three flags that pendingRows() tests in SQL; a change to one has to be made in the
    // other.
    bool pending() const { return scheduled && !sent && !error; }
    bool bad() const { return error; }
};

// The order of the fields matters: addGroup() and the short addRecipient() fill them by position.
struct Recipient {
    QString name;
    QString id = QStringLiteral("555");
    QString carrier = QStringLiteral("PageCo");
    bool group = false;
    bool ad_hoc = false;
    bool on_call = false;
};

// Two fields have defaults that addMessage() works out: an invalid `requested` becomes the fake
// clock's time, and an invalid `stop` becomes the same moment as `requested`.
struct Message {
    QString recipient;
    QDateTime requested;
    qint64 transaction = 100;
    QString pin;
    qint64 interval = 0;
    QDateTime stop;
    QString from = QStringLiteral("ops");
    QString text = QStringLiteral("disk full");
};

class IntakeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setEndProgramThrows(true);
        // On failure gtest skips the test body but still runs TearDown(), which must therefore
        // need nothing that is set up below.
        ASSERT_TRUE(dir.isValid());
        schema::CreateNewGlobalDatabase(dbPath());
        db = platform::db::Database::open(dbPath());
        // Emptied before loading, so that no setting from an earlier test shows through.
        core::settings_store().clear();
        core::load_settings({*db, nullptr});
        clock.set(at(4, 9));
        platform::setClock(&clock);
    }
    void TearDown() override
    {
        platform::setEndProgramThrows(false);
        // The clock is a member of this fixture, so the global pointer has to be dropped before
        // the fixture is destroyed.
        platform::setClock(nullptr);
        core::settings_store().clear();
    }

    QString dbPath() const { return dir.path() + QStringLiteral("/twp.mdb"); }

    // The shared counter, drawn on the same connection as the writes (as the program does).
    core::DrawUnique drawer()
    {
        // Captures `this` and looks at `db` on each call, so the result may be used only while the
        // fixture lives.
        return [this] { return core::draw_unique(*db); };
    }

    void addRecipient(const Recipient& r)
    {
        db->execute(QStringLiteral("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_group, "
                                   "tw_ad_hoc, tw_on_call) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    {r.name, r.name, r.id, r.carrier, r.group, r.ad_hoc, r.on_call});
    }
    void addRecipient(const QString& name, const QString& id = QStringLiteral("555"),
                      const QString& carrier = QStringLiteral("PageCo"))
    {
        addRecipient(Recipient{name, id, carrier});
    }
    // Stores the group as a recipient with an empty id and carrier "-", then links the members by
    // name. It does not add the members themselves as recipients.
    void addGroup(const QString& name, const QStringList& members, bool onCall = false)
    {
        addRecipient(Recipient{name, QString(), QStringLiteral("-"), true, false, onCall});
        for (const QString& m : members)
            addMember(name, m);
    }
    void addMember(const QString& group, const QString& member)
    {
        db->execute(QStringLiteral("INSERT INTO tw_groups (tw_group, tw_recipient) VALUES (?, ?)"), {group, member});
    }
    // Days 1 = Sunday ... 7 = Saturday.
    void addOnCall(const QString& group, const QString& member, int startDay, QTime start, int stopDay, QTime stop)
    {
        db->execute(QStringLiteral("INSERT INTO tw_oncalltable (tw_group, tw_recipient, tw_start_day, tw_start_time, "
                                   "tw_stop_day, tw_stop_time) VALUES (?, ?, ?, ?, ?, ?)"),
                    {group, member, startDay, start, stopDay, stop});
    }

    // Returns the id of the new row. Sent, error and scheduled all start at 0, so the row does not
    // yet count as pending.
    qint64 addMessage(const Message& m)
    {
        const QDateTime requested = m.requested.isValid() ? m.requested : clock.now();
        db->execute(QStringLiteral("INSERT INTO tw_messages (tw_recipient, tw_pin, tw_message, tw_carrier, "
                                   "tw_date_time_requested, tw_from, tw_sent, tw_error, tw_scheduled, "
                                   "tw_repeat_interval, tw_repeat_stop, tw_retries, tw_last_try, tw_transaction) "
                                   "VALUES (?, ?, ?, '', ?, ?, 0, 0, 0, ?, ?, 0, ?, ?)"),
                    {m.recipient, m.pin, m.text, requested, m.from, m.interval, m.stop.isValid() ? m.stop : requested,
                     requested, m.transaction});
        return db->lastInsertId();
    }

    // `where` is pasted into the SQL as it stands, with its values passed as `params`, for example
    // "tw_recipient = ?" with {"bob"}. Ordering by id lets tests address rows by index.
    std::vector<Row> rows(const QString& where = QString(), const platform::db::Params& params = {})
    {
        std::vector<Row> out;
        platform::db::Recordset rs = db->query(QStringLiteral("SELECT * FROM tw_messages ")
                                                   + (where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where)
                                                   + QStringLiteral(" ORDER BY tw_message_id"),
                                               params);
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            Row r;
            r.id = rs.number("tw_message_id");
            r.recipient = rs.text("tw_recipient");
            r.pin = rs.text("tw_pin");
            r.message = rs.text("tw_message");
            r.carrier = rs.text("tw_carrier");
            r.requested = rs.date("tw_date_time_requested");
            r.sent_at = rs.date("tw_date_time_sent");
            r.from = rs.text("tw_from");
            r.sent = rs.flag("tw_sent");
            r.error = rs.flag("tw_error");
            r.scheduled = rs.flag("tw_scheduled");
            r.interval = rs.number("tw_repeat_interval");
            r.stop = rs.date("tw_repeat_stop");
            r.retries = rs.number("tw_retries");
            r.last_try = rs.date("tw_last_try");
            r.transaction = rs.number("tw_transaction");
            r.priority_null = rs.isNull("tw_priority");
            out.push_back(r);
        }
        return out;
    }
    std::vector<Row> pendingRows()
    {
        return rows(QStringLiteral("tw_scheduled <> 0 AND tw_sent = 0 AND tw_error = 0"));
    }
    // The recipients of the pending rows, sorted.
    QStringList pendingRecipients()
    {
        QStringList names;
        for (const Row& r : pendingRows())
            names << r.recipient;
        // Sorted so that tests need not depend on the order of the queue; a name with two pending
        // rows appears twice.
        names.sort();
        return names;
    }

    // Declared before `db`: members are destroyed in reverse order, so the connection closes
    // before the folder with its file is removed.
    QTemporaryDir dir;
    std::unique_ptr<platform::db::Database> db;
    platform::FakeClock clock;
};

}  // namespace intake_test
