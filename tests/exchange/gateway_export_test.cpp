// The directory exported into gateway databases of every version band. Each gateway fixture has
// exactly the columns its band writes, so a wrong column list fails the insert; results are read
// back with sqlite3.
#include "tests/exchange/exchange_db.h"
#include "tests/exchange/gateway_fixture.h"
#include "tests/upgrade/fake_mdbtools.h"

#include "platform/db/database.h"
#include "platform/seams/clock.h"
#include "platform/seams/wait.h"
#include "twp/exchange/gateway_export.h"

#include <QDir>
#include <sqlite3.h>

using namespace exchangetest;

namespace {

// Adds a gateway database in its own subfolder beside the program's database, and a clock that
// stands still so that written times can be compared exactly.
class GatewayExport : public ExchangeDb {
protected:
    void SetUp() override { platform::setClock(&clock); }
    // The clock is a member of the fixture, so the pointer to it must be withdrawn before the
    // fixture is destroyed.
    void TearDown() override { platform::setClock(nullptr); }
    QString gw() const { return dir.path() + "/gw/relayhub.mdb"; }
    // Starts from an empty folder on each call, so a test can build several gateways in turn and
    // no row or companion file of the last one remains. The extra SQL runs after the layout and
    // can add rows, indexes or settings.
    void gateway(int v, const QString& extra = {})
    {
        QDir(dir.path() + "/gw").removeRecursively();
        QDir().mkpath(dir.path() + "/gw");
        sqlite(gw(), gatewayLayoutSql(v) + extra);
    }
    QByteArray gwBytes() const
    {
        QFile f(gw());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // What lies beside the gateway's file: no journal or WAL companions left behind.
    QStringList gwFolder() const { return QDir(dir.path() + "/gw").entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // The export takes its choice from a callback, which here answers at once with the given one.
    // The default choice overwrites matching rows.
    exchange::GatewayExportOutcome run(exchange::GatewayExportChoice choice = {})
    {
        auto d = platform::db::Database::open(db());
        return exchange::export_gateway_asking(*d, dir.path() + "/gw", [&choice] { return choice; });
    }
    platform::FakeClock clock{QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))};
};

// For each version, builds a gateway, exports the same directory and reads every table back. The
// expected rows are the same throughout, except where a band lacks a column or treats a value
// differently.
TEST_F(GatewayExport, EveryVersionBandWritesItsColumns)
{
    makeDatabase();
    // makeDatabase leaves alice's on-call flag at -1 but adds no schedule; the row inserted here
    // gives the export one to copy.
    sqlite(db(),
           "UPDATE tw_recipients SET tw_on_call = -1 WHERE tw_name = 'alice';"
           "INSERT INTO tw_oncalltable VALUES ('ops', 'alice', 1, '1899-12-30 08:00:00', 5, '1899-12-30 17:00:00');");
    struct Band {
        int version;
        int userColumns;
    };
    for (const Band& b : std::vector<Band>{{400, 45},
                                           {401, 54},
                                           {450, 55},
                                           {500, 55},
                                           {550, 56},
                                           {599, 56},
                                           {600, 56},
                                           {650, 48},
                                           {700, 49},
                                           {701, 49}}) {
        SCOPED_TRACE(b.version);
        gateway(b.version);
        // Checks the fixture before the export, so that a wrong layout shows up here and not as a
        // puzzling failure of the run.
        EXPECT_EQ(sqlite(gw(), "SELECT count(*) FROM pragma_table_info('users');"),
                  QStringList{QString::number(b.userColumns)});
        const auto out = run();
        EXPECT_EQ(out.title, "Export Summary");
        // The group 'ops' is counted apart from the recipients: the users table gets three rows,
        // reported as 2 recipients and 1 group.
        EXPECT_EQ(out.message,
                  " 2 Carrier Records Exported\r\n 2 Recipient Records Exported\r\n 1 Group Records Exported\r\n"
                  " 2 Group Member Records Exported");
        // Only the on_call value of alice depends on the version: 0 at 400 to 500, and -1 from 550
        // on in this list. A recipient's single ID fills both id and emailto.
        EXPECT_EQ(
            sqlite(gw(), "SELECT user, \"group\", id, emailto, on_call, trustsend_index FROM users ORDER BY rowid;"),
            QStringList({QString("o'brien|0|5550001|5550001|0|0"),
                         QString("alice|0|alice@example.org|alice@example.org|%1|0").arg(b.version >= 501 ? -1 : 0),
                         "ops|-1|||0|0"}));
        EXPECT_EQ(sqlite(gw(), "SELECT \"group\", user FROM groups ORDER BY rowid;"),
                  QStringList({"ops|alice", "ops|o'brien"}));
        EXPECT_EQ(sqlite(gw(), "SELECT * FROM oncalltable;"),
                  QStringList{"ops|alice|1|1899-12-30 08:00:00|5|1899-12-30 17:00:00"});
        // last_try is the time of the fixed clock, 2026-03-04 05:06:07.
        EXPECT_EQ(
            sqlite(gw(), "SELECT carrier, last_try, retries, pulse, failover FROM carriers WHERE carrier = 'Metro';"),
            QStringList{"Metro|2026-03-04 05:06:07|0|0|"});
        // Gateways of version 400 have no hold columns, so the query itself would fail there.
        if (b.version >= 401) {
            EXPECT_EQ(sqlite(gw(), "SELECT hold_start, hold_stop FROM users WHERE user = 'alice';"),
                      QStringList{"1899-12-30 22:00:00|1899-12-30 08:00:00"});
        }
    }
}

// Exports the same carriers to a gateway with one credentials column and to one with two.
TEST_F(GatewayExport, CredentialsJoinedBelow600AndApartFromIt)
{
    makeDatabase();
    // With Metro, which has both, and Café Mail, which has neither, these two complete the four
    // combinations of user and password.
    sqlite(
        db(),
        "INSERT INTO tw_carriers (tw_name, tw_auth_user, tw_auth_pass, tw_priority) VALUES ('UserOnly', 'u', '', 7);"
        "INSERT INTO tw_carriers (tw_name, tw_auth_user, tw_auth_pass, tw_priority) VALUES ('PassOnly', NULL, 'p', 8);");
    gateway(450);
    run({true, false, false, true});
    // The bar inside Metro's row belongs to the password column: 'ops' and 'pa"ss' are joined as
    // ops|pa"ss. With only one part present no bar is added, so UserOnly gives u and PassOnly
    // gives p.
    EXPECT_EQ(sqlite(gw(), "SELECT carrier, password, drop_control FROM carriers ORDER BY carrier;"),
              QStringList({"Café Mail||-1", "Metro|ops|pa\"ss|-1", "PassOnly|p|-1", "UserOnly|u|-1"}));
    gateway(700);
    run({true, false, false, true});
    // With separate columns NULL and '' stay distinct: PassOnly's user was NULL and reads <null>,
    // while Café Mail's was '' and reads as nothing. The bars here only separate columns.
    EXPECT_EQ(
        sqlite(
            gw(),
            "SELECT carrier, username, password, relay_mail, relay_server, priority FROM carriers ORDER BY carrier;"),
        QStringList({"Café Mail|||-1|relay.example.org|50", "Metro|ops|pa\"ss|0||100", "PassOnly|<null>|p|0|<null>|8",
                     "UserOnly|u||0|<null>|7"}));
}

// Runs against a gateway that already has Metro, the group 'ops', a member and an on-call row:
// first skipping what matches, then overwriting it.
TEST_F(GatewayExport, SkipOrOverwriteMatchingRows)
{
    makeDatabase();
    const QString existing = "INSERT INTO carriers (carrier, phone_number) VALUES ('Metro', 'gateway');"
                             "INSERT INTO users (user, full_name) VALUES ('ops', 'gateway ops');"
                             "INSERT INTO groups VALUES ('ops', 'old member');"
                             "INSERT INTO oncalltable (\"group\", user) VALUES ('ops', 'old');";
    gateway(700, existing);
    // Metro is skipped, which leaves 1 carrier. The group 'ops' is skipped together with its
    // members, hence 0 and 0, while alice and o'brien are new and both go in.
    EXPECT_EQ(run({true, true, true, false}).message,
              " 1 Carrier Records Exported\r\n 2 Recipient Records Exported\r\n 0 Group Records Exported\r\n"
              " 0 Group Member Records Exported");
    EXPECT_EQ(sqlite(gw(), "SELECT phone_number FROM carriers WHERE carrier = 'Metro';"), QStringList{"gateway"});
    EXPECT_EQ(sqlite(gw(), "SELECT user FROM groups;"), QStringList{"old member"});
    // Built afresh, since the run above has already added rows of its own.
    gateway(700, existing);
    EXPECT_EQ(run().message,
              " 2 Carrier Records Exported\r\n 2 Recipient Records Exported\r\n 1 Group Records Exported\r\n"
              " 2 Group Member Records Exported");
    EXPECT_EQ(sqlite(gw(), "SELECT phone_number FROM carriers WHERE carrier = 'Metro';"), QStringList{"5551234"});
    EXPECT_EQ(sqlite(gw(), "SELECT full_name FROM users WHERE user = 'ops';"), QStringList{"Operations"});
    // Overwriting replaces the group's member list and does not merge it: 'old member' is gone.
    EXPECT_EQ(sqlite(gw(), "SELECT user FROM groups ORDER BY rowid;"), QStringList({"alice", "o'brien"}));
    // The program's database has no on-call rows in this test, so the gateway's old one is removed
    // and nothing takes its place.
    EXPECT_EQ(sqlite(gw(), "SELECT count(*) FROM oncalltable;"), QStringList{"0"});
}

// The gateway's file is the gateway's: an export writes its rows and leaves the journal mode the
// gateway chose (it may share the file with programs that cannot read a WAL file).
TEST_F(GatewayExport, TheGatewaysFileKeepsItsJournalMode)
{
    makeDatabase();
    for (const char* mode : {"delete", "wal"}) {
        SCOPED_TRACE(mode);
        // SQLite records WAL mode in the database file itself, so a changed mode would be visible
        // to the separate sqlite3 run that checks it.
        gateway(700, QStringLiteral("PRAGMA journal_mode = %1;").arg(mode));
        ASSERT_EQ(sqlite(gw(), "PRAGMA journal_mode;"), QStringList{mode});
        EXPECT_EQ(run().title, "Export Summary");
        EXPECT_EQ(sqlite(gw(), "PRAGMA journal_mode;"), QStringList{mode});
        // Three users are the two recipients and the group. The check makes sure that the mode was
        // kept by a run that really wrote.
        EXPECT_EQ(sqlite(gw(), "SELECT count(*) FROM carriers; SELECT count(*) FROM users;"), QStringList({"2", "3"}));
    }
}

// Goes through the ways a run can be refused: an unsupported version, a row that breaks a
// constraint, a file of another format and a missing folder. Where there is a file, its bytes are
// compared before and after.
TEST_F(GatewayExport, RefusedGatewaysAreLeftAsTheyWere)
{
    makeDatabase();
    // 399 and 702 lie just outside the accepted range; 620 and 680 lie inside it but in gaps
    // between versions, so a plain check of lowest and highest would let them through.
    for (int v : {399, 620, 680, 702}) {
        SCOPED_TRACE(v);
        // Builds a layout the fixture supports, 400, 600 or 701, and then overwrites the stored
        // version, so the version number is the only thing wrong with the file.
        gateway(v == 620 || v == 680 ? 600
                    : v == 399       ? 400
                                     : 701,
                QStringLiteral("UPDATE settings SET dbversion = %1;").arg(v));
        const QByteArray before = gwBytes();
        const auto out = run();
        EXPECT_EQ(out.title, "Export Failed");
        EXPECT_EQ(out.message, "Tidewell Pro can only export to Relayhub versions 4.0 through 7.0 databases");
        EXPECT_TRUE(gwBytes() == before);
        EXPECT_EQ(gwFolder(), QStringList{"relayhub.mdb"});
    }
    // A row the gateway refuses undoes the whole run: the file byte for byte as it was, in its own
    // journal mode.
    gateway(700, "CREATE UNIQUE INDEX one_group ON groups (user);INSERT INTO groups VALUES ('x', 'alice');");
    const QByteArray before = gwBytes();
    const auto out = run();
    EXPECT_EQ(out.title, "Export Failed");
    EXPECT_TRUE(out.message.startsWith("Unable to export: ")) << out.message.toStdString();
    EXPECT_TRUE(out.message.endsWith("Nothing was written.")) << out.message.toStdString();
    EXPECT_TRUE(gwBytes() == before);
    EXPECT_EQ(gwFolder(), QStringList{"relayhub.mdb"});
    EXPECT_EQ(sqlite(gw(), "PRAGMA journal_mode;"), QStringList{"delete"});

    // A Jet gateway database is never written.
    upgradetest::FakeMdbTools::writeJetFile(gw());
    const QByteArray jet = [&] {
        QFile f(gw());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_EQ(run().title, "Export Failed");
    QFile f(gw());
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), jet);
    // With the folder gone the title differs from that of a refused file, so the user can tell the
    // two apart.
    QDir(dir.path() + "/gw").removeRecursively();
    EXPECT_EQ(run().title, "Database Not Found");
}

}  // namespace

namespace {

// Looks at the program's connection at every pump: a handler that runs there writes through it.
class ReadWatch : public platform::Waiter {
public:
    // Remembers the waiter installed at this moment and passes calls on to it. It must be
    // constructed before it is installed itself, or it would forward to itself without end.
    explicit ReadWatch(platform::db::Database& db) : m_db(db), m_outer(platform::installedWaiter()) {}
    // Here and in the other two overrides the look comes first, since the connection's state
    // matters at the moment when handlers are about to run.
    void sleepMs(qint64 ms) override
    {
        look();
        m_outer->sleepMs(ms);
    }
    bool waitUntil(const std::function<bool()>& done, qint64 ms) override
    {
        look();
        return m_outer->waitUntil(done, ms);
    }
    void processEvents() override
    {
        look();
        m_outer->processEvents();
    }
    // Counted so that a test can tell "no read was open" from "nothing was ever looked at".
    int pumps = 0;
    int withReadOpen = 0;

private:
    void look()
    {
        ++pumps;
        // A null schema name asks for the highest transaction state over all databases of the
        // connection. A SELECT that has not been stepped to its end or reset keeps a read
        // transaction open and is counted here.
        if (sqlite3_txn_state(m_db.handle(), nullptr) != SQLITE_TXN_NONE)
            ++withReadOpen;
    }
    // Neither is owned: the database and the outer waiter must outlive the watch.
    platform::db::Database& m_db;
    platform::Waiter* m_outer;
};

}  // namespace

// A handler that runs during the export may write through the same connection, so the export must
// have finished its reads before it lets events run.
TEST_F(GatewayExport, EventsRunWithNoReadOpenOnTheProgramsConnection)
{
    makeDatabase();
    gateway(700);
    // Opened here and not through run(), because the watch needs the very connection that the
    // export uses.
    auto d = platform::db::Database::open(db());
    platform::Waiter* const before = platform::installedWaiter();
    ReadWatch watch(*d);
    platform::setWaiter(&watch);
    const auto out = exchange::export_gateway_asking(*d, dir.path() + "/gw",
                                                     [] { return exchange::GatewayExportChoice{}; });
    // Put back before the checks, as the watch is a local object and must not stay installed after
    // the test.
    platform::setWaiter(before);
    EXPECT_EQ(out.title, "Export Summary");
    // Without at least one pump the zero below would hold trivially.
    EXPECT_GT(watch.pumps, 0);
    EXPECT_EQ(watch.withReadOpen, 0);
}
