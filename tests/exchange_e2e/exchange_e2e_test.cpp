// Directory data moved through the real main program's import and export windows on a private X
// display, driven by typed keys (menu access keys, label access keys, arrows in the option groups,
// typed paths). What the windows write is read back independently: the text files byte by byte
// against records built by sqlite3 from the database's rows, the databases with sqlite3. The
// windows' messages come from the prompt log. Real processes on the real clock: every wait is a
// bounded poll.
#include "platform/ipc/main_window_client.h"
#include "platform/registry/registry.h"
#include "tests/exchange/exchange_db.h"
#include "tests/exchange/gateway_fixture.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/program_run.h"
#include "tests/support/lib/sqlite_cli.h"
#include "tests/support/lib/system_tools.h"
#include "tests/support/lib/x_display.h"
#include "tests/upgrade/fake_mdbtools.h"
#include "twp/schema/create_database.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <iostream>

#include <gtest/gtest.h>

namespace {

const QString kFolder = QStringLiteral("/Corvane/Tidewell Pro/5.0/");
const QString kMain = QStringLiteral("Tidewell Pro");
const QString kTextExport = QStringLiteral("Export To Text File");
const QString kTextImport = QStringLiteral("Import From Text File");

// Rows as the sqlite3 program prints them ("|" between columns, "<null>" for Null), blank lines
// left out.
QStringList sqlite(const QString& path, const QString& sql)
{
    QStringList rows = twtest::sqliteScript(path, sql);
    rows.removeAll(QString());
    return rows;
}

QByteArray bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
}

// One exchange-file item as sqlite3 builds it from a column: a text between double quotes (a
// double quote inside doubled), a whole number in digits, a yes/no as #TRUE# or #FALSE#, a Null
// as #NULL#.
QString textItem(const char* c)
{
    return QStringLiteral("coalesce('\"' || replace(%1, '\"', '\"\"') || '\"', '#NULL#')").arg(c);
}
QString numberItem(const char* c) { return QStringLiteral("coalesce(cast(%1 AS TEXT), '#NULL#')").arg(c); }
QString yesNoItem(const char* c) { return QStringLiteral("(CASE WHEN %1 THEN '#TRUE#' ELSE '#FALSE#' END)").arg(c); }

struct TextKind {
    int option;  // arrow presses from the first option button
    const char* file;
    const char* noun;
    const char* header;
    QStringList items;  // of every record after "500"
    const char* from;  // the rows, in the file's order
    int rows;
};

const std::vector<TextKind>& textKinds()
{
    static const char* recipientHeader =
        "\"Version\",\"Name\",\"FullName\",\"Id\",\"Carrier\",\"MaxChars\",\"Alpha\","
        "\"OnCall\",\"AdHoc\",\"DropControl\",\"Group\",\"SendSubject\",\"RemoveFrom\","
        "\"Extra1\",\"Extra2\",\"Priority\"";
    static const QStringList recipientItems{
        textItem("tw_name"),     textItem("tw_full_name"),    textItem("tw_id"),
        textItem("tw_carrier"),  numberItem("tw_maxchars"),   yesNoItem("tw_alpha"),
        yesNoItem("tw_on_call"), yesNoItem("tw_ad_hoc"),      yesNoItem("tw_drop_control"),
        yesNoItem("tw_group"),   yesNoItem("tw_SendSubject"), yesNoItem("tw_remove_from"),
        textItem("tw_extra1"),   textItem("tw_extra2"),       numberItem("tw_priority")};
    static const std::vector<TextKind> kinds{
        {0,
         "carriers.txt",
         "carrier",
         "\"Version\",\"Name\",\"PhoneNumber\",\"ModemSettings\",\"MaxChars\",\"InitString\",\"MessageLimit\","
         "\"DialType\",\"AuthType\",\"AuthUser\",\"AuthPassword\",\"RelayMail\",\"RelayServer\",\"Priority\"",
         {textItem("tw_name"), textItem("tw_phone_number"), textItem("tw_modem_settings"), numberItem("tw_maxchars"),
          textItem("tw_init_string"), numberItem("tw_message_limit"), textItem("tw_dial_type"),
          numberItem("tw_auth_type"), textItem("tw_auth_user"), textItem("tw_auth_pass"), yesNoItem("tw_relay_mail"),
          textItem("tw_relay_server"), numberItem("tw_priority")},
         "tw_carriers ORDER BY tw_name",
         2},
        {1, "recip.txt", "recipient", recipientHeader, recipientItems,
         "tw_recipients WHERE (tw_group = 0) ORDER BY tw_name", 2},
        {2, "groups.txt", "group", recipientHeader, recipientItems,
         "tw_recipients WHERE (tw_group <> 0) ORDER BY tw_name", 1},
        {3,
         "members.txt",
         "group member",
         "\"Version\",\"Group\",\"Recipient\"",
         {textItem("tw_group"), textItem("tw_recipient")},
         "tw_groups ORDER BY tw_group",
         2},
    };
    return kinds;
}

class ExchangeOnDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.isValid()) << x.error().toStdString();
        globalFolder = folders.commonAppData() + kFolder;
        QDir().mkpath(globalFolder);
        QDir().mkpath(folders.userAppData() + kFolder);
        schema::CreateNewGlobalDatabase(db());
        schema::CreateNewUserDatabase(folders.userAppData() + kFolder + QStringLiteral("twp.mdb"));
        sqlite(db(), QString::fromUtf8(exchangetest::kDirectory));
        platform::reg::setRegistry(nullptr);
        // The main program starts the engine from its own folder.
        ASSERT_TRUE(twp.installEngine());
        twp.setDisplay(x.name());
    }

    void TearDown() override
    {
        if (HasFailure())
            screenshot();
        twp.stop();
        twp.killEngines();
        platform::reg::setRegistry(nullptr);
    }

    // The screen as it was when a step failed, kept beside the test program.
    void screenshot()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString dir = QStringLiteral(TW_BUILD_DIR "/tests/exchange_e2e/screenshots");
        QDir().mkpath(dir);
        const QString png = dir + QLatin1Char('/') + QString::fromUtf8(info->name()) + QStringLiteral(".png");
        QProcess p;
        p.start(twtest::systemTool(QStringLiteral("import")), {"-display", x.name(), "-window", "root", png});
        if (p.waitForFinished(20000) && p.exitCode() == 0)
            std::cerr << "screen at the failure: " << png.toStdString() << "\n";
        else
            p.kill();
    }

    QString db() const { return globalFolder + QStringLiteral("twp.mdb"); }
    QString path(const QString& rel) const { return folders.path(rel); }

    void startTwp()
    {
        twp.start(QStringLiteral("twp"));
        ASSERT_TRUE(twtest::waitFor([&] { return x.hasWindow(kMain) || twp.process().state() == QProcess::NotRunning; },
                                    60000));
        ASSERT_TRUE(x.hasWindow(kMain)) << twp.prompts().join(u'\n').toStdString();
        ASSERT_TRUE(twtest::waitFor([&] { return platform::ipc::mainWindowExists(); }, 60000));
    }

    // File, then the submenu by its access key, then the item `downs` places below its first one;
    // waits for the window of that title to take the focus.
    void menu(const char* submenuKey, int downs, const QString& window)
    {
        ASSERT_TRUE(x.focus(kMain));
        ASSERT_TRUE(twtest::waitFor([&] { return x.focusTitle() == kMain; }, 30000));
        int shown = x.viewableWindows();
        x.key(QStringLiteral("f"), {QStringLiteral("Alt_L")});
        ASSERT_TRUE(twtest::waitFor([&] { return x.viewableWindows() > shown; }, 30000)) << "File menu";
        shown = x.viewableWindows();
        x.key(QString::fromLatin1(submenuKey));
        ASSERT_TRUE(twtest::waitFor([&] { return x.viewableWindows() > shown; }, 30000)) << "submenu " << submenuKey;
        for (int i = 0; i < downs; ++i)
            x.key(QStringLiteral("Down"));
        x.key(QStringLiteral("Return"));
        focused(window);
    }
    void focused(const QString& title)
    {
        ASSERT_TRUE(twtest::waitFor([&] { return x.focusTitle() == title; }, 30000))
            << title.toStdString() << " not focused; focus on " << x.focusTitle().toStdString() << "; prompts "
            << twp.prompts().join(u'\n').toStdString();
    }
    void closed(const QString& title)
    {
        ASSERT_TRUE(twtest::waitFor([&] { return !x.hasWindow(title); }, 30000)) << title.toStdString();
    }
    // Waits for the prompt log's next line ("title<TAB>text"; a line break shows as a blank).
    QString nextPrompt()
    {
        const int count = ++m_prompts;
        EXPECT_TRUE(twtest::waitFor([&] { return twp.prompts().size() >= count; }, 60000))
            << twp.prompts().join(u'\n').toStdString();
        const QStringList all = twp.prompts();
        return all.size() >= count ? all.at(count - 1) : QString();
    }
    void alt(const char* key) { x.key(QString::fromLatin1(key), {QStringLiteral("Alt_L")}); }
    void selectAll() { x.key(QStringLiteral("a"), {QStringLiteral("Control_L")}); }

    // One run of the text export or import window: the kind chosen with the arrow keys from the
    // first option, the file typed into the box its label's access key reaches, overwrite ticked
    // on request; the run's message.
    QString textRun(const QString& window, int option, const QString& file, bool overwrite = false)
    {
        const bool exporting = window == kTextExport;
        menu(exporting ? "e" : "i", exporting ? 1 : 2, window);
        if (HasFatalFailure())
            return {};
        for (int i = 0; i < option; ++i)
            x.key(QStringLiteral("Down"));
        alt(exporting ? "e" : "i");
        x.type(file);
        if (overwrite) {
            x.key(QStringLiteral("Tab"));  // "..."
            x.key(QStringLiteral("Tab"));  // the overwrite box
            x.key(QStringLiteral("space"));
        }
        x.key(QStringLiteral("Return"));
        const QString shown = nextPrompt();
        x.key(QStringLiteral("Escape"));
        closed(window);
        return shown;
    }

    twtest::XDisplay x;
    twtest::TempFolders folders;
    QString globalFolder;
    twtest::ProgramRun twp{folders};
    int m_prompts = 0;
};

const char* kDirectoryRows = "SELECT * FROM tw_carriers ORDER BY tw_name; SELECT * FROM tw_recipients ORDER BY tw_name;"
                             "SELECT * FROM tw_groups ORDER BY tw_group, tw_recipient;";

TEST_F(ExchangeOnDisplay, TextFilesCarryEveryKindOutAndBackIntoAnEmptyDirectory)
{
    ASSERT_NO_FATAL_FAILURE(startTwp());
    // The start cleared the carriers' retry counts: counts to be dropped on the way out again.
    // The fixture's Nulls (a carrier's number and text, a recipient's texts) go out as Nulls.
    sqlite(db(), "UPDATE tw_carriers SET tw_retries = 3;");

    for (const TextKind& k : textKinds()) {
        SCOPED_TRACE(k.file);
        const QString file = path(QStringLiteral("out/")) + QLatin1String(k.file);
        QDir().mkpath(path(QStringLiteral("out")));
        EXPECT_EQ(textRun(kTextExport, k.option, file),
                  QStringLiteral("Export Complete\t %1 %2 records exported").arg(k.rows).arg(QLatin1String(k.noun)));
        // Header and records, each line ending in CR LF, the text in the file's code page.
        const QStringList records = sqlite(
            db(), QStringLiteral("SELECT '\"500\",' || %1 FROM %2;").arg(k.items.join(" || ',' || "), k.from));
        ASSERT_EQ(records.size(), k.rows);
        const QByteArray expected = (QLatin1String(k.header) + "\r\n" + records.join("\r\n") + "\r\n").toLatin1();
        EXPECT_EQ(bytes(file), expected);
    }
    EXPECT_TRUE(bytes(path("out/carriers.txt")).contains("\"Caf\xe9 Mail\",\"\",\"25\",#NULL#,#NULL#,"));
    EXPECT_TRUE(bytes(path("out/carriers.txt")).contains("\"pa\"\"ss\""));

    // Into an emptied directory, kind by kind: the same rows, the carriers' retry counts 0.
    const QStringList rows = sqlite(
        db(),
        QString::fromLatin1(kDirectoryRows)
            .replace("SELECT * FROM tw_carriers",
                     "SELECT tw_name, tw_phone_number, tw_modem_settings, tw_maxchars, "
                     "tw_init_string, 0, tw_message_limit, tw_dial_type, tw_auth_type, "
                     "tw_auth_user, tw_auth_pass, tw_relay_mail, tw_relay_server, tw_priority "
                     "FROM tw_carriers"));
    sqlite(db(), "DELETE FROM tw_carriers; DELETE FROM tw_recipients; DELETE FROM tw_groups;");
    for (const TextKind& k : textKinds()) {
        SCOPED_TRACE(k.file);
        EXPECT_EQ(textRun(kTextImport, k.option, path(QStringLiteral("out/")) + QLatin1String(k.file)),
                  QStringLiteral("Import Complete\t %1 %2 records imported, 0 %2 records skipped.")
                      .arg(k.rows)
                      .arg(QLatin1String(k.noun)));
        ASSERT_FALSE(HasFatalFailure());
    }
    EXPECT_EQ(sqlite(db(), kDirectoryRows), rows);

    // A file with a short record is refused whole: its good first record is not written either.
    {
        QFile f(path("short.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\"Version\",\"Name\"\r\n"
                "\"500\",\"Zeta\",\"5550000\",\"1200,e,7,1\",80,\"\",0,\"tap\",0,\"\",\"\",#FALSE#,\"\",100\r\n"
                "\"500\",\"Omega\",\"5550000\",\"1200,e,7,1\",80,\"\",0,\"tap\",0,\"\",\"\",#FALSE#,\"\"\r\n");
    }
    EXPECT_EQ(textRun(kTextImport, 0, path("short.txt")),
              "Import Error\tLine 3: a carrier record has 13 items where 14 are expected. Nothing was imported.");
    EXPECT_EQ(sqlite(db(), kDirectoryRows), rows);

    // Changed rows: kept without overwrite, replaced with it, never doubled.
    sqlite(db(),
           "UPDATE tw_recipients SET tw_full_name = 'changed' WHERE tw_name = 'alice';"
           "UPDATE tw_recipients SET tw_id = '0' WHERE tw_name = 'o''brien';");
    EXPECT_EQ(textRun(kTextImport, 1, path("out/recip.txt")),
              "Import Complete\t 0 recipient records imported, 2 recipient records skipped.");
    EXPECT_EQ(sqlite(db(), "SELECT tw_full_name, tw_id FROM tw_recipients WHERE tw_group = 0 ORDER BY tw_name;"),
              QStringList({"changed|alice@example.org", "Pat O'Brien|0"}));
    EXPECT_EQ(textRun(kTextImport, 1, path("out/recip.txt"), true),
              "Import Complete\t 2 recipient records imported, 0 recipient records skipped.");
    EXPECT_EQ(textRun(kTextImport, 3, path("out/members.txt"), true),
              "Import Complete\t 2 group member records imported, 0 group member records skipped.");
    EXPECT_EQ(sqlite(db(), kDirectoryRows), rows);
}

// The columns of a users row of gateway layout 700 as the export writes it.
QString gatewayUser(const QString& user, const QString& fullName, const QString& id, const QString& carrier,
                    int maxChars, bool onCall, bool adHoc, bool group, const QString& extra1, const QString& extra2,
                    int priority)
{
    const auto flag = [](bool b) { return b ? QStringLiteral("-1") : QStringLiteral("0"); };
    QStringList v{user, fullName, id, carrier, QString::number(maxChars), flag(onCall), ""};  // .. forward
    v << "-1"
      << "-1"
      << "-1"
      << "-1"
      << "-1"
      << "-1";  // ascii, mail, serial, tap, web, gui services
    v << flag(adHoc) << "0" << flag(group);  // ad_hoc, multi_page, group
    for (int i = 0; i < 16; ++i)  // template, text1-10, image1-5
        v << "";
    v << "0"
      << "0"
      << "0" << id << "0"
      << "";  // custom .. glfullnames, emailto, email_only, failover
    v << extra1 << extra2 << ""
      << "";  // extra1-4
    v << "0"
      << "1899-12-30 22:00:00"
      << "1899-12-30 08:00:00";  // hold, hold_start, hold_stop
    v << ""
      << "0"
      << "0" << QString::number(priority);  // creator, trustsend_index, display_group, priority
    return v.join(u'|');
}

TEST_F(ExchangeOnDisplay, GatewayDatabasesOfVersion700And450)
{
    // The gateway's folder as its registry value names it, without the closing "/".
    const QString ports = QStringLiteral("SOFTWARE\\Corvane\\Relayhub");
    ASSERT_EQ(platform::reg::registry().createKey(platform::reg::Root::LocalMachine, ports), platform::reg::Status::Ok);
    ASSERT_EQ(platform::reg::registry().writeText(platform::reg::Root::LocalMachine, ports, QStringLiteral("DB_Dir"),
                                                  path("gw700")),
              platform::reg::Status::Ok);
    QDir().mkpath(path("gw700"));
    sqlite(path("gw700/relayhub.mdb"), exchangetest::gatewayLayoutSql(700));
    sqlite(db(),
           "UPDATE tw_recipients SET tw_on_call = -1 WHERE tw_name = 'ops';"
           "INSERT INTO tw_oncalltable VALUES ('ops', 'alice', 1, '1899-12-30 08:00:00', 5, '1899-12-30 17:00:00');");
    ASSERT_NO_FATAL_FAILURE(startTwp());

    const QString before = QDateTime::currentDateTime().addSecs(-1).toString("yyyy-MM-dd HH:mm:ss");
    ASSERT_NO_FATAL_FAILURE(menu("e", 0, QStringLiteral("Export To Relayhub")));
    x.key(QStringLiteral("Return"));
    EXPECT_EQ(nextPrompt(),
              "Export Summary\t 2 Carrier Records Exported\r  2 Recipient Records Exported\r "
              " 1 Group Records Exported\r  2 Group Member Records Exported");
    const QString after = QDateTime::currentDateTime().addSecs(1).toString("yyyy-MM-dd HH:mm:ss");
    x.key(QStringLiteral("Escape"));
    closed(QStringLiteral("Export To Relayhub"));
    const QString gw = path("gw700/relayhub.mdb");
    // The credentials apart, the carrier's own relay values and priority, Nulls as Nulls; last_try
    // is the run's time.
    EXPECT_EQ(sqlite(gw,
                     "SELECT carrier, phone_number, modem_settings, maxchars, init_string, retries, password, pulse, "
                     "dial_type, last_dialer, message_limit, failover, max_pin_length, relay_mail, relay_server, "
                     "username, priority FROM carriers ORDER BY rowid;"),
              QStringList({"Metro|5551234|1200,e,7,1|80|AT&F|0|pa\"ss|0|tap|0|5||0|0||ops|100",
                           "Café Mail||25|<null>|<null>|0||0|eml|0|0||0|-1|relay.example.org||50"}));
    EXPECT_EQ(
        sqlite(
            gw,
            QStringLiteral("SELECT count(*) FROM carriers WHERE last_try BETWEEN '%1' AND '%2';").arg(before, after)),
        QStringList{"2"});
    EXPECT_EQ(sqlite(gw, "SELECT * FROM users ORDER BY rowid;"),
              QStringList({gatewayUser("o'brien", "Pat O'Brien", "5550001", "Metro", 80, false, false, false,
                                       "desk \"4\"", "", 100),
                           gatewayUser("alice", "Alice A", "alice@example.org", "Café Mail", 160, true, false, false,
                                       "<null>", "<null>", 100),
                           gatewayUser("ops", "Operations", "", "", 0, true, false, true, "", "", 100)}));
    EXPECT_EQ(sqlite(gw, "SELECT * FROM groups ORDER BY rowid;"), QStringList({"ops|alice", "ops|o'brien"}));
    EXPECT_EQ(sqlite(gw, "SELECT * FROM oncalltable;"),
              QStringList{"ops|alice|1|1899-12-30 08:00:00|5|1899-12-30 17:00:00"});

    // Version 450 into an emptied directory, its folder typed without the closing "/": the split
    // credentials, the gateway's relay values, no multi-page or e-mail-only users, a recipient of
    // an unknown carrier skipped; groups with their members, on-call rows of the on-call group.
    QDir().mkpath(path("gw450"));
    sqlite(path("gw450/relayhub.mdb"), exchangetest::gatewaySql(450));
    sqlite(db(),
           "DELETE FROM tw_carriers; DELETE FROM tw_recipients; DELETE FROM tw_groups; DELETE FROM tw_oncalltable;");
    ASSERT_NO_FATAL_FAILURE(menu("i", 1, QStringLiteral("Import From Relayhub")));
    alt("d");
    selectAll();
    x.type(path("gw450"));
    x.key(QStringLiteral("Return"));
    EXPECT_EQ(nextPrompt(),
              "Tidewell Pro\t 2 carrier records imported, 0 carrier records skipped\r "
              " 2 recipient records imported, 1 recipient records skipped\r "
              " 2 group records imported, 0 group records skipped\r "
              " 3 group members imported, 0 group members skipped");
    // The window closes itself after its summary.
    closed(QStringLiteral("Import From Relayhub"));
    EXPECT_EQ(sqlite(db(), "SELECT * FROM tw_carriers ORDER BY rowid;"),
              QStringList({"Metro|5551234|1200,e,7,1|80|ATZ|0|5|tap|0|ops|p|w|-1|gw-relay.example.org|100",
                           "Mail||25|160||0|0|eml|0|mailer||-1|gw-relay.example.org|100"}));
    EXPECT_EQ(sqlite(db(), "SELECT * FROM tw_recipients ORDER BY rowid;"),
              QStringList({"alice|Alice A|5550001|Metro|80|-1|-1|0|0|0|-1|0|desk|<null>|100",
                           "bob|Bob B|bob@example.org|Mail|160|-1|0|-1|0|0|-1|0|<null>|<null>|100",
                           "ops|Operations|||0|-1|-1|0|0|-1|-1|0|<null>|<null>|100",
                           "day|Day shift|||0|-1|0|0|0|-1|-1|0|<null>|<null>|100"}));
    EXPECT_EQ(sqlite(db(), "SELECT * FROM tw_groups ORDER BY rowid;"),
              QStringList({"ops|alice", "ops|bob", "day|alice"}));
    EXPECT_EQ(sqlite(db(), "SELECT * FROM tw_oncalltable;"),
              QStringList{"ops|alice|1|1899-12-30 08:00:00|5|1899-12-30 17:00:00"});
}

TEST_F(ExchangeOnDisplay, OlderProductDatabasesImportAsMappedAndRefusedOnesChangeNothing)
{
    struct Case {
        const char* file;
        const char* script;
        QString prompt;
        QString carrier;  // the new carrier's row; empty for a refused database
        QStringList recipients;  // the rows of its recipients
        bool again = false;  // the window kept open for two more runs
    };
    const QString refused = QStringLiteral("Import Error\tTidewell Pro can't import from this version of Tidewell32");
    const std::vector<Case> cases{
        // Refused first, over the full directory.
        {"twdb.mdb", "twdb_refused.sql", refused, {}, {}},
        {"tdw.mdb", "tdw300.sql", refused, {}, {}},
        {"tidewell.mdb",
         "tidewell.sql",
         "Records Imported\t1 Carrier record and 2 Recipient record(s) imported",
         "paging|5551234|1200,e,7,1|80|ATZ|0|3|tap|0|||0||100",
         {"Alice|Alice A|111|paging|80|-1|0|-1|0|0|-1|0||x|100", "night|Night shift||paging|0|0|0|0|0|-1|0|0|||100"}},
        {"twdb.mdb",
         "twdb25.sql",
         "Records Imported\t1 Carrier record and 2 Recipient record(s) imported",
         "paging|9,5559876|2400,e,7,1|120|AT&F|0|0|tap|0|||0||100",
         {"bob|bob|222|paging|240|-1|0|0|-1|0|0|0|||100", "o'hara|o'hara|333|paging|240|-1|0|0|-1|0|0|0|||100"}},
        {"twdb.mdb",
         "twdb20.sql",
         "Records Imported\t1 Carrier record and 2 Recipient record(s) imported",
         "paging|9,5559876|2400,e,7,1|240|AT&F|0|0|tap|0|||0||100",
         {"bob|bob|222|paging|240|-1|0|0|-1|0|0|0|||100", "o'hara|o'hara|333|paging|240|-1|0|0|-1|0|0|0|||100"}},
        {"tdw.mdb",
         "tdw301.sql",
         "Records Imported\t1 Carrier record and 1 Recipient record(s) imported",
         "paging|5550000|9600,n,8,1|160||0|0|snp|0|||0||100",
         {"carol||444|paging|160|-1|-1|0|-1|0|0|-1|e1|e2|100"},
         true},
    };
    ASSERT_NO_FATAL_FAILURE(startTwp());
    const QString everything = "SELECT * FROM tw_carriers; SELECT * FROM tw_recipients; SELECT * FROM tw_groups;";
    const QStringList directory = sqlite(db(), everything);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Each database in a folder of its own, typed without its closing "/".
        const QString folder = path(QStringLiteral("old%1").arg(++n));
        QDir().mkpath(folder);
        QFile fixture(QStringLiteral(TW_SOURCE_DIR "/tests/exchange/fixtures/") + QLatin1String(c.script));
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        sqlite(folder + QLatin1Char('/') + QLatin1String(c.file), QString::fromUtf8(fixture.readAll()));
        if (!c.carrier.isEmpty())
            sqlite(db(), "DELETE FROM tw_carriers; DELETE FROM tw_recipients; DELETE FROM tw_groups;");

        ASSERT_NO_FATAL_FAILURE(menu("i", 0, QStringLiteral("Import From Tidewell32")));
        alt("p");
        x.type(folder);
        alt("c");
        x.type(QStringLiteral("  Paging "));
        x.key(QStringLiteral("Return"));
        EXPECT_EQ(nextPrompt(), c.prompt);
        if (c.again) {
            // The window stays open with the focus in the carrier box: the same name again is
            // refused; another one takes the carrier, its recipients are there already.
            x.key(QStringLiteral("Return"));
            EXPECT_EQ(nextPrompt(), "Invalid Carrier\tThat carrier name is already in use");
            selectAll();
            x.type(QStringLiteral("Other"));
            x.key(QStringLiteral("Return"));
            EXPECT_EQ(nextPrompt(), "Records Imported\t1 Carrier record and 0 Recipient record(s) imported");
        }
        x.key(QStringLiteral("Escape"));
        closed(QStringLiteral("Import From Tidewell32"));
        if (c.carrier.isEmpty()) {
            EXPECT_EQ(sqlite(db(), everything), directory);
            continue;
        }
        EXPECT_EQ(sqlite(db(), "SELECT * FROM tw_carriers WHERE tw_name = 'paging';"), QStringList{c.carrier});
        EXPECT_EQ(sqlite(db(), "SELECT tw_name FROM tw_carriers ORDER BY rowid;"),
                  c.again ? QStringList({"paging", "other"}) : QStringList{"paging"});
        EXPECT_EQ(sqlite(db(), "SELECT * FROM tw_recipients ORDER BY rowid;"), c.recipients);
    }
}

// At a first start the older product's database is offered. One the start can bring up (here a
// Windows installation's Jet file of layout 300, read by the scripted database tools) becomes the
// global database; the older product's own single-carrier file cannot serve as one and is not
// taken: the program starts on a new database, and the offer stands at the next first start.
TEST_F(ExchangeOnDisplay, FirstStartTakesOverTheOlderDatabaseOnlyWhenItCanBeUpgraded)
{
    upgradetest::FakeMdbTools tools;
    sqlite(tools.source(), QStringLiteral(".read '" TW_SOURCE_DIR "/tests/upgrade/fixtures/layout300.sql'\n"));
    QFile fixture(QStringLiteral(TW_SOURCE_DIR "/tests/exchange/fixtures/tidewell.sql"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    QDir().mkpath(path("older"));
    sqlite(path("older/tidewell.mdb"), QString::fromUtf8(fixture.readAll()));
    QDir().mkpath(path("jet"));
    upgradetest::FakeMdbTools::writeJetFile(path("jet/tidewell.mdb"));
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", (tools.folder() + ":/usr/bin:/bin").toLocal8Bit());

    struct Case {
        QString older;
        QString outcome;
        QStringList carriers;
    };
    const std::vector<Case> cases{
        {path("older/tidewell.mdb"), "Import Failed\tThe Tidewell 32 information was NOT able to be imported", {}},
        {path("jet/tidewell.mdb"),
         "Import Successful\tThe Tidewell 32 information was successfully imported",
         {"Metro|tap|ops|s3cr|et|100", "Web|wct-0||secret|100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.older.toStdString());
        const QByteArray before = bytes(c.older);
        for (const QString& f : QDir(globalFolder).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(globalFolder + f);
        qputenv("TWP_OLDER_PRODUCT_DB", c.older.toLocal8Bit());
        startTwp();
        qunsetenv("TWP_OLDER_PRODUCT_DB");
        if (HasFatalFailure())
            break;
        EXPECT_EQ(nextPrompt(),
                  "Import From Tidewell 32\tAn copy of Tidewell 32 was found on your system.  Do you want "
                  "to import the settings from the Tidewell 32 database into this version of Tidewell Pro?");
        EXPECT_EQ(nextPrompt(), c.outcome);
        EXPECT_EQ(sqlite(db(), "SELECT tw_value FROM tw_settings WHERE tw_name = 'version';"), QStringList{"502"});
        EXPECT_EQ(sqlite(db(),
                         "SELECT tw_name, tw_dial_type, tw_auth_user, tw_auth_pass, tw_priority FROM tw_carriers "
                         "WHERE tw_name IN ('Metro', 'Web') ORDER BY rowid;"),
                  c.carriers);
        // The older product's file is only read.
        EXPECT_EQ(bytes(c.older), before);
        twp.stop();
    }
    qputenv("PATH", oldPath);
}

}  // namespace
