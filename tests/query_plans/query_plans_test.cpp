// The statements both programs run at every engine pass and every heartbeat, taken from the real
// code as it runs over a history of a million sent rows (dated inside the purge window, so the
// engine's purge keeps them), each looked at through EXPLAIN QUERY PLAN: none may walk the history.
// The plans are checked as SQLite makes them for these programs, without statistics, and again
// after ANALYZE, so no plan rests on what the planner happens to guess about the table.
#include "platform/db/database.h"
#include "platform/registry/file_registry.h"
#include "platform/seams/clock.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/wait.h"
#include "tests/support/lib/engine_reset.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/order_names.h"
#include "tests/support/lib/recording_main_window.h"
#include "tests/support/lib/temp_folders.h"
#include "tests/support/lib/test_connections.h"
#include "twp/core/settings_store.h"
#include "twp/core/twnet_state.h"
#include "twp/mainwin/heartbeat_work.h"
#include "twp/core/table_model.h"
#include "twp/schema/create_database.h"
#include "twp/views/sort_orders.h"
#include "twp/views/view_rows.h"
#include "twpdial/engine/delivery_run.h"
#include "twpdial/engine/dispatcher.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/engine_settings.h"
#include "twpdial/engine/engine_state.h"
#include "twpdial/engine/poll_timer.h"
#include "twpdial/engine/startup.h"
#include "twpdial/engine/status_lines.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

constexpr long kHistory = 1000000;
constexpr long kStartupMark = 2000000;  // the history's transaction numbers lie below it
const QDateTime kNow(QDate(2025, 3, 12), QTime(10, 0, 0));

// A wire that takes every message but the ones whose text asks otherwise, and a carrier whose line
// never answers, so that a pass writes every kind of outcome back.
class ScriptedProtocol : public twpdial::DeliveryProtocol {
public:
    explicit ScriptedProtocol(bool reachable) : m_reachable(reachable) {}
    QString procedureName() const override { return QStringLiteral("SendSNPP"); }
    QString protocolLine() const override { return QStringLiteral("Connect using SNPP protocol"); }
    QString delaySetting() const override { return {}; }
    bool failedConnectionCounts() const override { return true; }
    Connect connect() override { return m_reachable ? Connect::Connected : Connect::Failed; }
    Packet deliverPacket(const QString&, const QString& text, twpdial::UnitGate&) override
    {
        if (text.contains(QStringLiteral("refuse")))
            return Packet::Rejected;
        if (text.contains(QStringLiteral("retry")))
            return Packet::GaveUp;
        return Packet::Delivered;
    }
    void disconnect() override {}

private:
    bool m_reachable;
};

struct ScriptedSender : twpdial::Sender {
    void run(const twpdial::CarrierRow& carrier, twpdial::PassContext& pass) override
    {
        ScriptedProtocol protocol(carrier.tw_name != QStringLiteral("DownCo"));
        twpdial::DeliveryRun(protocol, carrier, pass).run();
    }
};

// The text of every statement a connection runs.
void recordStatements(platform::db::Database& db, QSet<QString>& into)
{
    sqlite3_trace_v2(
        db.handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* ctx, void* p, void*) {
            if (const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(p)))
                static_cast<QSet<QString>*>(ctx)->insert(QString::fromUtf8(sql));
            return 0;
        },
        &into);
}

void exec(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << "\n" << sql;
}

// Sent rows of earlier runs, one every two seconds back from a day before now: a million of them
// span 23 days, inside the default purge age of 30. One in fifty failed.
void fillHistory(const QString& path)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    const QByteArray first = kNow.addDays(-1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    const QByteArray sql = "BEGIN; WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
        + QByteArray::number(qlonglong(kHistory - 1))
        + ") INSERT INTO tw_messages (tw_recipient, tw_pin, tw_message, tw_carrier, tw_date_time_requested, "
          "tw_date_time_sent, tw_from, tw_sent, tw_error, tw_scheduled, tw_repeat_interval, tw_repeat_stop, tw_retries, "
          "tw_last_try, tw_transaction, tw_priority) SELECT 'member' || (i % 1000), '5551234', 'Server db1 is down', "
          "CASE WHEN i % 2 THEN 'PageCo' ELSE 'DownCo' END, d, d, 'ops', -1, CASE WHEN i % 50 = 0 THEN -1 ELSE 0 END, "
          "-1, 0, d, 0, d, 1 + i % 100000, 0 FROM (SELECT i, datetime('"
        + first + "', '-' || (2 * i) || ' seconds') AS d FROM n); COMMIT;";
    exec(db, sql.constData());
    sqlite3_close(db);
}

// One access to the table in a plan: how it reaches the rows.
struct Access {
    QString sql;
    QString detail;
};

class QueryPlans : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setEndProgramThrows(true);
        platform::setClock(&clock);
        platform::setWaiter(&waiter);
        platform::reg::setRegistry(&reg);
        global = folders.path(QStringLiteral("global/"));
        user = folders.path(QStringLiteral("user/"));
        ASSERT_TRUE(QDir().mkpath(global));
        ASSERT_TRUE(QDir().mkpath(user));
        ASSERT_TRUE(QDir().mkpath(folders.path(QStringLiteral("prog"))));
        schema::CreateNewGlobalDatabase(global + QStringLiteral("twp.mdb"));
        schema::CreateNewUserDatabase(user + QStringLiteral("twp.mdb"));
        fillHistory(global + QStringLiteral("twp.mdb"));

        // The main window's side.
        core::reset_state();
        core::settings_store().clear();
        core::State& st = core::state();
        st.global_db_folder = global;
        st.user_db_folder = user;
        st.global_db = platform::db::Database::open(global + QStringLiteral("twp.mdb"));
        st.user_db = platform::db::Database::open(user + QStringLiteral("twp.mdb"));
        core::load_settings({*st.global_db, st.user_db.get()});

        // The engine's side, on connections of its own.
        twpdial::mdlRHSched::reset_state();
        twpdial::mdlRHSched::settings_store() = {};
        auto& s = twpdial::mdlRHSched::state();
        s.app_folder = folders.path(QStringLiteral("prog/"));
        s.global_db_folder = global;
        s.user_db_folder = user;
        twpdial::engineLog().setFolder(global);
        twpdial::engineLog().clearLevel();
        twpdial::frmRHSched::pass().factory = &connections;
        connections.senders.insert(QStringLiteral("snp"), &sender);
        twpdial::reset_skip_lines();
        twpdial::frmRHSched::repeat_timer() = {};
        twpdial::mdlRHSched::open_database();
        twpdial::mdlRHSched::open_user_database();

        recordStatements(*st.global_db, statements);
        recordStatements(twpdial::mdlRHSched::global_db(), statements);
    }

    void TearDown() override
    {
        twtest::resetEngineState();
        core::settings_store().clear();
        core::reset_state();
        platform::reg::setRegistry(nullptr);
    }

    platform::db::Database& db() { return core::global_db(); }

    void addQueue()
    {
        platform::db::Database& d = db();
        d.execute(QStringLiteral("INSERT INTO tw_carriers (tw_name, tw_dial_type, tw_priority, tw_maxchars) "
                                 "VALUES ('PageCo', 'snp', 1, 200), ('DownCo', 'snp', 2, 200)"));
        for (const char* name : {"ann", "bob"})
            d.execute(
                QStringLiteral("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, "
                               "tw_alpha, tw_group, tw_ad_hoc) VALUES (?, ?, '1234', ?, 200, -1, 0, 0)"),
                {QString::fromLatin1(name), QString::fromLatin1(name).toUpper(),
                 QString::fromLatin1(name) == QStringLiteral("ann") ? QStringLiteral("PageCo")
                                                                    : QStringLiteral("DownCo")});
        d.execute(
            QStringLiteral("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_group, tw_ad_hoc) "
                           "VALUES ('ops', 'Operations', '', '', -1, 0)"));
        d.execute(
            QStringLiteral("INSERT INTO tw_groups (tw_group, tw_recipient) VALUES ('ops', 'ann'), ('ops', 'bob')"));
        // Released rows waiting for the engine: delivered, refused, tried again later.
        const QDateTime past = kNow.addSecs(-3600);
        int n = 0;
        for (const char* text : {"disk full", "refuse this", "retry this", "disk full again"})
            for (const char* to : {"ann", "bob"})
                d.execute(QStringLiteral("INSERT INTO tw_messages (tw_recipient, tw_pin, tw_message, tw_carrier, "
                                         "tw_date_time_requested, tw_from, tw_sent, tw_error, tw_scheduled, "
                                         "tw_repeat_interval, tw_retries, tw_last_try, tw_transaction) "
                                         "VALUES (?, '1234', ?, ?, ?, 'ops', 0, 0, -1, 0, 0, ?, ?)"),
                          {QString::fromLatin1(to), QString::fromLatin1(text),
                           QString::fromLatin1(to) == QStringLiteral("ann") ? QStringLiteral("PageCo")
                                                                            : QStringLiteral("DownCo"),
                           past, past, qlonglong(kStartupMark + ++n)});
        // Rows the scheduler has yet to release: to one recipient, to a group, one repeating.
        for (const char* to : {"ann", "ops"})
            d.execute(QStringLiteral(
                          "INSERT INTO tw_messages (tw_recipient, tw_message, tw_date_time_requested, tw_from, "
                          "tw_sent, tw_error, tw_scheduled, tw_repeat_interval, tw_repeat_stop, tw_retries, "
                          "tw_last_try, tw_transaction) VALUES (?, 'load high', ?, 'ops', 0, 0, 0, ?, ?, 0, ?, ?)"),
                      {QString::fromLatin1(to), past, QString::fromLatin1(to) == QStringLiteral("ann") ? 60 : 0,
                       kNow.addDays(1), past, qlonglong(kStartupMark + ++n)});
        // A message left in the registry for intake.
        const QString key = core::kMessagesKey + QStringLiteral("\\1");
        reg.createKey(platform::reg::Root::LocalMachine, key);
        reg.writeText(platform::reg::Root::LocalMachine, key, QStringLiteral("To"), QStringLiteral("ann"));
        reg.writeText(platform::reg::Root::LocalMachine, key, QStringLiteral("Message"), QStringLiteral("by registry"));
        reg.writeDword(platform::reg::Root::LocalMachine, key, QStringLiteral("Ready"), 1);
    }

    // Heartbeats and engine ticks in turn, the clock moving on by more than the retry interval
    // each time, so each tick finds work and the carrier that never answers reaches its limit.
    void runPasses(int n)
    {
        mainwin::HeartbeatWork work(db(), {folders.path(QStringLiteral("prog/")), global});
        for (int i = 0; i < n; ++i) {
            work.run();
            work.counters.count(kStartupMark);
            ASSERT_TRUE(twpdial::frmRHSched::repeat_timer_Timer());
            clock.advanceMs(10 * 60 * 1000);
        }
        sqlite3_trace_v2(db().handle(), 0, nullptr, nullptr);
        sqlite3_trace_v2(twpdial::mdlRHSched::global_db().handle(), 0, nullptr, nullptr);
    }

    // Every access to tw_messages in the plan of each recorded statement, on a connection of its
    // own (that reads the statistics when there are some).
    std::vector<Access> accesses()
    {
        sqlite3* raw = nullptr;
        EXPECT_EQ(sqlite3_open(QFile::encodeName(global + QStringLiteral("twp.mdb")).constData(), &raw), SQLITE_OK);
        loadIndexes(raw);
        // The programs' connections know Nz; a plan does not depend on what it does, only that a
        // statement naming it can be prepared.
        sqlite3_create_function(
            raw, "Nz", -1, SQLITE_UTF8, nullptr,
            [](sqlite3_context* ctx, int, sqlite3_value** argv) { sqlite3_result_value(ctx, argv[0]); }, nullptr,
            nullptr);
        std::vector<Access> out;
        static const QRegularExpression table(QStringLiteral("\\btw_messages\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression alias(QStringLiteral("\\btw_messages\\s+(?:as\\s+)?(\\w+)"),
                                              QRegularExpression::CaseInsensitiveOption);
        for (const QString& sql : statements) {
            if (!sql.contains(table))
                continue;
            QStringList names{QStringLiteral("tw_messages")};
            for (auto it = alias.globalMatch(sql); it.hasNext();)
                names << it.next().captured(1);
            sqlite3_stmt* st = nullptr;
            const QByteArray eqp = "EXPLAIN QUERY PLAN " + sql.toUtf8();
            if (sqlite3_prepare_v2(raw, eqp.constData(), -1, &st, nullptr) != SQLITE_OK) {
                ADD_FAILURE() << "cannot explain: " << sql.toStdString() << ": " << sqlite3_errmsg(raw);
                continue;
            }
            while (sqlite3_step(st) == SQLITE_ROW) {
                const QString detail = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
                if (detail.contains(QStringLiteral("TEMP B-TREE")))
                    sorted.insert(sql);
                const QStringList words = detail.split(QLatin1Char(' '));
                if (words.size() >= 2 && (words[0] == QStringLiteral("SCAN") || words[0] == QStringLiteral("SEARCH"))
                    && names.contains(words[1], Qt::CaseInsensitive))
                    out.push_back({sql, detail});
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(raw);
        return out;
    }

    // Why the access walks rows of the history, or an empty text when it reaches only the queue,
    // this run's rows, or (for the purge) the rows it deletes.
    QString walksHistory(const Access& a) const
    {
        static const QRegularExpression using_(QStringLiteral("USING (?:COVERING )?INDEX (\\w+)"));
        if (a.detail.contains(QStringLiteral("USING INTEGER PRIMARY KEY")))
            return {};
        const QRegularExpressionMatch m = using_.match(a.detail);
        if (!m.hasMatch())
            return QStringLiteral("reads the whole table");
        const QString index = m.captured(1);
        if (m_partial.contains(index))
            return {};  // an index of unsent (or unscheduled) rows only
        if (a.detail.startsWith(QStringLiteral("SCAN")))
            return QStringLiteral("reads every entry of ") + index;
        const QString field = m_firstField.value(index);
        auto pinned = [&](const char* f) {
            return a.sql.contains(QRegularExpression(QStringLiteral("\\b%1\\s*=\\s*0\\b").arg(QLatin1String(f)),
                                                     QRegularExpression::CaseInsensitiveOption));
        };
        if (field == QStringLiteral("tw_message_id") || field == QStringLiteral("tw_transaction"))
            return {};  // one row, or the rows of this run's (or one) transaction number
        // The layout's one-field index of a Boolean: one of its two values is the history's.
        if (field == QStringLiteral("tw_sent") && pinned("tw_sent"))
            return {};
        if (field == QStringLiteral("tw_scheduled") && pinned("tw_scheduled"))
            return {};
        if (field == QStringLiteral("tw_date_time_requested")
            && a.sql.trimmed().startsWith(QStringLiteral("delete"), Qt::CaseInsensitive))
            return {};  // the purge walks what it deletes
        return QStringLiteral("walks ") + index + QStringLiteral(" over the history");
    }

    // Every access of the recorded statements checked, without statistics or after ANALYZE.
    void expectNoWalk(bool withStatistics)
    {
        if (withStatistics)
            db().execute(QStringLiteral("ANALYZE"));
        const std::vector<Access> plan = accesses();
        EXPECT_GT(plan.size(), 5u);
        for (const Access& a : plan) {
            const QString why = walksHistory(a);
            EXPECT_TRUE(why.isEmpty()) << (withStatistics ? "with statistics: " : "without statistics: ")
                                       << why.toStdString() << "\n  " << a.sql.toStdString() << "\n  "
                                       << a.detail.toStdString();
        }
    }

    void loadIndexes(sqlite3* raw)
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'tw_messages'",
                           -1, &st, nullptr);
        static const QRegularExpression fields(QStringLiteral("\\(\"?(\\w+)"));
        while (sqlite3_step(st) == SQLITE_ROW) {
            const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
            if (sql.contains(QStringLiteral(" WHERE "), Qt::CaseInsensitive))
                m_partial.insert(name);
            m_firstField.insert(name, fields.match(sql).captured(1));
        }
        sqlite3_finalize(st);
    }

    qint64 historyRows()
    {
        return db()
            .scalar(QStringLiteral("SELECT Count(*) FROM tw_messages WHERE tw_message = 'Server db1 is down'"))
            .toLongLong();
    }

    twtest::TempFolders folders;
    platform::reg::FileRegistry reg{folders.registry() + QStringLiteral("/machine.reg"),
                                    folders.registry() + QStringLiteral("/user.reg")};
    QString global;
    QString user;
    platform::FakeClock clock{kNow};
    platform::FastWaiter waiter{clock, 100};
    twtest::RecordingMainWindow mainWindow;
    twtest::TestConnections connections;
    ScriptedSender sender;
    QSet<QString> statements;
    QSet<QString> sorted;  // statements whose plan sorts what it reads (found by accesses())
    QSet<QString> m_partial;
    QHash<QString, QString> m_firstField;
};

TEST_F(QueryPlans, NoStatementOfAPassOrAHeartbeatWalksTheHistory)
{
    addQueue();
    runPasses(3);

    // The work was done: every kind of outcome written, the scheduler's and intake's rows
    // released, the purge run and the history kept whole.
    const auto count = [&](const char* where) {
        return db()
            .scalar(QStringLiteral("SELECT Count(*) FROM tw_messages WHERE tw_transaction >= ? AND ")
                        + QLatin1String(where),
                    {qlonglong(kStartupMark)})
            .toLongLong();
    };
    EXPECT_GT(count("tw_sent <> 0 AND tw_error = 0"), 0);
    EXPECT_GT(count("tw_error <> 0"), 0);
    EXPECT_EQ(count("tw_carrier = 'DownCo' AND tw_error = 0"), 0) << "the carrier that never answers reached its limit";
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT Count(*) FROM tw_messages WHERE tw_scheduled = 0")).toLongLong(), 1)
        << "the next occurrence of the repeating row waits";
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT Count(*) FROM tw_messages WHERE tw_message = 'by registry'")).toLongLong(),
        1);
    bool purged = false;
    for (const QString& sql : statements)
        purged = purged || sql.startsWith(QStringLiteral("delete from tw_messages"), Qt::CaseInsensitive);
    EXPECT_TRUE(purged) << "the daily purge ran";
    EXPECT_EQ(historyRows(), kHistory);

    // Dates and times reach every statement bound, so each text is prepared once and serves every pass.
    static const QRegularExpression date(QStringLiteral("\\d{4}-\\d\\d-\\d\\d|#\\d+/\\d+/\\d+"));
    for (const QString& sql : statements)
        EXPECT_FALSE(sql.contains(date)) << sql.toStdString();

    for (const bool withStatistics : {false, true}) {
        expectNoWalk(withStatistics);
        // The engine takes its next message as the first entry of the queue's index: reading and
        // sorting a carrier's whole queue for each message made a queue of n cost n squared.
        bool nextDueSeen = false;
        for (const QString& sql : statements) {
            if (!sql.contains(QStringLiteral("tw_retries asc"))
                || !sql.contains(QStringLiteral("limit"), Qt::CaseInsensitive))
                continue;
            nextDueSeen = true;
            EXPECT_FALSE(sorted.contains(sql)) << (withStatistics ? "with statistics: " : "without statistics: ")
                                               << "sorts the queue: " << sql.toStdString();
        }
        EXPECT_TRUE(nextDueSeen);
    }
}

// The queue views' Refresh at every heartbeat, after another program wrote a row none of them
// shows, in each order their headers give: reading the rows of this run again must not walk the
// history, whose rows none of these views shows.
TEST_F(QueryPlans, TheQueueViewsRefreshWithoutWalkingTheHistory)
{
    addQueue();
    statements.clear();
    const auto database = [this]() -> platform::db::Database& { return db(); };
    auto other = platform::db::Database::open(global + QStringLiteral("twp.mdb"));
    for (const views::ViewKind kind :
         {views::ViewKind::Pending, views::ViewKind::Sent, views::ViewKind::Bad, views::ViewKind::Scheduled}) {
        for (const QString& order : twtest::order_names_by_clicks(kind)) {
            core::TableModel model(database, views::view_query(kind, kStartupMark));
            model.set_page_size(64, 4096);
            model.set_sort_keys(views::find_sort_order(kind, order)->keys);
            ASSERT_TRUE(model.open());
            other->execute(QStringLiteral("UPDATE tw_messages SET tw_retries = tw_retries + 1 WHERE rowid = 1"));
            model.refresh();
        }
    }
    sqlite3_trace_v2(db().handle(), 0, nullptr, nullptr);

    for (const bool withStatistics : {false, true})
        expectNoWalk(withStatistics);
}

}  // namespace
