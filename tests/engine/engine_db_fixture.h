/*
 * Gives a test both ends of an engine run: it seeds settings and carrier rows through its own
 * database handles, lets the engine do a pass, then looks at what reached the sender, the monitor
 * and the log file. SetUp hands global engine state pointers to members of the fixture, so these
 * have to outlive any engine call. Senders are found through the connections member, by protocol
 * code. The log shares the global database's folder, which is where its messages are read back.
 */
#pragma once
// The engine on a fresh pair of databases: module state pointing at temporary folders, the
// global database open, a fake clock with fast waits, halts that throw, a recording main window
// and monitor, and no senders registered.
#include "platform/text/ansi_text.h"
#include "platform/seams/clock.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/wait.h"
#include "tests/support/lib/engine_db.h"
#include "tests/support/lib/engine_reset.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/recording_main_window.h"
#include "tests/support/lib/test_connections.h"
#include "tests/support/lib/temp_folders.h"
#include "twpdial/engine/dispatcher.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/engine_settings.h"
#include "twpdial/engine/engine_state.h"
#include "twpdial/engine/poll_timer.h"
#include "twpdial/engine/startup.h"
#include "twpdial/engine/status_lines.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace enginetest {

struct MonitorLines : twpdial::MonitorSink {
    void monitorLine(const QString& line) override { lines << line; }
    QStringList lines;
};

// A sender that records its calls and may act during its run.
struct RecordingSender : twpdial::Sender {
    struct Call {
        QString carrier;
        QString code;
        QString senderName;
        QString senderAddress;
        twpdial::AttemptLimits limits;
        qint64 atMs;  // monotonic time of the call
    };
    void run(const twpdial::CarrierRow& carrier, twpdial::PassContext& pass) override
    {
        // Only the first three characters of the dial type are kept as the code. The call is
        // stored before the hook runs, so it shows the pass as it was on entry, even if the hook
        // changes the pass or throws.
        calls.push_back({carrier.tw_name, carrier.tw_dial_type.toString().left(3), pass.sender_name,
                         pass.sender_address, pass.limits, platform::clock().monotonicMs()});
        // An empty std::function throws when called, so a test that sets no hook must skip this.
        if (during)
            during(carrier, pass);
    }
    QStringList carriers() const
    {
        QStringList out;
        for (const Call& c : calls)
            out << c.carrier;
        return out;
    }
    std::vector<Call> calls;
    std::function<void(const twpdial::CarrierRow&, twpdial::PassContext&)> during;
};

class EngineDbFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setClock(&clock);
        platform::setWaiter(&waiter);
        platform::setEndProgramThrows(true);
        // The trailing slash matters: file names are appended directly to these folder strings.
        globalFolder = folders.path(QStringLiteral("global/"));
        userFolder = folders.path(QStringLiteral("user/"));
        QDir().mkpath(globalFolder);
        QDir().mkpath(userFolder);
        twtest::createEngineDatabases(globalFolder, userFolder);

        // The reset comes before the assignments below, which would otherwise be lost with the old
        // state.
        twpdial::mdlRHSched::reset_state();
        twpdial::mdlRHSched::settings_store() = {};
        auto& s = twpdial::mdlRHSched::state();
        s.app_folder = folders.root() + QLatin1Char('/');
        s.global_db_folder = globalFolder;
        s.user_db_folder = userFolder;
        auto& log = twpdial::engineLog();
        log.setFolder(globalFolder);
        log.setMonitor(&monitor);
        log.clearLevel();
        twpdial::frmRHSched::pass().factory = &connections;
        twpdial::reset_skip_lines();
        twpdial::frmRHSched::repeat_timer() = {};
        twpdial::mdlRHSched::set_login_name_source([] { return std::optional<QString>(QStringLiteral("alice")); });

        // These handles are the test's own, apart from the engine's database opened last, once the
        // state names the folders.
        db = platform::db::Database::open(globalFolder + QStringLiteral("twp.mdb"));
        userDb = platform::db::Database::open(userFolder + QStringLiteral("twp.mdb"));
        twpdial::mdlRHSched::open_database();
    }
    // Runs before the members are destroyed, while the clock, waiter, monitor and connections that
    // global state points to still exist.
    void TearDown() override { twtest::resetEngineState(); }

    void setGlobal(const QString& category, const QString& name, const QVariant& value)
    {
        twtest::setSetting(*db, category, name, value);
    }
    void setUser(const QString& category, const QString& name, const QVariant& value)
    {
        twtest::setSetting(*userDb, category, name, value);
    }
    void registerSender(const char* code)
    {
        // A failed assertion leaves only this helper; the test itself carries on without the
        // sender. Codes registered here share one sender, so their calls land in a single list in
        // the order made.
        ASSERT_TRUE(twpdial::find_protocol(QString::fromLatin1(code)));
        connections.senders.insert(QString::fromLatin1(code), &sender);
    }

    // One dispatcher pass as the engine makes it, with `s` the sender of protocol `code`: the
    // carrier's row made to hold `carrier`'s fields, the engine's sender address `senderAddress`.
    // The pass's values are the test's again afterwards.
    void dispatch(const char* code, twpdial::Sender& s, const twpdial::CarrierRow& carrier,
                  const QString& senderAddress)
    {
        // An update, not an insert: the carrier must already have a row under this name. The dial
        // type isn't written, so the row keeps its own.
        db->execute(QStringLiteral("PARAMETERS [1] Text, [2] Text, [3] Long, [4] Text, [5] Text, [6] Long, [7] Text; "
                                   "UPDATE tw_carriers SET tw_phone_number = [1], tw_modem_settings = [2], "
                                   "tw_auth_type = [3], tw_auth_user = [4], tw_auth_pass = [5], tw_maxchars = [6] "
                                   "WHERE tw_name = [7]"),
                    {carrier.tw_phone_number, carrier.tw_modem_settings, carrier.tw_auth_type, carrier.tw_auth_user,
                     carrier.tw_auth_pass, carrier.tw_maxchars, carrier.tw_name});
        setGlobal(QStringLiteral("connector"), QStringLiteral("sender_email"), senderAddress);
        // A full copy, taken before the pass is touched, so that the assignment at the end can
        // undo what the run changed.
        const twpdial::PassContext before = twpdial::frmRHSched::pass();
        connections.senders.insert(QString::fromLatin1(code), &s);
        // Between passes no carrier is being served.
        twpdial::frmRHSched::pass().carrier_name.clear();
        twpdial::frmRHSched::Send();
        connections.senders.remove(QString::fromLatin1(code));
        twpdial::frmRHSched::pass() = before;
    }

    // Reads from disk, so lines a running pass still holds in memory are missing. The cut is at
    // the first double blank: "9:00  a  b" gives "a  b", and a line without one is returned whole.
    // No file gives an empty list.
    QStringList logMessages() const
    {
        QFile f(globalFolder + QStringLiteral("TWP.log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList out;
        for (const QString& line : platform::from_ansi(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            const int at = line.indexOf(QStringLiteral("  "));
            out << (at < 0 ? line : line.mid(at + 2));
        }
        return out;
    }

    // Members are destroyed in reverse order, so the database handles declared last close before
    // the folders go.
    twtest::TempFolders folders;
    QString globalFolder;
    QString userFolder;
    platform::FakeClock clock{QDateTime(QDate(2024, 12, 5), QTime(9, 0, 0))};
    // Built from the clock, which must therefore be declared first.
    platform::FastWaiter waiter{clock, 100};
    twtest::RecordingMainWindow mainWindow;
    MonitorLines monitor;
    RecordingSender sender;
    twtest::TestConnections connections;
    std::unique_ptr<platform::db::Database> db;
    std::unique_ptr<platform::db::Database> userDb;
};

}  // namespace enginetest
