// A group's membership: what the two lists offer, and the Apply that replaces the stored rows by
// the members shown, by short name.
#include "groups_db.h"

#include "twp/groups/group_members.h"

using namespace groups;

namespace groups_test {
namespace {

// The fixture gives two recipients the same full name, so a list entry can be told apart by its
// short name alone. labels() therefore writes both parts, as in "Alice=al2".
class MembersTest : public GroupsDb {
protected:
    void SetUp() override
    {
        GroupsDb::SetUp();
        recipient(QStringLiteral("alice"), QStringLiteral("Alice"));
        recipient(QStringLiteral("al2"), QStringLiteral("Alice"));  // same full name
        recipient(QStringLiteral("bob"), QStringLiteral("bob"));
        recipient(QStringLiteral("walkin"), QStringLiteral("Walk-in"), true);
        group(QStringLiteral("ops"), QStringLiteral("Ops"));
        group(QStringLiteral("night"), QStringLiteral("Night Shift"));
        member(QStringLiteral("night"), QStringLiteral("ops"));  // a group already containing ops
    }
    static QStringList labels(const std::vector<DirectoryEntry>& e)
    {
        QStringList out;
        for (const DirectoryEntry& d : e)
            out << d.label + QLatin1Char('=') + d.short_name;
        return out;
    }
};

TEST_F(MembersTest, OffersEveryEntryButAdHocAndTheGroupItself)
{
    // The pair is stored in capitals while the directory has lower case. The expected
    // "Alice=alice" shows that the match ignores case and that the directory's spelling comes
    // back.
    member(QStringLiteral("OPS"), QStringLiteral("ALICE"));
    member(QStringLiteral("ops"), QStringLiteral("walkin"));
    member(QStringLiteral("ops"), QStringLiteral("ops"));
    Membership m = load_membership(*db, QStringLiteral("ops"), true);
    EXPECT_EQ(labels(m.members), QStringList{"Alice=alice"});
    // Night already contains ops, yet it is still offered. The mark's place also moves it: "Night
    // Shift (G)" sorts after bob, while "(G) Night Shift" sorts first because the bracket comes
    // before the letters.
    EXPECT_EQ(labels(m.non_members), QStringList({"Alice=al2", "bob=bob", "Night Shift (G)=night"}));
    m = load_membership(*db, QStringLiteral("ops"), false);
    EXPECT_EQ(labels(m.non_members), QStringList({"(G) Night Shift=night", "Alice=al2", "bob=bob"}));
}

TEST_F(MembersTest, ApplyStoresTheShortNamesShownAndDropsTheRest)
{
    member(QStringLiteral("ops"), QStringLiteral("bob"));
    member(QStringLiteral("ops"), QStringLiteral("bob"));  // a pair stored twice
    member(QStringLiteral("ops"), QStringLiteral("ghost"));  // no longer in the directory
    member(QStringLiteral("ops"), QStringLiteral("walkin"));  // ad hoc
    Membership m = load_membership(*db, QStringLiteral("ops"), true);
    EXPECT_EQ(labels(m.members), QStringList{"bob=bob"});
    // Both entries named Alice are added: each keeps its own short name.
    std::vector<DirectoryEntry> members = m.members;
    for (const DirectoryEntry& e : m.non_members)
        if (e.label == "Alice")
            members.push_back(e);
    // The stored rows become exactly the three entries passed in. Ghost and walkin were never in
    // the loaded list, so they go, and the doubled bob comes back as one row.
    store_membership(*db, QStringLiteral("ops"), members);
    EXPECT_EQ(column(QStringLiteral("select tw_recipient from tw_groups where tw_group = 'ops' order by tw_recipient")),
              QStringList({"al2", "alice", "bob"}));
    EXPECT_EQ(column(QStringLiteral("select tw_recipient from tw_groups where tw_group = 'night'")),
              QStringList{"ops"});

    // An empty list removes each row of ops. The one row left in the table is night's, which names
    // ops as a member and not as the group.
    store_membership(*db, QStringLiteral("ops"), {});
    EXPECT_EQ(count("tw_groups"), 1);
}

TEST_F(MembersTest, RowEditorOffersTheGroupsMembersByFullName)
{
    // The spellings bob and Bob come out as one entry, while the two Alices stay separate because
    // their short names differ. Gone has no directory row, so its short name serves as its label.
    member(QStringLiteral("ops"), QStringLiteral("bob"));
    member(QStringLiteral("ops"), QStringLiteral("Bob"));
    member(QStringLiteral("ops"), QStringLiteral("al2"));
    member(QStringLiteral("ops"), QStringLiteral("alice"));
    member(QStringLiteral("ops"), QStringLiteral("gone"));
    EXPECT_EQ(labels(group_members(*db, QStringLiteral("ops"))),
              QStringList({"Alice=al2", "Alice=alice", "bob=bob", "gone=gone"}));
    EXPECT_TRUE(group_members(*db, QStringLiteral("night")).size() == 1);
}

}  // namespace
}  // namespace groups_test
