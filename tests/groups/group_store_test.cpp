// A group's own row: the columns a new group gets, names in use, the edit that clears the on-call
// flag, and the deletion with what it keeps.
#include "groups_db.h"

#include "twp/groups/group_store.h"

using namespace groups;

namespace groups_test {
namespace {

class GroupStoreTest : public GroupsDb {
protected:
    // Each call builds a new GroupStore, so nothing can pass from one step to the next inside the
    // object; what a later call sees has come from the database.
    GroupStore store() { return GroupStore(*db); }
};

TEST_F(GroupStoreTest, NewGroupRowHasItsColumns)
{
    EXPECT_TRUE(store().directory_empty());
    group(QStringLiteral("others"), QStringLiteral("Others"));
    EXPECT_FALSE(store().directory_empty());  // groups alone make a directory

    // The fields run description, short name, two extra texts and the on-call flag. Blanks are put
    // around three of the texts to show that they are trimmed before storing.
    GroupFields f{QStringLiteral(" Night Shift "), QStringLiteral(" o'neil "), QStringLiteral(" first "),
                  QStringLiteral("second"), true};
    EXPECT_EQ(store().add(f), kGroupAdded);
    // add() works on the caller's fields, so f now holds the short name as stored, with the
    // apostrophe turned into a grave accent.
    EXPECT_EQ(f.short_name, "o`neil");
    platform::db::Recordset rs = db->query(QStringLiteral("select * from tw_recipients where tw_name = 'o`neil'"));
    // This has to be an assertion that ends the test, since the reads below need a current row.
    ASSERT_FALSE(rs.eof());
    EXPECT_TRUE(rs.flag("tw_group"));
    EXPECT_EQ(rs.text("tw_full_name"), "Night Shift");
    EXPECT_EQ(rs.text("tw_id"), "");
    EXPECT_EQ(rs.text("tw_carrier"), "");
    EXPECT_FALSE(rs.flag("tw_alpha"));
    EXPECT_EQ(rs.number("tw_maxchars"), 1024);
    EXPECT_TRUE(rs.flag("tw_on_call"));
    for (const char* off : {"tw_ad_hoc", "tw_drop_control", "tw_SendSubject", "tw_remove_from"})
        EXPECT_FALSE(rs.flag(off)) << off;
    EXPECT_EQ(rs.text("tw_extra1"), "first");
    EXPECT_EQ(rs.text("tw_extra2"), "second");
    EXPECT_EQ(rs.number("tw_priority"), 100);
    // Counts cannot be negative, so a sum of zero proves that both tables are empty: a new group
    // starts with no members and no on-call rows.
    EXPECT_EQ(count("tw_groups") + count("tw_oncalltable"), 0);
}

TEST_F(GroupStoreTest, NameInUseInAnyCaseIsRefusedAndNothingAdded)
{
    recipient(QStringLiteral("Alice"), QStringLiteral("Alice A"));
    group(QStringLiteral("ops"), QStringLiteral("Ops"));
    // "ALICE" clashes with a recipient and "Ops" with a group, so both kinds share one set of
    // names, compared without regard to case.
    for (const char* name : {"ALICE", "Ops"}) {
        GroupFields f{QStringLiteral("Same Description"), QString::fromUtf8(name), {}, {}, false};
        EXPECT_EQ(store().add(f), kNameInUse) << name;
    }
    // Descriptions may repeat.
    GroupFields f{QStringLiteral("Ops"), QStringLiteral("ops2"), {}, {}, false};
    EXPECT_EQ(store().add(f), kGroupAdded);
    // Alice, ops and ops2 make three; the two refused names left no row behind.
    EXPECT_EQ(count("tw_recipients"), 3);
}

TEST_F(GroupStoreTest, ClearingOnCallRemovesTheGroupsOnCallRowsOnly)
{
    struct Case {
        bool was;
        bool now;
        // Two on-call rows are planted, one for desk and one for another group. Going from on call
        // to not on call is the one change that removes desk's row and leaves 1; the other three
        // leave 2.
        qint64 rows_left;
    } cases[] = {{true, false, 1}, {true, true, 2}, {false, true, 2}, {false, false, 2}};
    for (const Case& c : cases) {
        // Each case starts again from empty tables, so the row count does not depend on the cases
        // before it.
        db->execute(QStringLiteral("delete from tw_recipients"));
        db->execute(QStringLiteral("delete from tw_oncalltable"));
        // The group is stored as "Desk" but its on-call row and the later calls say "desk", so
        // loading, editing and removing on-call rows must all ignore case.
        group(QStringLiteral("Desk"), QStringLiteral("Help Desk"), c.was);
        oncall(QStringLiteral("desk"), QStringLiteral("alice"), 1, QTime(8, 0), 1, QTime(9, 0));
        oncall(QStringLiteral("other"), QStringLiteral("alice"), 1, QTime(8, 0), 1, QTime(9, 0));
        std::optional<GroupFields> f = store().load(QStringLiteral("desk"));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->on_call, c.was);
        f->on_call = c.now;
        f->description = QStringLiteral(" Front Desk ");
        f->extra1 = QString(90, u'x');
        // An empty result means that the edit was stored. The last argument is the flag's value
        // before the edit, which tells a clearing from a flag that was already off.
        EXPECT_FALSE(store().edit(QStringLiteral("desk"), *f, c.was));
        EXPECT_EQ(count("tw_oncalltable"), c.rows_left) << c.was << c.now;
        const std::optional<GroupFields> after = store().load(QStringLiteral("Desk"));
        EXPECT_EQ(after->description, "Front Desk");
        EXPECT_EQ(after->short_name, "Desk");  // never renamed
        EXPECT_EQ(after->on_call, c.now);
        EXPECT_EQ(after->extra1.size(), 80);
    }
}

TEST_F(GroupStoreTest, RefusedEditStoresNothing)
{
    group(QStringLiteral("desk"), QStringLiteral("Help Desk"), true);
    oncall(QStringLiteral("desk"), QStringLiteral("alice"), 1, QTime(8, 0), 1, QTime(9, 0));
    GroupFields f = *store().load(QStringLiteral("desk"));
    // The edit has two changes at once, a forbidden bracket and a cleared on-call flag. Neither
    // may reach the database, so the check must come before the on-call row is removed as well as
    // before the description is written.
    f.description = QStringLiteral("Help (Desk)");
    f.on_call = false;
    // The arrow reads through the returned optional, so this line relies on the edit being
    // refused.
    EXPECT_EQ(store().edit(QStringLiteral("desk"), f, true)->text, "Illegal Characters in Description");
    EXPECT_EQ(store().load(QStringLiteral("desk"))->description, "Help Desk");
    EXPECT_EQ(count("tw_oncalltable"), 1);
}

TEST_F(GroupStoreTest, DeleteKeepsWhatOthersNameAndRefusesWhileAMessageIsUnsent)
{
    group(QStringLiteral("ops"), QStringLiteral("Ops"));
    group(QStringLiteral("all"), QStringLiteral("All"));
    member(QStringLiteral("ops"), QStringLiteral("alice"));
    member(QStringLiteral("all"), QStringLiteral("ops"));
    oncall(QStringLiteral("ops"), QStringLiteral("alice"), 1, QTime(8, 0), 1, QTime(9, 0));
    // The unsent message names the group in capitals and still blocks the deletion, so the match
    // ignores case. The second row is already sent and shows that sent messages are kept too.
    db->execute(QStringLiteral("insert into tw_messages (tw_recipient, tw_sent) values ('OPS', false)"));
    db->execute(QStringLiteral("insert into tw_messages (tw_recipient, tw_sent) values ('ops', true)"));

    EXPECT_EQ(store().remove(QStringLiteral("ops")), kGroupHasPending);
    EXPECT_EQ(count("tw_recipients"), 2);

    // With no unsent message left, the same call succeeds and returns no notice.
    db->execute(QStringLiteral("update tw_messages set tw_sent = true"));
    EXPECT_FALSE(store().remove(QStringLiteral("ops")));
    EXPECT_EQ(column(QStringLiteral("select tw_name from tw_recipients")), QStringList{"all"});
    // Its own members go; its membership in "all", its on-call rows and its messages stay.
    EXPECT_EQ(column(QStringLiteral("select tw_group || '>' || tw_recipient from tw_groups")), QStringList{"all>ops"});
    EXPECT_EQ(count("tw_oncalltable"), 1);
    EXPECT_EQ(count("tw_messages"), 2);
}

}  // namespace
}  // namespace groups_test
