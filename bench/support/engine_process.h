#pragma once
// The real engine program on a data set of its own, beside a main window played by the bench on
// the real main-window channel: every status line the engine sends is answered as the main
// program answers it, so its cost is part of what a bench measures. The databases are those of a
// new installation (with its default settings: the daily purge keeps 30 days).
//
// One at a time: the data folders reach this process's own registry store and channel through
// the environment.
#include "bench/support/history_fill.h"
#include "platform/db/database.h"
#include "platform/ipc/main_window_server.h"
#include "platform/ipc/record.h"
#include "platform/registry/registry.h"
#include "tests/support/lib/program_run.h"
#include "tests/support/lib/temp_folders.h"
#include "twp/schema/create_database.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace bench {

// Lets the event loop run for ms milliseconds (the main window answers meanwhile).
inline void runEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs events until cond holds or timeoutMs passed; true when it held.
inline bool runEventsUntil(const std::function<bool()>& cond, int timeoutMs, int stepMs = 5)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeoutMs)
            return false;
        runEvents(stepMs);
    }
    return true;
}

// CPU time of a process in nanoseconds, all its threads, from the scheduler's own account.
inline qint64 cpuNs(qint64 pid)
{
    qint64 total = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& t : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks + QLatin1Char('/') + t + QStringLiteral("/schedstat"));
        if (f.open(QIODevice::ReadOnly))
            total += f.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

// count messages to the recipient "ann" by the carrier, due now, written in one transaction (so
// that the engine's next pass finds them all).
inline void queueMessages(platform::db::Database& db, const QString& carrier, const QString& text, int count)
{
    platform::db::Transaction tx(db);
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i)
        db.execute(QStringLiteral("PARAMETERS [1] Text, [2] Text, [3] DateTime, [4] DateTime; INSERT INTO tw_messages "
                                  "(tw_recipient, tw_carrier, tw_message, tw_retries, tw_from, tw_date_time_requested, "
                                  "tw_last_try, tw_sent, tw_error, tw_scheduled, tw_transaction) VALUES ('ann', [1], "
                                  "[2], 0, 'ops', [3], [4], false, false, true, 0)"),
                   {carrier, text, now.addSecs(-60 + i), now.addDays(-1)});
    tx.commit();
}

class EngineProcess {
public:
    struct Status {
        qint64 atNs;
        QString text;
    };

    // history rows inside the purge age (see history_fill.h), on the carrier of that name.
    explicit EngineProcess(long history = 0, const QString& carrier = QStringLiteral("PageCo"))
    {
        global = folders.commonAppData() + QStringLiteral("/Corvane/Tidewell Pro/5.0/");
        user = folders.userAppData() + QStringLiteral("/Corvane/Tidewell Pro/5.0/");
        QDir().mkpath(global);
        QDir().mkpath(user);
        schema::CreateNewGlobalDatabase(global + QStringLiteral("twp.mdb"));
        schema::CreateNewUserDatabase(user + QStringLiteral("twp.mdb"));
        if (history > 0) {
            HistoryShape h;
            h.rows = history;
            h.carrier = carrier;
            fillHistory(global + QStringLiteral("twp.mdb"), h);
        }
        db = platform::db::Database::open(global + QStringLiteral("twp.mdb"));
        platform::reg::setRegistry(nullptr);  // this process's store follows these folders
        clock.start();
        QObject::connect(&mainWindow, &platform::ipc::MainWindowServer::recordReceived,
                         [this](quint32 kind, const QString& t) {
                             ++records;
                             if (kind == platform::ipc::COPYDATA_STATUS)
                                 statuses.push_back({clock.nsecsElapsed(), t});
                         });
    }
    ~EngineProcess() { stop(); }

    platform::db::Database& database() { return *db; }
    QString databasePath() const { return global + QStringLiteral("twp.mdb"); }

    // Starts the main window's channel and the engine, and waits for its first tick.
    bool start()
    {
        if (!mainWindow.start()) {
            std::fprintf(stderr, "engine: the main window's channel did not start\n");
            return false;
        }
        engine.start(QStringLiteral("twpdial"));
        m_started = true;
        if (!runEventsUntil([&] { return records > 0 || !running(); }, 30000) || !running()) {
            std::fprintf(stderr, "engine: no tick from the engine (%s)\n", running() ? "running" : "ended");
            return false;
        }
        return true;
    }
    bool running() { return m_started && engine.process().state() == QProcess::Running; }
    qint64 pid() { return engine.process().processId(); }
    // Closing the main window ends the engine at its next tick.
    void stop()
    {
        mainWindow.stop();
        if (running() && !engine.process().waitForFinished(10000))
            engine.stop();
        m_started = false;
    }
    qint64 nowNs() const { return clock.nsecsElapsed(); }

    twtest::TempFolders folders;
    QString global;
    QString user;
    std::unique_ptr<platform::db::Database> db;
    platform::ipc::MainWindowServer mainWindow;
    twtest::ProgramRun engine{folders};
    QElapsedTimer clock;
    int records = 0;
    std::vector<Status> statuses;

private:
    bool m_started = false;
};

}  // namespace bench
