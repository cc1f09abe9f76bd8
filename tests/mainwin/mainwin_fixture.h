/*
 * Gives each test its own pair of databases, global and user, and lets it seed recipients and read
 * back message rows. SetUp installs the fakes, empties the shared core state, creates and opens
 * both files, then loads the settings. A test adds recipients through addRecipient, runs the code
 * under test and compares what rows returns. The core state and platform hooks are process-wide,
 * so TearDown clears them again for the next test.
 */
#pragma once
// A new global database in a temporary folder, opened as the program's global database with its
// settings loaded, and the seams a window test needs: a fake clock with fast waits, scripted
// message boxes and program ends that throw.
#include "tests/support/lib/gtest_qt_print.h"
#include "platform/db/database.h"
#include "platform/seams/clock.h"
#include "platform/seams/error_trap.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/recipient_list.h"
#include "twp/core/settings_store.h"
#include "twp/core/twnet_state.h"
#include "twp/schema/create_database.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace mainwin_test {

// One tw_messages row as the tests compare it.
struct MessageRow {
    QString recipient, pin, message, carrier, from;
    QDateTime requested, repeat_stop, last_try;
    bool sent = false, error = false, scheduled = false;
    qint64 interval = 0, retries = 0, transaction = 0;
    // Empty when the column is NULL, which keeps a missing priority distinct from a stored 0.
    std::optional<qint64> priority;
};

class MainwinDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fakes go in before any database work, so calls to these hooks during creation and
        // loading already reach them.
        platform::setEndProgramThrows(true);
        platform::setClock(&clock);
        platform::setWaiter(&waiter);
        platform::setPrompter(&prompter);
        core::reset_state();
        core::settings_store().clear();
        core::picked_list().clear();
        core::unpicked_list().clear();
        // A failure here leaves SetUp at once and skips the test body, but GoogleTest still runs
        // TearDown, so the hooks are removed.
        ASSERT_TRUE(dir.isValid());
        schema::CreateNewGlobalDatabase(path());
        schema::CreateNewUserDatabase(userPath());
        core::state().global_db = platform::db::Database::open(path());
        core::state().user_db = platform::db::Database::open(userPath());
        // Takes both databases, so it must follow the two opens.
        core::load_settings({core::global_db(), &core::user_db()});
    }

    void TearDown() override
    {
        core::picked_list().clear();
        core::unpicked_list().clear();
        core::settings_store().clear();
        core::reset_state();
        // The hooks hold pointers to members of this fixture, so they are unset before those
        // members are destroyed.
        platform::setPrompter(nullptr);
        platform::setWaiter(nullptr);
        platform::setClock(nullptr);
        platform::setEndProgramThrows(false);
    }

    QString path() const { return dir.path() + "/twp.mdb"; }
    QString userPath() const { return dir.path() + "/user.mdb"; }
    platform::db::Database& db() { return core::global_db(); }

    void addRecipient(const QString& name, const QString& full, bool group = false, bool adhoc = false,
                      std::optional<int> priority = 0)
    {
        // Omitting priority stores 0, while std::nullopt binds an invalid QVariant and stores
        // NULL.
        db().execute("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_group, tw_ad_hoc, tw_priority) "
                     "VALUES (?, ?, ?, ?, ?)",
                     {name, full, group, adhoc, priority ? QVariant(*priority) : QVariant()});
    }

    std::vector<MessageRow> rows()
    {
        std::vector<MessageRow> out;
        // Ordering by id gives tests a stable index to compare against.
        platform::db::Recordset r = db().query("SELECT * FROM tw_messages ORDER BY tw_message_id");
        for (; !r.eof(); r.moveNext()) {
            MessageRow m;
            m.recipient = r.text("tw_recipient");
            m.pin = r.text("tw_pin");
            m.message = r.text("tw_message");
            m.carrier = r.text("tw_carrier");
            m.from = r.text("tw_from");
            m.requested = r.date("tw_date_time_requested");
            m.repeat_stop = r.date("tw_repeat_stop");
            m.last_try = r.date("tw_last_try");
            m.sent = r.flag("tw_sent");
            m.error = r.flag("tw_error");
            m.scheduled = r.flag("tw_scheduled");
            m.interval = r.number("tw_repeat_interval");
            m.retries = r.number("tw_retries");
            m.transaction = r.number("tw_transaction");
            if (!r.isNull("tw_priority"))
                m.priority = r.number("tw_priority");
            // Non-fatal check on each row, even one with tw_sent set: a filled sent time fails the
            // test, yet the row is still returned.
            EXPECT_TRUE(r.isNull("tw_date_time_sent"));
            out.push_back(m);
        }
        return out;
    }

    QTemporaryDir dir;
    // Declared before waiter, which is constructed from it.
    platform::FakeClock clock{QDateTime(QDate(2024, 3, 5), QTime(10, 15, 42))};
    platform::FastWaiter waiter{clock};
    platform::ScriptedPrompter prompter;
};

}  // namespace mainwin_test
