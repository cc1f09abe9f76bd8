// The older single-carrier product's databases, built by sqlite3 from the fixture scripts, taken
// over into the directory; results read back with sqlite3.
#include "tests/exchange/exchange_db.h"

#include "platform/db/database.h"
#include "platform/db/jet_converter.h"
#include "twp/exchange/older_import.h"

#include <QDir>

using namespace exchangetest;

namespace {

// Returns tw_name as stored, so the expected "paging" also shows that the typed carrier name was
// trimmed and put in lower case.
const QString kCarrierQuery =
    "SELECT tw_name, tw_phone_number, tw_modem_settings, tw_maxchars, tw_init_string, tw_retries, tw_message_limit, "
    "tw_dial_type, tw_auth_type, tw_auth_user, tw_auth_pass, tw_relay_mail, tw_relay_server, tw_priority "
    "FROM tw_carriers WHERE tw_name = 'paging';";
// Order by rowid is the order of insertion, so the expected lists also fix the order in which
// recipients are written. The filter leaves out recipients of other carriers.
const QString kRecipientQuery =
    "SELECT tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, tw_alpha, tw_on_call, tw_ad_hoc, tw_drop_control, "
    "tw_group, tw_SendSubject, tw_remove_from, tw_extra1, tw_extra2, tw_priority FROM tw_recipients "
    "WHERE tw_carrier = 'paging' ORDER BY rowid;";

// oldDatabase() builds the source file, run() imports it under the carrier name a user would type,
// and the results are read from db(). The old layouts name no carrier for the directory, so the
// name is an input of the import.
class OlderImport : public ExchangeDb {
protected:
    QString old() const { return dir.path() + "/old/"; }
    // The file name and the script are separate because one name can hold several layouts:
    // twdb.mdb is built from twdb20.sql as well as twdb25.sql. A failed ASSERT leaves just this
    // helper, not the calling test, which then goes on without the old database.
    void oldDatabase(const QString& file, const QString& script)
    {
        QDir().mkpath(old());
        QFile fixture(QStringLiteral(TW_SOURCE_DIR "/tests/exchange/fixtures/") + script);
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        sqlite(old() + file, QString::fromUtf8(fixture.readAll()));
    }
    exchange::OlderImportOutcome run(const QString& folder, const QString& carrier, bool overwrite = false)
    {
        auto d = platform::db::Database::open(db());
        return exchange::import_older_product(*d, folder, carrier, overwrite, platform::db::JetTools{});
    }
};

TEST_F(OlderImport, EachLayoutMapsItsCarrierAndRecipients)
{
    struct Case {
        const char* file;
        const char* script;
        QString carrier;
        QStringList recipients;
    };
    // The two twdb layouts differ in the carrier's maximum length, 120 against 240, while their
    // recipients get 240 in both. They hold no full names, so the name is used twice, as in
    // "bob|bob". The recipient o'hara checks that an apostrophe in a name passes through the SQL
    // unharmed.
    const std::vector<Case> cases{
        {"tidewell.mdb",
         "tidewell.sql",
         "paging|5551234|1200,e,7,1|80|ATZ|0|3|tap|0|||0||100",
         {"Alice|Alice A|111|paging|80|-1|0|-1|0|0|-1|0||x|100", "night|Night shift||paging|0|0|0|0|0|-1|0|0|||100"}},
        {"twdb.mdb",
         "twdb25.sql",
         "paging|9,5559876|2400,e,7,1|120|AT&F|0|0|tap|0|||0||100",
         {"bob|bob|222|paging|240|-1|0|0|-1|0|0|0|||100", "o'hara|o'hara|333|paging|240|-1|0|0|-1|0|0|0|||100"}},
        {"twdb.mdb",
         "twdb20.sql",
         "paging|9,5559876|2400,e,7,1|240|AT&F|0|0|tap|0|||0||100",
         {"bob|bob|222|paging|240|-1|0|0|-1|0|0|0|||100", "o'hara|o'hara|333|paging|240|-1|0|0|-1|0|0|0|||100"}},
        {"tdw.mdb",
         "tdw301.sql",
         "paging|5550000|9600,n,8,1|160||0|0|snp|0|||0||100",
         {"carol||444|paging|160|-1|-1|0|-1|0|0|-1|e1|e2|100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // A file left from the last case could be found first, since tidewell.mdb is preferred to
        // twdb.mdb. The directory is started anew as well, because the carrier name paging would
        // already be in use after the first case.
        QDir(old()).removeRecursively();
        QFile::remove(db());
        makeDatabase(false);
        oldDatabase(c.file, c.script);
        // Typed with spaces and a capital; the queries above look for the stored form.
        const auto out = run(old(), "  Paging ");
        EXPECT_EQ(out.title, "Records Imported");
        EXPECT_EQ(out.message,
                  QStringLiteral("1 Carrier record and %1 Recipient record(s) imported").arg(c.recipients.size()));
        EXPECT_EQ(sqlite(db(), kCarrierQuery), QStringList{c.carrier});
        EXPECT_EQ(sqlite(db(), kRecipientQuery), c.recipients);
    }
}

// Compares title and message in full and then both tables with their state before the loop, so a
// refusal that had already written a carrier would show.
TEST_F(OlderImport, RefusalsWriteNothing)
{
    makeDatabase();
    const QStringList before = sqlite(db(), "SELECT * FROM tw_carriers; SELECT * FROM tw_recipients;");
    struct Case {
        const char* file;
        const char* script;
        QString folder, carrier;
        QString title, message;
    };
    // The two version cases use the free name x, so nothing but the layout can refuse them; the
    // name cases use tdw301.sql, which the test above imports. METRO collides with the existing
    // Metro whatever the case of its letters, and 41 characters is one more than a name may have.
    const std::vector<Case> cases{
        {"twdb.mdb", "twdb_refused.sql", old(), "x", "Import Error",
         "Tidewell Pro can't import from this version of Tidewell32"},
        {"tdw.mdb", "tdw300.sql", old(), "x", "Import Error",
         "Tidewell Pro can't import from this version of Tidewell32"},
        {"tdw.mdb", "tdw301.sql", old(), "   ", "No Carrier Name", "You must provide a carrier name"},
        {"tdw.mdb", "tdw301.sql", old(), "METRO", "Invalid Carrier", "That carrier name is already in use"},
        {"tdw.mdb", "tdw301.sql", old(), QString(41, 'c'), "Invalid Carrier",
         "A carrier name may have at most 40 characters"},
        {"tdw.mdb", "tdw301.sql", dir.path() + "/elsewhere", "x", "Tidewell32 Not Found",
         "The Tidewell32 database was not found at the specified path."},
    };
    for (const Case& c : cases) {
        // Several cases share tdw301.sql, so the title is added to tell them apart in a failure.
        SCOPED_TRACE(c.script + std::string(" ") + c.title.toStdString());
        QDir(old()).removeRecursively();
        oldDatabase(c.file, c.script);
        const auto out = run(c.folder, c.carrier);
        EXPECT_EQ(out.title, c.title);
        EXPECT_EQ(out.message, c.message);
        EXPECT_EQ(sqlite(db(), "SELECT * FROM tw_carriers; SELECT * FROM tw_recipients;"), before);
    }
    // The old file itself is never changed by reading it.
    const QByteArray oldBytes = [&] {
        // The last case of the loop pointed the run elsewhere but still left a good tdw301
        // database here, and that is the file read.
        QFile f(old() + "tdw.mdb");
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // y is a free name and this layout can be imported, so the run gets past the refusals and
    // really reads the old file. The bytes are compared afterwards, which would also show a change
    // that leaves the rows alike.
    run(old(), "y");
    QFile f(old() + "tdw.mdb");
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), oldBytes);
}

TEST_F(OlderImport, TheFirstFileFoundAndExistingNames)
{
    makeDatabase();
    oldDatabase("twdb.mdb", "twdb25.sql");
    oldDatabase("tidewell.mdb", "tidewell.sql");
    // night gets carrier Metro here and comes from the old file with the carrier of the run, so
    // tw_carrier tells which of the two rows survived.
    sqlite(db(), "INSERT INTO tw_recipients (tw_name, tw_carrier, tw_group) VALUES ('night', 'Metro', -1);");
    // tidewell.mdb comes first; the path typed without its "/" still finds it. Its two names are
    // in the directory already (alice compares without regard to case): both are kept.
    auto out = run(old().chopped(1), "paging");
    EXPECT_EQ(out.message, "1 Carrier record and 0 Recipient record(s) imported");
    EXPECT_EQ(sqlite(db(), "SELECT tw_name, tw_carrier, tw_group FROM tw_recipients WHERE tw_name = 'night';"),
              QStringList{"night|Metro|-1"});
    // The first run has taken the name paging, so a second one needs another. With overwrite on,
    // the same two recipients are counted as imported.
    out = run(old(), "paging2", true);
    EXPECT_EQ(out.message, "1 Carrier record and 2 Recipient record(s) imported");
    // The directory's alice is now spelled Alice, as in the old file: the row was replaced, not
    // joined by a second one that differs in case.
    EXPECT_EQ(sqlite(db(),
                     "SELECT tw_name, tw_carrier, tw_group FROM tw_recipients WHERE tw_name IN ('night', 'Alice') "
                     "ORDER BY tw_name;"),
              QStringList({"Alice|paging2|0", "night|paging2|-1"}));
    // A recipient whose row would not fit is refused with the whole run: the replaced rows stay.
    sqlite(old() + "tidewell.mdb",
           "UPDATE tw_recipients SET tw_full_name = '" + QString(41, 'f') + "' WHERE tw_name = 'night';");
    // This run would add carrier paging3 and replace Alice before or after failing at night, whose
    // full name has 41 characters. The two checks below show that neither the new carrier nor a
    // changed night remains, so the run is one transaction.
    out = run(old(), "paging3", true);
    EXPECT_EQ(out.title, "Error Importing");
    EXPECT_TRUE(out.message.startsWith("Unable to import from Tidewell32: ")) << out.message.toStdString();
    EXPECT_EQ(sqlite(db(), "SELECT count(*) FROM tw_carriers WHERE tw_name = 'paging3';"), QStringList{"0"});
    EXPECT_EQ(sqlite(db(), "SELECT tw_carrier FROM tw_recipients WHERE tw_name = 'night';"), QStringList{"paging2"});
}

}  // namespace
