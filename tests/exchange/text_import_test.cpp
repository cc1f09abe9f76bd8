// Text exchange files read into the database; results read back with sqlite3.
#include "tests/exchange/exchange_db.h"

#include "platform/db/database.h"
#include "twp/exchange/text_export.h"
#include "twp/exchange/text_import.h"

using namespace exchangetest;
using exchange::Kind;

namespace {

const QByteArray kCarrierHeader =
    "\"Version\",\"Name\",\"PhoneNumber\",\"ModemSettings\",\"MaxChars\",\"InitString\",\"MessageLimit\",\"DialType\","
    "\"AuthType\",\"AuthUser\",\"AuthPassword\",\"RelayMail\",\"RelayServer\",\"Priority\"\r\n";

class TextImport : public ExchangeDb {
protected:
    // Opening with WriteOnly empties an existing file, so the loops can reuse one name. The bytes
    // are flushed when f goes out of scope, before import reads them. A failed ASSERT leaves only
    // this helper; the calling test runs on.
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Calls Database::open for each run instead of keeping a handle in the fixture, so the sqlite3
    // queries between runs see what a finished import left behind.
    exchange::ImportOutcome import(Kind kind, const QString& name, bool overwrite = false)
    {
        auto d = platform::db::Database::open(db());
        return exchange::import_text(*d, kind, file(name), overwrite);
    }
    // Rowid order makes a deleted and reinserted row show up as a change even when its values are
    // the same. The table name is pasted into the SQL unquoted, so pass plain literals only.
    QStringList all(const char* table) const
    {
        return sqlite(db(), QStringLiteral("SELECT * FROM %1 ORDER BY rowid;").arg(table));
    }
};

TEST_F(TextImport, ExportedFilesImportIntoAFreshDatabaseAsTheSameRows)
{
    makeDatabase();
    {
        // The inner block ends the life of d before the database file is renamed below.
        auto d = platform::db::Database::open(db());
        for (Kind k : {Kind::Carriers, Kind::Recipients, Kind::Groups, Kind::Members})
            ASSERT_TRUE(exchange::export_text(*d, k, file(exchange::default_file_name(k))).written);
    }
    // Naming the columns fixes their positions, which the text replacement on wantCarriers relies
    // on.
    const QString carriers =
        "SELECT tw_name, tw_phone_number, tw_modem_settings, tw_maxchars, tw_init_string, tw_retries, "
        "tw_message_limit, tw_dial_type, tw_auth_type, tw_auth_user, tw_auth_pass, tw_relay_mail, "
        "tw_relay_server, tw_priority FROM tw_carriers ORDER BY tw_name;";
    const QString recipients = "SELECT * FROM tw_recipients ORDER BY tw_name;";
    const QString members = "SELECT * FROM tw_groups ORDER BY tw_recipient;";
    QStringList wantCarriers = sqlite(db(), carriers);
    // The exchange file has no item for tw_retries, so a carrier that had 3 comes back with 0. The
    // pattern runs from the phone number to the retry count so that no other 3 in the rows is
    // altered.
    wantCarriers.replaceInStrings("|5551234|1200,e,7,1|80|AT&F|3|", "|5551234|1200,e,7,1|80|AT&F|0|");  // retries 0
    const QStringList wantRecipients = sqlite(db(), recipients);
    const QStringList wantMembers = sqlite(db(), members);

    QFile::rename(db(), file("old.mdb"));
    // SQLite looks for -wal and -shm files by the database's name; left behind, they would be
    // taken as belonging to the new database created under the same path.
    QFile::remove(db() + "-wal");
    QFile::remove(db() + "-shm");
    makeDatabase(false);
    // Carriers go first, then recipients, groups and members: a recipient with an unknown carrier
    // is skipped, and so is a member record with an unknown name, so another order would change
    // the counts.
    EXPECT_EQ(import(Kind::Carriers, "carriers.txt").message,
              " 2 carrier records imported, 0 carrier records skipped.");
    EXPECT_EQ(import(Kind::Recipients, "recip.txt").message,
              " 2 recipient records imported, 0 recipient records skipped.");
    EXPECT_EQ(import(Kind::Groups, "groups.txt").message, " 1 group records imported, 0 group records skipped.");
    EXPECT_EQ(import(Kind::Members, "members.txt").message,
              " 2 group member records imported, 0 group member records skipped.");
    EXPECT_EQ(sqlite(db(), carriers), wantCarriers);
    EXPECT_EQ(sqlite(db(), recipients), wantRecipients);
    EXPECT_EQ(sqlite(db(), members), wantMembers);

    // Again, skipping: nothing changes. With overwrite: replaced, never duplicated.
    EXPECT_EQ(import(Kind::Recipients, "recip.txt").message,
              " 0 recipient records imported, 2 recipient records skipped.");
    // A replaced row counts as imported, not as skipped. The comparisons below sort by name, so
    // they hold even if replacing a row moves it within the table.
    EXPECT_EQ(import(Kind::Recipients, "recip.txt", true).message,
              " 2 recipient records imported, 0 recipient records skipped.");
    EXPECT_EQ(import(Kind::Members, "members.txt", true).message,
              " 2 group member records imported, 0 group member records skipped.");
    EXPECT_EQ(sqlite(db(), recipients), wantRecipients);
    EXPECT_EQ(sqlite(db(), members), wantMembers);
}

TEST_F(TextImport, AFileWithABadRecordIsRefusedWithItsLineAndChangesNothing)
{
    makeDatabase();
    // Valid on its own and placed ahead of the bad record, so an import that wrote records as it
    // read them would leave "New" behind and fail the comparison.
    const QByteArray good = "\"500\",\"New\",\"1\",\"x\",80,\"\",0,\"tap\",1,\"\",\"\",#FALSE#,\"\",100\r\n";
    struct Case {
        const char* name;
        QByteArray bad;
        QString message;
    };
    // Item numbers in the messages start at 1 with the version, which makes MaxChars item 5 and
    // RelayMail item 12. The number of the wrong form is the digit 8 followed by a capital letter
    // O, and the long name has 41 characters, one over the limit.
    const std::vector<Case> cases{
        {"a short record", "\"500\",\"Short\",\"1\",\"x\",80,\"\",0,\"tap\",1,\"\",\"\",#FALSE#,\"\"\r\n",
         "Line 3: a carrier record has 13 items where 14 are expected."},
        {"a number of the wrong form", "\"500\",\"N\",\"1\",\"x\",8O,\"\",0,\"tap\",1,\"\",\"\",#FALSE#,\"\",100\r\n",
         "Line 3: the item 5 (MaxChars) is not a whole number."},
        {"an empty number", "\"500\",\"N\",\"1\",\"x\",,\"\",0,\"tap\",1,\"\",\"\",#FALSE#,\"\",100\r\n",
         "Line 3: the item 5 (MaxChars) is not a whole number."},
        {"a yes/no of the wrong form", "\"500\",\"N\",\"1\",\"x\",8,\"\",0,\"tap\",1,\"\",\"\",yes,\"\",100\r\n",
         "Line 3: the item 12 (RelayMail) is not #TRUE# or #FALSE#."},
        {"a text too long",
         "\"500\",\"" + QByteArray(41, 'n') + "\",\"1\",\"x\",8,\"\",0,\"tap\",1,\"\",\"\",#TRUE#,\"\",1\r\n",
         "Line 3: the item 2 (Name) is longer than its field of 40 characters."},
        {"a Null name", "\"500\",#NULL#,\"1\",\"x\",8,\"\",0,\"tap\",1,\"\",\"\",#TRUE#,\"\",1\r\n",
         "Line 3: the carrier record has no Name."},
        {"a number too large", "\"500\",\"N\",\"1\",\"x\",99999,\"\",0,\"tap\",1,\"\",\"\",#TRUE#,\"\",1\r\n",
         "Line 3: the item 5 (MaxChars) is too large for its field."},
    };
    const QStringList before = all("tw_carriers");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("bad.txt", kCarrierHeader + good + c.bad);
        // Overwrite is on because that mode may replace existing rows; a refusal must come before
        // any of that.
        const auto out = import(Kind::Carriers, "bad.txt", true);
        EXPECT_EQ(out.title, "Import Error");
        EXPECT_EQ(out.message, c.message + " Nothing was imported.");
        EXPECT_EQ(all("tw_carriers"), before);
    }
}

// A file cut off inside its last record is refused whole, wherever the cut falls: right after a
// digit of the last number the record still splits into all its items, and only the missing line
// end tells it is not whole (priority 10 where the file said 100).
TEST_F(TextImport, AFileCutInsideItsLastRecordIsRefusedAndChangesNothing)
{
    makeDatabase();
    const QByteArray first = "\"500\",\"New\",\"1\",\"x\",80,\"\",0,\"tap\",1,\"\",\"\",#FALSE#,\"\",100\r\n";
    // The text "relay" near the end gives the cuts a quoted item to fall into: dropping 10 bytes
    // removes lay",100 and the line end, leaving "re with its quote still open.
    const QByteArray last = "\"500\",\"Cut\",\"2\",\"x\",80,\"\",0,\"tap\",1,\"\",\"\",#FALSE#,\"relay\",100\r\n";
    const QByteArray whole = kCarrierHeader + first + last;
    const QString cutShort =
        "Line 3: the carrier record ends without its line end: the file is cut short. Nothing was imported.";
    struct Case {
        const char* name;
        int dropped;  // bytes cut off the end of the whole file
        QString message;
    };
    // Counted from the end, LF and CR are bytes 1 and 2 and the number 100 is bytes 3 to 5, so
    // dropping 3 leaves 10 and dropping 5 leaves the comma. The last case keeps two bytes, "5. All
    // expect the same message, so the missing line end is reported ahead of a wrong item count,
    // and a lone CR does not pass as a line end.
    const std::vector<Case> cases{
        {"after a digit of the last number", 3, cutShort},
        {"after the last number", 2, cutShort},
        {"between CR and LF", 1, cutShort},
        {"inside the last quoted text", 10, cutShort},
        {"after a comma", 5, cutShort},
        {"inside the version of the last record", int(last.size()) - 2, cutShort},
    };
    // Covers the recipients and groups tables too, so a stray write outside the carriers would
    // also be noticed.
    const QString everything = "SELECT * FROM tw_carriers; SELECT * FROM tw_recipients; SELECT * FROM tw_groups;";
    const QStringList before = sqlite(db(), everything);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool overwrite : {false, true}) {
            write("cut.txt", whole.left(whole.size() - c.dropped));
            const auto out = import(Kind::Carriers, "cut.txt", overwrite);
            EXPECT_EQ(out.title, "Import Error");
            EXPECT_EQ(out.message, c.message);
            EXPECT_FALSE(out.changed);
            EXPECT_EQ(sqlite(db(), everything), before);
        }
    }
    // Every other cut inside the last record is refused too, and the whole file still goes in.
    for (int keep = int(whole.size() - last.size()) + 1; keep < whole.size(); ++keep) {
        // keep starts one byte into the last record, because a cut exactly at its start would
        // leave a complete file with one record, which is valid.
        SCOPED_TRACE(keep);
        write("cut.txt", whole.left(keep));
        EXPECT_EQ(import(Kind::Carriers, "cut.txt", true).title, "Import Error");
        EXPECT_EQ(sqlite(db(), everything), before);
    }
    // The uncut bytes must import, which shows that the refusals above came from the cut.
    // Overwrite is off, so a count of 2 also proves that no earlier run left "New" or "Cut"
    // behind.
    write("whole.txt", whole);
    EXPECT_EQ(import(Kind::Carriers, "whole.txt").message, " 2 carrier records imported, 0 carrier records skipped.");
    EXPECT_EQ(sqlite(db(), "SELECT tw_priority FROM tw_carriers WHERE tw_name = 'Cut';"), QStringList{"100"});
}

TEST_F(TextImport, VersionHeaderAndMissingFiles)
{
    makeDatabase();
    const QByteArray record = "\"500\",\"New\",\"1\",\"x\",80,\"\",0,\"tap\",1,\"\",\"\",#FALSE#,\"\",100\r\n";
    // Without a header the first line is taken as a record, not dropped.
    write("noheader.txt", record);
    EXPECT_EQ(import(Kind::Carriers, "noheader.txt").message,
              " 1 carrier records imported, 0 carrier records skipped.");
    // A header is recognised by its first item alone, with case, surrounding blanks and missing
    // quotes ignored; the other column names are not checked. The record is renamed to "Newer"
    // because "New" is already stored and would be skipped.
    write("header.txt", "  VERSION ,whatever\r\n" + QByteArray(record).replace("New", "Newer"));
    EXPECT_EQ(import(Kind::Carriers, "header.txt").message, " 1 carrier records imported, 0 carrier records skipped.");
    write("old.txt", kCarrierHeader + QByteArray(record).replace("\"500\"", "\"400\""));
    EXPECT_EQ(import(Kind::Carriers, "old.txt").title, "Version Mismatch");
    EXPECT_EQ(import(Kind::Carriers, "old.txt").message, "Import file version mismatch");
    // No records at all is a completed import with zero counts, not an error.
    write("headeronly.txt", kCarrierHeader);
    const auto out = import(Kind::Carriers, "headeronly.txt");
    EXPECT_EQ(out.title, "Import Complete");
    EXPECT_EQ(out.message, " 0 carrier records imported, 0 carrier records skipped.");
    EXPECT_EQ(import(Kind::Carriers, "missing.txt").message, "That file does not exist");
    EXPECT_EQ(import(Kind::Carriers, "missing.txt").title, "File Not Found");
}

TEST_F(TextImport, NamesWithQuotesAndApostrophesAndTheRulesOfEachKind)
{
    makeDatabase();
    // Recipient and group files share this 16-item layout; the Kind passed to import decides how
    // the records are stored.
    const QByteArray header16 =
        "\"Version\",\"Name\",\"FullName\",\"Id\",\"Carrier\",\"MaxChars\",\"Alpha\",\"OnCall\",\"AdHoc\","
        "\"DropControl\",\"Group\",\"SendSubject\",\"RemoveFrom\",\"Extra1\",\"Extra2\",\"Priority\"\r\n";
    // A name with an apostrophe and blanks around it, a doubled quote inside a text, a Null text,
    // a recipient whose carrier is unknown, and a "group" in a recipient file.
    write("recip.txt",
          header16
              + "\"500\",\"  d'arcy \",\"Said \"\"hi\"\"\",\"5\",\"Metro\",80,#TRUE#,#FALSE#,#FALSE#,#FALSE#,"
                "#TRUE#,#FALSE#,#FALSE#,#NULL#,\"x|y\",7\r\n"
                "\"500\",\"nobody\",\"\",\"5\",\"Gone\",80,#TRUE#,#FALSE#,#FALSE#,#FALSE#,#FALSE#,#FALSE#,"
                "#FALSE#,\"\",\"\",7\r\n");
    // The unknown carrier "Gone" costs only its own record; unlike a malformed item, it does not
    // refuse the file.
    EXPECT_EQ(import(Kind::Recipients, "recip.txt").message,
              " 1 recipient records imported, 1 recipient records skipped.");
    // The LIKE pattern matches only if the leading blanks were trimmed from the name. tw_group is
    // 0 although the file says #TRUE#. The x|y in the expected row is one column whose text
    // contains the separator sqlite3 prints.
    EXPECT_EQ(sqlite(db(),
                     "SELECT tw_name, tw_full_name, tw_group, ifnull(tw_extra1, 'null'), tw_extra2, tw_priority "
                     "FROM tw_recipients WHERE tw_name LIKE 'd%';"),
              QStringList{"d'arcy|Said \"hi\"|0|null|x|y|7"});
    // A group file: always groups, whatever the Group item says and whatever the carrier.
    write("groups.txt",
          header16
              + "\"500\",\"night\",\"Night shift\",\"\",\"Gone\",0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,"
                "#FALSE#,#FALSE#,#FALSE#,\"\",\"\",100\r\n");
    EXPECT_EQ(import(Kind::Groups, "groups.txt").message, " 1 group records imported, 0 group records skipped.");
    EXPECT_EQ(sqlite(db(), "SELECT tw_group FROM tw_recipients WHERE tw_name = 'night';"), QStringList{"-1"});

    // Members: overwrite empties each named group first; unknown names are skipped; a pair twice
    // counts twice.
    write("members.txt",
          "\"Version\",\"Group\",\"Recipient\"\r\n"
          "\"500\",\"ops\",\"d'arcy\"\r\n"
          "\"500\",\"ops\",\"d'arcy\"\r\n"
          "\"500\",\"ops\",\"ghost\"\r\n"
          "\"500\",\"night\",\"alice\"\r\n");
    // The first ops and d'arcy pair and the night and alice pair go in; the repeated pair is
    // skipped because it is already there, and ghost because no such recipient exists.
    EXPECT_EQ(import(Kind::Members, "members.txt").message,
              " 2 group member records imported, 2 group member records skipped.");
    // Without overwrite the new pair is added after the members ops already had.
    EXPECT_EQ(sqlite(db(), "SELECT tw_group, tw_recipient FROM tw_groups ORDER BY rowid;"),
              QStringList({"ops|alice", "ops|o'brien", "ops|d'arcy", "night|alice"}));
    // With overwrite the repeated pair counts as imported both times, 2 plus 1 for night, yet the
    // table below holds it once. Only ghost is skipped.
    EXPECT_EQ(import(Kind::Members, "members.txt", true).message,
              " 3 group member records imported, 1 group member records skipped.");
    // alice and o'brien are gone from ops because the file does not list them there.
    EXPECT_EQ(sqlite(db(), "SELECT tw_group, tw_recipient FROM tw_groups ORDER BY rowid;"),
              QStringList({"ops|d'arcy", "night|alice"}));
}

}  // namespace
