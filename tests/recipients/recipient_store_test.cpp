// Storing recipients into a real global database: the refusals in their order, the row as the
// sqlite3 program reads it, edits in place.
#include "platform/db/database.h"
#include "platform/seams/program_exit.h"
#include "twp/recipients/recipient_store.h"
#include "twp/schema/create_database.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace recipients;

namespace {

// Applies recipient values to a new database holding one carrier and one group, then checks both
// the returned outcome and what the table holds. tap() supplies values that the store accepts, and
// the tests change only what they are about. Rows are read back through the open handle or by the
// sqlite3 program, which must be installed; before it runs, the handle is closed.
class RecipientStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setEndProgramThrows(true);
        ASSERT_TRUE(dir.isValid());
        schema::CreateNewGlobalDatabase(path());
        db = platform::db::Database::open(path());
        for (const char* t : {"tw_carriers", "tw_recipients"})
            db->execute(QString("DELETE FROM %1").arg(t));
        db->execute("insert into tw_carriers (tw_name, tw_dial_type, tw_maxchars) values ('PageCo', 'tap', 80)");
        // Groups share the table with recipients, so this row takes part in the duplicate check
        // and counts in rows(). Flags are stored as -1 for true.
        db->execute("insert into tw_recipients (tw_name, tw_full_name, tw_group) values ('Ops', 'Operations', -1)");
    }
    void TearDown() override { platform::setEndProgramThrows(false); }
    QString path() const { return dir.path() + "/twp.mdb"; }
    // Only two options are ticked, so the other flags of the stored row must come out as 0.
    RecipientValues tap(const QString& shortName)
    {
        RecipientValues v;
        v.fullName = "Alice Able";
        v.shortName = shortName;
        v.id = "1234";
        v.carrier = "PageCo";
        v.comment1 = "desk";
        v.maxChars = "80";
        v.priority = "100";
        v.setOption(Option::Alpha, true);
        v.setOption(Option::StripSender, true);
        return v;
    }
    // Gives one string per row with bars between the columns. Skipping empty parts removes the one
    // after the last line break; an empty column inside a row still shows, as two bars in a row.
    QStringList sqlite(const QString& sql)
    {
        QProcess p;
        p.start("sqlite3", {"-separator", "|", path(), sql});
        // Also fails when the program cannot be started or takes longer than ten seconds; the list
        // is then not to be relied on.
        EXPECT_TRUE(p.waitForFinished(10000));
        return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    int rows() { return db->scalar("select count(*) from tw_recipients").toInt(); }

    // Must stay above the handle: members are destroyed in reverse order, so the database closes
    // before its folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<platform::db::Database> db;
};

// Naming the columns fixes their order in the expected lines, whatever their order in the table.
// The group from SetUp is left out.
const char* kColumns = "select tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, tw_alpha, tw_on_call, tw_ad_hoc, "
                       "tw_drop_control, tw_group, tw_SendSubject, tw_extra1, tw_extra2, tw_remove_from, tw_priority "
                       "from tw_recipients where tw_name <> 'Ops'";

}  // namespace

TEST_F(RecipientStoreTest, AddWritesOneRowAsTheSqlite3ProgramReadsIt)
{
    // The last argument is false for adding; an edit passes true and the name the record was
    // opened with.
    const ApplyResult r = RecipientStore(*db).apply(Protocol::Tap, tap("alice_able"), false);
    EXPECT_EQ(r.outcome.kind, Outcome::Done);
    EXPECT_EQ(r.outcome.text, "Recipient record added");
    EXPECT_EQ(r.outcome.title, "Recipient Added");
    db.reset();
    // The two bars after "desk" enclose the empty second comment. Of the flags only Alpha and
    // Strip sender are -1, as ticked in tap().
    EXPECT_EQ(sqlite(kColumns), QStringList{"alice_able|Alice Able|1234|PageCo|80|-1|0|0|0|0|0|desk||-1|100"});
}

TEST_F(RecipientStoreTest, RefusalsComeInTheirOrderAndWriteNothing)
{
    // Each change spoils values that would otherwise be stored, so the refusal has one cause. The
    // first two cases have two faults and fix the order: an empty short name is reported before an
    // empty full name, and an empty full name before a bad character in the short name.
    struct Case {
        const char* name;
        std::function<void(RecipientValues&)> change;
        const char *text, *title, *field;
    };
    const Case cases[] = {
        {"both names empty",
         [](RecipientValues& v) {
             v.shortName.clear();
             v.fullName.clear();
         },
         "A Short Name must be entered", "No Recipient", "ShortName"},
        {"full name empty before a bad short name",
         [](RecipientValues& v) {
             v.shortName = "a b";
             v.fullName.clear();
         },
         "A Full Name must be entered", "No Full Name", "FullName"},
        {"blank in the short name", [](RecipientValues& v) { v.shortName = "a b"; }, "Illegal Characters in Short Name",
         "Bad Recipient", "ShortName"},
        {"path in the short name", [](RecipientValues& v) { v.shortName = "../x"; }, "Illegal Characters in Short Name",
         "Bad Recipient", "ShortName"},
        {"parenthesis in the full name", [](RecipientValues& v) { v.fullName = "Ann (Desk)"; },
         "Illegal Characters in Full Name", "Bad Full Name", "FullName"},
        {"normal without an address", [](RecipientValues& v) { v.id.clear(); }, "You must enter a ID/PIN number",
         "Missing Data", "Id"},
        {"no carrier chosen", [](RecipientValues& v) { v.carrier.clear(); }, "A carrier must be chosen", "No Carrier",
         "Carrier"},
        {"a carrier's maximum below the range", [](RecipientValues& v) { v.maxChars = "9"; },
         "Max Chars must be a number from 10 to 6000", "Invalid Entry", "MaxChars"},
        {"priority above the range", [](RecipientValues& v) { v.priority = "30001"; },
         "Priority must be a number from 1 to 30000", "Invalid Entry", "Priority"},
        {"comment longer than its column", [](RecipientValues& v) { v.comment2 = QString(81, 'c'); },
         "Comment2 must be at most 80 characters", "Invalid Entry", "Comment2"},
        {"a group's name in other letters", [](RecipientValues& v) { v.shortName = "OPS"; },
         "That Short Name already exists", "Duplicate Recipient", "ShortName"},
        {"a carrier deleted meanwhile", [](RecipientValues& v) { v.carrier = "Gone"; },
         "The carrier Gone no longer exists", "No Carrier", "Carrier"},
    };
    // Together with the group this makes two rows, the count that must still hold after each
    // refusal below.
    ASSERT_EQ(RecipientStore(*db).apply(Protocol::Tap, tap("bob"), false).outcome.kind, Outcome::Done);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecipientValues v = tap("carol");
        c.change(v);
        const ApplyResult r = RecipientStore(*db).apply(Protocol::Tap, v, false);
        EXPECT_EQ(r.outcome.kind, Outcome::Refused);
        EXPECT_EQ(r.outcome.text, c.text);
        EXPECT_EQ(r.outcome.title, c.title);
        // The field names the box at fault. For a missing address it is the page's own role, hence
        // "Id" on TAP.
        EXPECT_EQ(r.outcome.field, c.field);
        EXPECT_EQ(rows(), 2);
    }
    // A recipient's name in other letters is a duplicate too; an ad-hoc one needs no address.
    EXPECT_EQ(RecipientStore(*db).apply(Protocol::Tap, tap("BOB"), false).outcome.text,
              "That Short Name already exists");
    RecipientValues adhoc = tap("dave");
    adhoc.adHoc = true;
    adhoc.id.clear();
    EXPECT_EQ(RecipientStore(*db).apply(Protocol::Tap, adhoc, false).outcome.kind, Outcome::Done);
    EXPECT_EQ(db->scalar("select tw_id from tw_recipients where tw_name = 'dave'").toString(), "");
}

TEST_F(RecipientStoreTest, QuotesBecomeBackquotesUpToTheFirstRefusedCharacter)
{
    // One quote stands before the refused blank and one after it, so the result shows where the
    // scan stopped.
    RecipientValues v = tap("o'x y'z");
    v.fullName = "Mary O'Neil";
    ApplyResult r = RecipientStore(*db).apply(Protocol::Tap, v, false);
    EXPECT_EQ(r.outcome.text, "Illegal Characters in Short Name");
    // The outcome carries the rewritten name back to the caller although nothing was stored.
    EXPECT_EQ(r.shortName, "o`x y'z");
    // Only the short name is replaced. The full name keeps its plain quote, and the store turns it
    // into a backquote itself.
    v.shortName = "o'neil";
    r = RecipientStore(*db).apply(Protocol::Tap, v, false);
    EXPECT_EQ(r.outcome.kind, Outcome::Done);
    EXPECT_EQ(db->scalar("select tw_full_name from tw_recipients where tw_name = 'o`neil'").toString(), "Mary O`Neil");
}

TEST_F(RecipientStoreTest, EditChangesTheRowInPlaceUnderTheNameItWasOpenedWith)
{
    // The row starts with its on-call flag set and a blank in its name; a new recipient could not
    // have that name.
    db->execute("insert into tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_on_call, tw_group) "
                "values ('Ann x', 'Ann', '1', 'PageCo', -1, 0)");
    // An edit does not use this short name. When adding, its blank would be refused.
    RecipientValues v = tap("somebody else");
    v.id = "999";
    // A stored name outside the rules (imported) can still be edited, found in any letter case.
    const ApplyResult r = RecipientStore(*db).apply(Protocol::Fax, v, true, "ann X");
    EXPECT_EQ(r.outcome.kind, Outcome::Done);
    EXPECT_EQ(r.outcome.text, "Recipient record updated");
    db.reset();
    // The name keeps its stored letters, and the other columns come from the values. On-call went
    // from -1 to 0, since the edit writes that flag too. Strip sender is 0 although it is ticked,
    // because the FAX page fixes it.
    EXPECT_EQ(sqlite(kColumns), QStringList{"Ann x|Alice Able|999|PageCo|80|-1|0|0|0|0|0|desk||0|100"});

    // Deleted by another program meanwhile: nothing is written, nothing re-added.
    db = platform::db::Database::open(path());
    db->execute("delete from tw_recipients where tw_name = 'Ann x'");
    const ApplyResult gone = RecipientStore(*db).apply(Protocol::Tap, v, true, "Ann x");
    EXPECT_EQ(gone.outcome.kind, Outcome::Gone);
    EXPECT_EQ(gone.outcome.text, "The recipient Ann x no longer exists");
    // Only the group is left, so the failed edit did not add the recipient again.
    EXPECT_EQ(rows(), 1);
}
