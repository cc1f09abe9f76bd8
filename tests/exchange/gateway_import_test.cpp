// Gateway databases of each version band imported into the directory; read back with sqlite3.
#include "tests/exchange/exchange_db.h"
#include "tests/exchange/gateway_fixture.h"
#include "tests/upgrade/fake_mdbtools.h"

#include "platform/db/database.h"
#include "platform/db/jet_converter.h"
#include "twp/exchange/gateway_import.h"

#include <QDir>

using namespace exchangetest;

namespace {

// Each test writes a source database with gateway(), imports it into the directory at db() with
// run(), and then reads the tables back through sqlite3 rather than through the code under test.
class GatewayImport : public ExchangeDb {
protected:
    QString gw() const { return dir.path() + "/gw/"; }
    // Removes the folder first, since gatewaySql creates its tables without asking whether they
    // exist and would fail on a file left by an earlier call. The extra SQL runs after the rows
    // are in, so it can spoil a single value of an otherwise good gateway.
    void gateway(int version, const QString& extra = {})
    {
        QDir(gw()).removeRecursively();
        QDir().mkpath(gw());
        sqlite(gw() + "relayhub.mdb", gatewaySql(version) + extra);
    }
    // A null folder, the default, stands for gw(). An empty but non-null string would be passed on
    // as it is, which is why the case tables below write QString() and not "" for the usual place.
    exchange::GatewayImportOutcome run(exchange::GatewayImportChoice choice = {}, const QString& folder = {})
    {
        auto d = platform::db::Database::open(db());
        return exchange::import_gateway(*d, folder.isNull() ? gw() : folder, choice, platform::db::JetTools{});
    }
};

TEST_F(GatewayImport, Version450SplitsCredentialsAndTakesTheGatewaysRelay)
{
    makeDatabase(false);
    gateway(450);
    const auto out = run();
    EXPECT_EQ(out.title, "Tidewell Pro");
    // The source has seven users: two are groups, counted on their own line, and of the other five
    // alice and bob are imported while one is counted as skipped. The remaining two appear in no
    // count.
    EXPECT_EQ(out.message,
              " 2 carrier records imported, 0 carrier records skipped\r\n"
              " 2 recipient records imported, 1 recipient records skipped\r\n"
              " 2 group records imported, 0 group records skipped\r\n"
              " 3 group members imported, 0 group members skipped");
    EXPECT_TRUE(out.closeWindow);
    // The columns are joined by a bar, so "ops|p|w" in the first row is two values: user ops and
    // password p|w, split from the stored 'ops|p|w'. The retries, the auth type and the priority
    // of 100 have no column in the source, so they pin what the import fills in.
    EXPECT_EQ(sqlite(db(),
                     "SELECT tw_name, tw_phone_number, tw_modem_settings, tw_maxchars, tw_init_string, tw_retries, "
                     "tw_dial_type, tw_message_limit, tw_auth_type, tw_auth_user, tw_auth_pass, tw_relay_mail, "
                     "tw_relay_server, tw_priority FROM tw_carriers ORDER BY rowid;"),
              QStringList({"Metro|5551234|1200,e,7,1|80|ATZ|0|tap|5|0|ops|p|w|-1|gw-relay.example.org|100",
                           "Mail||25|160||0|eml|0|0|mailer||-1|gw-relay.example.org|100"}));
    // Mail carriers address their recipients by the gateway's mail address.
    EXPECT_EQ(sqlite(db(), "SELECT * FROM tw_recipients ORDER BY rowid;"),
              QStringList({"alice|Alice A|5550001|Metro|80|-1|-1|0|0|0|-1|0|desk|<null>|100",
                           "bob|Bob B|bob@example.org|Mail|160|-1|0|-1|0|0|-1|0|<null>|<null>|100",
                           "ops|Operations|||0|-1|-1|0|0|-1|-1|0|<null>|<null>|100",
                           "day|Day shift|||0|-1|0|0|0|-1|-1|0|<null>|<null>|100"}));
    EXPECT_EQ(sqlite(db(), "SELECT * FROM tw_groups ORDER BY rowid;"),
              QStringList({"ops|alice", "ops|bob", "day|alice"}));
    // Only the on-call group's windows are taken.
    EXPECT_EQ(sqlite(db(), "SELECT * FROM tw_oncalltable;"),
              QStringList{"ops|alice|1|1899-12-30 08:00:00|5|1899-12-30 17:00:00"});
}

// Above 600 nothing is split or inherited: Metro keeps password p|w and its own relay value 0 with
// an empty server, although settings names gw-relay.example.org with the relay switched on.
TEST_F(GatewayImport, Version700CarriersHoldTheirOwnCredentials)
{
    makeDatabase(false);
    gateway(700);
    // The last flag lets the import replace existing names. Just the first line of the message,
    // the one for carriers, is compared.
    EXPECT_EQ(run({true, false, false, true}).message.section("\r\n", 0, 0),
              " 2 carrier records imported, 0 carrier records skipped");
    EXPECT_EQ(
        sqlite(db(), "SELECT tw_name, tw_auth_user, tw_auth_pass, tw_relay_mail, tw_relay_server FROM tw_carriers;"),
        QStringList({"Metro|ops|p|w|0|", "Mail|mailer|secret|-1|smtp.example.org"}));
}

TEST_F(GatewayImport, SkipOrOverwriteAndRefusals)
{
    makeDatabase();
    gateway(600);
    sqlite(db(),
           "INSERT INTO tw_oncalltable (tw_group, tw_recipient, tw_start_day, tw_stop_day) VALUES ('day', 'x', 1, 1);");
    // With the last flag false, names already in the directory are kept. Metro is there from
    // makeDatabase, so Mail is the one carrier imported; of the recipients bob is new, and alice
    // joins the one that is skipped in a fresh directory too.
    auto out = run({true, true, true, false});
    EXPECT_EQ(out.message.section("\r\n", 0, 1),
              " 1 carrier records imported, 1 carrier records skipped\r\n"
              " 1 recipient records imported, 2 recipient records skipped");
    // alice was there already and kept; day's on-call rows stay, as it is not on call.
    EXPECT_EQ(sqlite(db(), "SELECT tw_full_name FROM tw_recipients WHERE tw_name = 'alice';"), QStringList{"Alice A"});
    EXPECT_EQ(sqlite(db(), "SELECT tw_recipient FROM tw_oncalltable WHERE tw_group = 'day';"), QStringList{"x"});

    // Taken after the first run, so it includes bob and Mail. The cases below have to leave
    // exactly this state behind.
    const QStringList before = sqlite(
        db(), "SELECT * FROM tw_recipients; SELECT * FROM tw_carriers; SELECT * FROM tw_groups;");
    struct Case {
        int version;
        QString extra, folder, title, message;
    };
    // The first two are refused for their version: 399 is too low, and NULL is no version at all.
    // The third writes a good gateway but points the run at another folder. In the last two the
    // NULL sits in a second row, bob after alice and Mail after Metro, so a good row comes before
    // the failing one.
    const std::vector<Case> cases{
        {399, "", QString(), "Unable To Import",
         "Tidewell Pro can not import from the version of Relayhub you specified."},
        {450, "UPDATE settings SET dbversion = NULL;", QString(), "Unable To Import",
         "Tidewell Pro can not import from the version of Relayhub you specified."},
        {450, "", dir.path() + "/none", "Database Not Found",
         "The Relayhub database file was not found at this location"},
        // An error after rows were written: nothing of the run stays.
        {450, "UPDATE users SET emailto = NULL WHERE user = 'bob';", QString(), "Error Importing",
         "Unable to import: "},
        {450, "UPDATE carriers SET Password = NULL WHERE Carrier = 'Mail';", QString(), "Error Importing",
         "Unable to import: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        gateway(c.version, c.extra);
        out = run({}, c.folder);
        EXPECT_EQ(out.title, c.title);
        EXPECT_TRUE(out.message.startsWith(c.message)) << out.message.toStdString();
        // Of the three refusals here, an error during the import is the one that leaves the window
        // open; a wrong version or a missing file closes it, as success does.
        EXPECT_EQ(out.closeWindow, c.title != "Error Importing");
        EXPECT_EQ(sqlite(db(), "SELECT * FROM tw_recipients; SELECT * FROM tw_carriers; SELECT * FROM tw_groups;"),
                  before);
    }
}

TEST(GatewayPassword, SplitAtTheFirstBar)
{
    struct Case {
        QString stored, user, password;
    };
    // Text without a bar is a password with no user, so "pw" gives user "" and password "pw".
    // Later bars stay in the password: "u|p|q" gives u and "p|q".
    for (const Case& c : std::vector<Case>{{"u|p", "u", "p"},
                                           {"u|p|q", "u", "p|q"},
                                           {"pw", "", "pw"},
                                           {"", "", ""},
                                           {"|pw", "", "pw"},
                                           {"user|", "user", ""}}) {
        const auto cr = exchange::split_gateway_password(c.stored);
        EXPECT_EQ(cr.user, c.user) << c.stored.toStdString();
        EXPECT_EQ(cr.password, c.password) << c.stored.toStdString();
    }
}

}  // namespace

namespace {

// A gateway database from a Windows installation is a Jet file: read through the converter
// (scripted mdbtools here) into a private copy, the file itself untouched.
TEST_F(GatewayImport, AJetGatewayIsReadThroughTheConverter)
{
    makeDatabase(false);
    upgradetest::FakeMdbTools tools;
    // The rows live in the scripted tools' source, while relayhub.mdb in the gateway folder is
    // just a Jet file. Recipients can therefore arrive through the converter alone.
    sqlite(tools.source(), gatewaySql(450));
    QDir().mkpath(gw());
    upgradetest::FakeMdbTools::writeJetFile(gw() + "relayhub.mdb");
    platform::db::JetTools jet;
    jet.folder = tools.folder();
    auto d = platform::db::Database::open(db());
    const auto out = exchange::import_gateway(*d, gw(), {}, jet);
    EXPECT_EQ(out.title, "Tidewell Pro") << out.message.toStdString();
    // The four are alice, bob and the groups ops and day, as when the same rows are read from an
    // SQLite file.
    EXPECT_EQ(sqlite(db(), "SELECT count(*) FROM tw_recipients;"), QStringList{"4"});
    EXPECT_TRUE(platform::db::isJetFile(gw() + "relayhub.mdb"));

    // Pointing the tools' folder at one without them makes the conversion fail. The message then
    // has to name the package to install, not just report that the file can't be read.
    platform::db::JetTools none;
    none.folder = dir.path();
    const auto missing = exchange::import_gateway(*d, gw(), {}, none);
    EXPECT_EQ(missing.title, "Error Importing");
    EXPECT_TRUE(missing.message.contains("Debian package mdbtools")) << missing.message.toStdString();
}

}  // namespace
