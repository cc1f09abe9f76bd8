// The entries of the pick lists: labels and marks, reading the directory, sorted insertion and
// show_users.
#include "tests/mainwin/mainwin_fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace core;
using namespace schema;
using mainwin_test::MainwinDb;

namespace {

// Follows a directory entry from its flags and names to what the pick lists show. The plain cases
// build labels and entries in memory and put them into a list model that is filled and emptied by
// hand. The database cases insert rows first and then either read them into entries or let
// show_users refill the two lists the fixture gives access to. A label's mark stands before or
// after the name according to a flag, which the last case takes from a stored setting.
TEST(RecipientLabel, MarksFollowTheFlagsAndTheSetting)
{
    struct Case {
        const char* name;
        const char* full;
        bool group, adhoc, after;
        const char* label;
    };
    // A full name that is empty or only blanks gives way to the short name, so "   " for ops reads
    // "(G) ops". Blanks in front of real text are kept, as the last row shows.
    const Case cases[] = {
        {"jdoe", "John Doe", false, false, false, "John Doe"},
        {"jdoe", "John Doe", false, false, true, "John Doe"},
        {"ops", "", true, false, true, "ops (G)"},
        {"ops", "   ", true, false, false, "(G) ops"},
        {"field", "Field Tech", false, true, true, "Field Tech (A)"},
        {"field", "Field Tech", false, true, false, "(A) Field Tech"},
        {"both", "Both", true, true, false, "(G) Both"},  // a group gets the group mark only
        {"lead", "  Lead Blank", false, false, false, "  Lead Blank"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(recipient_label(c.name, c.full, c.group, c.adhoc, c.after), QString(c.label)) << c.label;
    }
}

TEST(RecipientItem, AdhocPickCarriesItsAddressApart)
{
    const RecipientListItem r = make_recipient_item("field", "Field Tech", false, true, 4, false);
    EXPECT_TRUE(r.adhoc);
    EXPECT_FALSE(r.is_adhoc_pick());
    EXPECT_EQ(r.send_priority(), 4);

    // Picking copies the directory entry and adds an address. The pick, not the entry, answers
    // is_adhoc_pick, and its send priority is 0 although the entry it came from has 4.
    const RecipientListItem p = make_adhoc_pick(r, " 555 | 12 ");
    EXPECT_TRUE(p.is_adhoc_pick());
    EXPECT_EQ(*p.pin, " 555 | 12 ");  // a bar in the address stays in the address
    EXPECT_EQ(p.text(), "(A) Field Tech |  555 | 12 ");
    EXPECT_EQ(p.short_name, "field");
    EXPECT_EQ(p.send_priority(), 0);

    // With both flags set the entry is a group and its adhoc flag is dropped, matching the single
    // mark its label gets.
    const RecipientListItem g = make_recipient_item("both", "", true, true, 1, true);
    EXPECT_TRUE(g.group);
    EXPECT_FALSE(g.adhoc);
}

TEST(RecipientListModelTest, KeepsAlphabeticalOrderOfWhatItShows)
{
    RecipientListModel m;
    auto add = [&](const char* name, const char* full) {
        return m.add(make_recipient_item(name, full, false, false, 0, false));
    };
    add("c", "charlie");
    add("a", "Alpha");
    add("b", "bravo");
    // add returns the row where the entry landed. Case is ignored in the comparison, so "ALPHA"
    // goes behind "Alpha" at row 1 and not to the top.
    EXPECT_EQ(add("a2", "ALPHA"), 1);  // equal texts keep their arrival order
    QStringList shown;
    for (const auto& it : m.items())
        shown << it.text();
    EXPECT_EQ(shown, (QStringList{"Alpha", "ALPHA", "bravo", "charlie"}));
    EXPECT_EQ(m.data(m.index(2), Qt::DisplayRole).toString(), "bravo");
    EXPECT_EQ(m.find_short_name("B"), 2);
    m.remove(0);
    EXPECT_EQ(m.count(), 3);
    EXPECT_EQ(m.item(0).short_name, "a2");
}

TEST(RecipientListModelTest, PassesTheModelTesterAsEntriesComeAndGo)
{
    RecipientListModel m;
    // Attached before the first change, so that the refill, both insertions, the removal and the
    // clearing all run under it; Fatal stops the run at the first inconsistency.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.set_items({make_recipient_item("c", "charlie", false, false, 0, false),
                 make_recipient_item("a", "Alpha", false, false, 0, false)});
    m.add(make_adhoc_pick(make_recipient_item("f", "Field", false, true, 0, false), "555"));
    m.add(make_recipient_item("b", "bravo", false, false, 2, false));
    ASSERT_EQ(m.count(), 4);
    EXPECT_EQ(m.item(0).text(), "(A) Field | 555");
    EXPECT_EQ(*m.item(0).pin, "555");
    m.remove(0);
    EXPECT_EQ(m.count(), 3);
    // Without the pick the rows are Alpha, bravo, charlie, which puts b at row 1 although
    // set_items was given charlie first.
    EXPECT_EQ(m.item(1).short_name, "b");
    EXPECT_EQ(*m.item(1).priority, 2);
    EXPECT_FALSE(m.item(1).pin.has_value());
    m.clear();
    EXPECT_EQ(m.count(), 0);
}

class RecipientListDb : public MainwinDb {};

TEST_F(RecipientListDb, ReadsEveryRowAndSurvivesNulls)
{
    addRecipient("jdoe", "John Doe", false, false, 5);
    addRecipient("ops", "", true, false, -1);
    addRecipient("nopri", "No Priority", false, false, std::nullopt);
    db().execute("INSERT INTO tw_recipients (tw_name, tw_full_name) VALUES ('nofull', NULL)");
    // A row without a short name gives no entry: five rows are inserted and four come back.
    db().execute("INSERT INTO tw_recipients (tw_name, tw_full_name) VALUES (NULL, 'Nameless')");

    const auto items = read_recipient_items(db(), true);
    ASSERT_EQ(items.size(), 4u);
    // The entries come in the order the rows were added, not by label; sorting is left to the list
    // model.
    EXPECT_EQ(items[0].label, "John Doe");
    EXPECT_EQ(*items[0].priority, 5);
    EXPECT_EQ(items[1].label, "ops (G)");
    EXPECT_EQ(*items[1].priority, -1);
    EXPECT_FALSE(items[2].priority.has_value());
    EXPECT_EQ(items[2].send_priority(), 0);
    EXPECT_EQ(items[3].label, "nofull");
}

TEST_F(RecipientListDb, ShowUsersEmptiesThePicksAndRefillsTheDirectory)
{
    addRecipient("jdoe", "John Doe");
    addRecipient("ops", "Operations", true);
    addRecipient("field", "Field", false, true);
    picked_list().add(make_recipient_item("old", "Old Pick", false, false, 0, false));
    unpicked_list().add(make_recipient_item("gone", "Gone", false, false, 0, false));
    put_setting("display", "group_label_after", 0);

    // Created after the two manual additions, so it counts only what show_users emits: one signal
    // for the whole refill, not one per entry.
    QSignalSpy refilled(&unpicked_list(), &RecipientListModel::refilled);
    show_users();
    EXPECT_EQ(picked_list().count(), 0);
    QStringList shown;
    for (const auto& it : unpicked_list().items())
        shown << it.text();
    EXPECT_EQ(shown, (QStringList{"(A) Field", "(G) Operations", "John Doe"}));
    EXPECT_EQ(refilled.count(), 1);

    db().execute("DELETE FROM tw_recipients");
    show_users();
    EXPECT_EQ(unpicked_list().count(), 0);
}

}  // namespace
