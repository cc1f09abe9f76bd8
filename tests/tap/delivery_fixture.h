/*
 * Readies the engine so that a test can queue messages, run the dispatcher and read back what came
 * of them. Rows start as plain structs with usable defaults and go to the database through the add
 * functions; pass() then lets the dispatcher work on them. The fixture and the engine hold
 * separate Database objects on the same twp.mdb, so what one writes the other reads. Results show
 * in the message row, the monitor lines and the fake modem's record. The engine is given pointers
 * to fixture members, so TearDown closes the ports and resets the engine before those members go.
 */
#pragma once
// A delivery run from the dispatcher down to the wire: the engine on a fresh pair of databases
// (fake clock, fast waits, halts that throw, a recording main window and monitor), the modem
// senders registered, and a fake modem on a pty as COM3 whose far end a test chooses.
#include "common/modcomm.h"
#include "platform/db/database.h"
#include "platform/seams/clock.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/wait.h"
#include "tests/support/lib/engine_db.h"
#include "tests/support/lib/engine_reset.h"
#include "tests/support/lib/fake_modem.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/recording_main_window.h"
#include "tests/support/lib/test_connections.h"
#include "tests/support/lib/temp_folders.h"
#include "twpdial/engine/dispatcher.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/engine_settings.h"
#include "twpdial/engine/engine_state.h"
#include "twpdial/engine/status_lines.h"

#include <QDir>
#include <gtest/gtest.h>
#include <memory>

namespace taptest {

// The lines pile up over a whole test; one that checks several passes in turn has to clear them
// itself, or a line from an earlier pass still counts.
struct MonitorLines : twpdial::MonitorSink {
    void monitorLine(const QString& line) override { lines << line; }
    QStringList lines;
};

// The default name is also the default carrier of Recipient and Message, so the three match
// untouched; a test that renames the carrier must change it there too.
struct Carrier {
    QString name = QStringLiteral("Pager Co");
    QString dialType = QStringLiteral("tap");
    QString phone = QStringLiteral("5551234");
    QString settings = QStringLiteral("1200,e,7,1");
    int maxchars = 240;
    QString init;
    int retries = 0;
    int limit = 0;
    int authType = 0;
    QString authPass;
};

struct Recipient {
    QString name = QStringLiteral("ann");
    QString fullName = QStringLiteral("Ann Smith");
    QString id = QStringLiteral("1234");
    QString carrier = QStringLiteral("Pager Co");
    int maxchars = 240;
    bool alpha = true;
    bool adHoc = false;
    bool dropControl = false;
    bool removeFrom = false;

    // The other fields keep their defaults, so the recipient is on Pager Co until the caller sets
    // another carrier.
    static Recipient named(const QString& name, const QString& fullName, const QString& id)
    {
        Recipient r;
        r.name = name;
        r.fullName = fullName;
        r.id = id;
        return r;
    }
    Recipient& numeric()
    {
        alpha = false;
        return *this;
    }
};

struct Message {
    QString recipient = QStringLiteral("ann");
    QString carrier = QStringLiteral("Pager Co");
    QString text = QStringLiteral("Hello");
    QString pin;
    int retries = 0;
    QString from = QStringLiteral("intake");

    // Returns the object itself, so msg().to(x) can go straight into addMessage; a reference kept
    // to such a temporary would dangle.
    Message& to(const QString& r)
    {
        recipient = r;
        return *this;
    }
    Message& withPin(const QString& p)
    {
        pin = p;
        return *this;
    }
    Message& withRetries(int n)
    {
        retries = n;
        return *this;
    }
};

inline Message msg(const QString& text = QStringLiteral("Hello"))
{
    Message m;
    m.text = text;
    return m;
}

// A message the engine has given up on has both sent and error set; one still waiting for a retry
// has neither.
struct Row {
    bool sent = false;
    bool error = false;
    qint64 retries = 0;
    QString from;
    QDateTime lastTry;
    QDateTime sentAt;
};

class DeliveryFixture : public ::testing::Test {
protected:
    // The engine state, the connector settings, the fake port and the path resolver must agree on
    // this number, or the run misses the fake modem.
    static constexpr int kPort = 3;

    void SetUp() override
    {
        // A failure here leaves SetUp and skips the test body, but TearDown still runs, so it must
        // cope with a half-made setup.
        ASSERT_TRUE(modem.isValid());
        platform::setClock(&clock);
        platform::setWaiter(&waiter);
        platform::setEndProgramThrows(true);
        // The trailing slash matters: file names are appended to the folder as they are.
        globalFolder = folders.path(QStringLiteral("global/"));
        const QString userFolder = folders.path(QStringLiteral("user/"));
        QDir().mkpath(globalFolder);
        QDir().mkpath(userFolder);
        twtest::createEngineDatabases(globalFolder, userFolder);

        twpdial::mdlRHSched::reset_state();
        twpdial::mdlRHSched::settings_store() = {};
        auto& s = twpdial::mdlRHSched::state();
        s.app_folder = folders.root() + QLatin1Char('/');
        s.global_db_folder = globalFolder;
        s.user_db_folder = userFolder;
        s.comm_port = kPort;
        twpdial::frmRHSched::pass().port_number = kPort;
        auto& log = twpdial::engineLog();
        log.setFolder(globalFolder);
        log.setMonitor(&monitor);
        log.clearLevel();
        log.setLevel(1);
        connections.engineSenders = true;
        connections.port = &port;
        twpdial::frmRHSched::pass().factory = &connections;
        twpdial::mdlRHSched::set_login_name_source([] { return std::optional<QString>(QStringLiteral("alice")); });

        db = platform::db::Database::open(globalFolder + QStringLiteral("twp.mdb"));
        twpdial::mdlRHSched::state().global_db = platform::db::Database::open(globalFolder + QStringLiteral("twp.mdb"));
        // Needs db open. With this limit, a message that fails with tw_retries already at 2 is
        // given up.
        setting(QStringLiteral("retries"), 2);
        setting(QStringLiteral("retry_interval"), 15);
        setting(QStringLiteral("sender"), QStringLiteral("Desk"));
        setting(QStringLiteral("port"), kPort);

        const QString path = modem.devicePath();
        // The lambda outlives SetUp, so it holds a copy of the path. Ports other than COM3 lead to
        // a path that cannot be opened.
        common::modCOMM::setPortPathResolver(
            [path](int n) { return n == kPort ? path : QStringLiteral("/nonexistent/tty"); });
    }

    void TearDown() override
    {
        // Ports are numbered from 1, so PortCount itself is included. They are closed while the
        // fake modem still exists, as members are destroyed after TearDown.
        for (int p = 1; p <= common::modCOMM::PortCount; ++p)
            common::modCOMM::CommClose(p);
        common::modCOMM::setPortPathResolver({});
        twtest::resetEngineState();
    }

    void setting(const QString& name, const QVariant& value)
    {
        twtest::setSetting(*db, QStringLiteral("connector"), name, value);
    }

    void addCarrier(const Carrier& c)
    {
        // The values bind by position, so their order must follow [1] to [10] and the column list
        // together.
        db->execute(
            QStringLiteral("PARAMETERS [1] Text, [2] Text, [3] Text, [4] Text, [5] Long, [6] Text, [7] Long, "
                           "[8] Long, [9] Long, [10] Text; "
                           "INSERT INTO tw_carriers (tw_name, tw_dial_type, tw_phone_number, tw_modem_settings, "
                           "tw_maxchars, tw_init_string, tw_retries, tw_message_limit, tw_auth_type, tw_auth_pass, "
                           "tw_priority) VALUES ([1], [2], [3], [4], [5], [6], [7], [8], [9], [10], 1)"),
            {c.name, c.dialType, c.phone, c.settings, c.maxchars, c.init, c.retries, c.limit, c.authType, c.authPass});
    }

    void addRecipient(const Recipient& r)
    {
        db->execute(QStringLiteral("PARAMETERS [1] Text, [2] Text, [3] Text, [4] Text, [5] Long, [6] Bit, [7] Bit, "
                                   "[8] Bit, [9] Bit; "
                                   "INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, "
                                   "tw_alpha, tw_ad_hoc, tw_drop_control, tw_remove_from, tw_group) "
                                   "VALUES ([1], [2], [3], [4], [5], [6], [7], [8], [9], false)"),
                    {r.name, r.fullName, r.id, r.carrier, r.maxchars, r.alpha, r.adHoc, r.dropControl, r.removeFrom});
    }

    // Due at once; later messages are later in the queue.
    qint64 addMessage(const Message& m)
    {
        const QDateTime now = clock.now();
        // The first message was last tried a day ago and later ones a second apart: from 9:00:00
        // on 5 December that gives 4 December 9:00:00, 9:00:01 and so on, even if the clock has
        // moved in between.
        lastTry = lastTry.isValid() ? lastTry.addSecs(1) : now.addDays(-1);
        db->execute(QStringLiteral("PARAMETERS [1] Text, [2] Text, [3] Text, [4] Text, [5] Long, [6] Text, "
                                   "[7] DateTime, [8] DateTime; "
                                   "INSERT INTO tw_messages (tw_recipient, tw_carrier, tw_message, tw_pin, tw_retries, "
                                   "tw_from, tw_date_time_requested, tw_last_try, tw_sent, tw_error, tw_scheduled) "
                                   "VALUES ([1], [2], [3], [4], [5], [6], [7], [8], false, false, true)"),
                    {m.recipient, m.carrier, m.text, m.pin, m.retries, m.from, now, lastTry});
        return db->lastInsertId();
    }

    Row row(qint64 id)
    {
        const platform::db::Recordset rs = db->query(
            QStringLiteral("PARAMETERS [1] Long; SELECT * FROM tw_messages WHERE tw_message_id = [1]"), {id});
        EXPECT_FALSE(rs.eof()) << "message " << id;
        // EXPECT does not stop the function, and ASSERT cannot be used where a value is returned,
        // so a missing row is reported and then read as a default Row.
        if (rs.eof())
            return {};
        return {rs.flag(QStringLiteral("tw_sent")),      rs.flag(QStringLiteral("tw_error")),
                rs.number(QStringLiteral("tw_retries")), rs.text(QStringLiteral("tw_from")),
                rs.date(QStringLiteral("tw_last_try")),  rs.date(QStringLiteral("tw_date_time_sent"))};
    }

    QVariant carrierField(const QString& field, const QString& carrier = QStringLiteral("Pager Co"))
    {
        // A column name cannot be a parameter, so field goes into the SQL text as it is; the
        // carrier name is bound.
        return db->scalar(QStringLiteral("PARAMETERS [1] Text; SELECT ") + field
                              + QStringLiteral(" FROM tw_carriers WHERE tw_name = [1]"),
                          {carrier});
    }

    // One delivery pass of the dispatcher.
    void pass() { twpdial::frmRHSched::Send(); }

    // The monitor lines from the first that equals `from` on.
    QStringList linesFrom(const QString& from) const
    {
        const qsizetype i = monitor.lines.indexOf(from);
        // mid(-1) would give the whole list, so a missing line is turned into an empty one.
        return i < 0 ? QStringList() : monitor.lines.mid(i);
    }
    bool logged(const QString& line) const { return monitor.lines.contains(line); }
    qsizetype count(const QString& line) const { return monitor.lines.count(line); }

    twtest::TempFolders folders;
    QString globalFolder;
    platform::FakeClock clock{QDateTime(QDate(2024, 12, 5), QTime(9, 0, 0))};
    // Built on clock, so it has to be declared after it; port and modem below stand in the same
    // relation.
    platform::FastWaiter waiter{clock, 100};
    twtest::RecordingMainWindow mainWindow;
    MonitorLines monitor;
    std::unique_ptr<platform::db::Database> db;
    twtest::FakeModem modem;
    twtest::FakeModemPort port{kPort, modem};
    twtest::TestConnections connections;
    QDateTime lastTry;
};

}  // namespace taptest
