// The filter's matches, an entry's information and a group's members, on a small directory.
#include "platform/db/database.h"
#include "platform/seams/program_exit.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "twp/recipients/recipient_filter.h"
#include "twp/schema/create_database.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace recipients;

namespace {

// Runs the filter, the lookup of one entry and the listing of a group's members on a four-entry
// directory in a temporary database. SetUp empties the tables first, so each expected list can
// name the complete result. Tests that filter go through found(), which reduces the result to
// sorted captions.
class RecipientFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The switch outlives a single test, so TearDown turns it off again.
        platform::setEndProgramThrows(true);
        ASSERT_TRUE(dir.isValid());
        schema::CreateNewGlobalDatabase(dir.path() + "/twp.mdb");
        db = platform::db::Database::open(dir.path() + "/twp.mdb");
        for (const char* t : {"tw_recipients", "tw_groups"})
            db->execute(QString("DELETE FROM %1").arg(t));
        add("ann", "Ann Able", "night_shift 50%", false, false);
        add("bob", "Bob [Ops]", "day", false, true);
        add("ops", "Operations", "", true, false);
        // With no full name, this entry is listed by its short name, "cy"; its first extra text
        // holds a real asterisk for the literal match.
        add("cy", "", "on call*", false, false);
        db->execute("insert into tw_groups (tw_group, tw_recipient) values ('ops', 'bob')");
        // No directory row has this name. It sits between two real members, so the list must skip
        // it and still go on to ann.
        db->execute("insert into tw_groups (tw_group, tw_recipient) values ('ops', 'gone')");
        db->execute("insert into tw_groups (tw_group, tw_recipient) values ('ops', 'ann')");
    }
    void TearDown() override { platform::setEndProgramThrows(false); }
    void add(const char* name, const char* full, const char* extra1, bool group, bool adhoc)
    {
        db->execute("insert into tw_recipients (tw_name, tw_full_name, tw_extra1, tw_group, tw_ad_hoc, tw_priority) "
                    "values (?, ?, ?, ?, ?, 5)",
                    {QString(name), QString(full), QString(extra1), group, adhoc});
    }
    QStringList found(const FilterTexts& t)
    {
        QStringList out;
        for (const auto& item : filterRecipients(*db, t, true))
            out << item.text();
        // Sorting takes the filter's own order out of the comparison. It goes by character code,
        // so "cy" comes after the capitals.
        out.sort();
        return out;
    }

    // Declared before the database, so it is destroyed after it: the folder goes only once the
    // file in it is closed.
    QTemporaryDir dir;
    std::unique_ptr<platform::db::Database> db;
};

}  // namespace

TEST_F(RecipientFilterTest, TypedPartsMatchLiterallyAndWithoutRegardToCase)
{
    struct Case {
        FilterTexts texts;
        QStringList shown;
    };
    const Case cases[] = {
        {{"ABLE", "", "", ""}, {"Ann Able"}},
        {{"", "", "SHIFT", ""}, {"Ann Able"}},
        {{"  a  ", "", "", ""}, {"Ann Able", "Operations (G)"}},
        {{"*", "", "", ""}, {}},  // no wildcard
        {{"", "", "_", ""}, {"Ann Able"}},  // an underscore is an underscore
        {{"", "", "%", ""}, {"Ann Able"}},
        {{"", "", "*", ""}, {"cy"}},
        {{"[ops]", "", "", ""}, {"Bob [Ops] (A)"}},
        {{"o", "b", "", ""}, {"Bob [Ops] (A)"}},  // every filled box must match
        {{"", "", "", ""}, {"Ann Able", "Bob [Ops] (A)", "Operations (G)", "cy"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(found(c.texts), c.shown) << c.texts.fullName.toStdString() << "|" << c.texts.extra1.toStdString();
}

TEST_F(RecipientFilterTest, InfoAndMembers)
{
    const auto info = readInfo(*db, "ANN");
    // Fatal, because the next lines dereference the result.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->fullName, "Ann Able");
    EXPECT_EQ(info->extra1, "night_shift 50%");
    EXPECT_FALSE(readInfo(*db, "nobody"));
    // Listed by full name in membership order; a member no longer in the directory is left out.
    EXPECT_EQ(groupMembers(*db, "ops"), QStringList({"Bob [Ops]", "Ann Able"}));
    EXPECT_EQ(groupMembers(*db, "none"), QStringList());
}
