// The group list in its three modes and the members window, offscreen with key presses.
#include "tests/support/main/reader_tellings.h"
#include "groups_ui_fixture.h"

#include "twp/core/table_model.h"
#include "twp/groups/ui/group_editor.h"
#include "twp/groups/ui/group_windows.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>

using namespace groups;

namespace groups_ui_test {
namespace {

// Exercises the group list for editing, deleting and choosing members, and the members window it
// opens, with simulated keys and clicks. SetUp seeds recipients, two groups and one membership;
// the list sorts by full name, so "ops" is row 1 behind "night" unless a test adds or renames
// groups. Handlers passed to when_open are registered before the key or click that opens a window,
// and they must close it so that the call returns. Recorded prompts pile up until cleared, and the
// tables show what was really stored.
class GroupWindowsTest : public GroupsUi {
protected:
    void SetUp() override
    {
        GroupsUi::SetUp();
        recipient(QStringLiteral("alice"), QStringLiteral("Alice"));
        // Shares its full name with "alice", so the text of an entry cannot tell the two apart;
        // the members test relies on this.
        recipient(QStringLiteral("al2"), QStringLiteral("Alice"));
        recipient(QStringLiteral("bob"), QStringLiteral("Bob"));
        // The entry made with `true` is absent from the non-members expected below, so the members
        // window has to leave it out.
        recipient(QStringLiteral("walkin"), QStringLiteral("Walk-in"), true);
        group(QStringLiteral("ops"), QStringLiteral("Ops"));
        group(QStringLiteral("night"), QStringLiteral("Night Shift"));
        member(QStringLiteral("ops"), QStringLiteral("bob"));
    }
    // One string per row, short name then full name, as in "ops|Ops", in the order the model
    // gives.
    static QStringList shown(const list_groups& w)
    {
        QStringList out;
        for (int r = 0; r < w.model()->rowCount(); ++r)
            out << w.model()->index(r, 0).data().toString() + QLatin1Char('|')
                    + w.model()->index(r, 1).data().toString();
        return out;
    }
    static QStringList texts(const QListWidget* l)
    {
        QStringList out;
        for (int i = 0; i < l->count(); ++i)
            out << l->item(i)->text();
        return out;
    }
};

TEST_F(GroupWindowsTest, DeleteModeRefusesWhileAMessageIsUnsent)
{
    // The unsent message belongs to "ops" and stands in the way of its deletion until tw_sent is
    // updated below.
    db().execute(QStringLiteral("insert into tw_messages (tw_recipient, tw_sent) values ('ops', false)"));
    list_groups w(db(), list_groups::Mode::Delete);
    show_active(&w);
    EXPECT_EQ(w.windowTitle(), "Delete Group");
    EXPECT_EQ(w.btnEdit->text(), "Delete");
    EXPECT_EQ(shown(w), QStringList({"night|Night Shift", "ops|Ops"}));
    screenshot(&w, "list_groups");

    w.btnEdit->click();  // nothing selected: says so, deletes nothing
    EXPECT_EQ(prompts.texts(), QStringList{"No group was selected."});
    EXPECT_EQ(shown(w), QStringList({"night|Night Shift", "ops|Ops"}));
    prompts.clear();

    w.lstgroups->setFocus();
    QTest::keyClick(w.lstgroups, Qt::Key_Down);  // the first row
    QTest::keyClick(w.lstgroups, Qt::Key_Down);
    // Return in the list acts as the button does, here on "ops".
    QTest::keyClick(w.lstgroups, Qt::Key_Return);
    EXPECT_EQ(prompts.texts(), QStringList{"A group can not be deleted if there are tw_messages pending for it"});
    EXPECT_EQ(shown(w), QStringList({"night|Night Shift", "ops|Ops"}));

    // Nothing but the flag changes, so the deletion that now succeeds shows that the unsent
    // message was the obstacle.
    db().execute(QStringLiteral("update tw_messages set tw_sent = true"));
    w.lstgroups->selectRow(1);
    w.btnEdit->click();
    EXPECT_EQ(shown(w), QStringList{"night|Night Shift"});
    // Bob's membership row has to go with the group, or it would name a group that no longer
    // exists.
    EXPECT_EQ(column(QStringLiteral("select count(*) from tw_groups")), QStringList{"0"});
    EXPECT_TRUE(w.isVisible());
}

TEST_F(GroupWindowsTest, ListHoldsGroupsOnlyByFullNameWhateverTheCase)
{
    // The names are chosen to tell the orders apart: by short name "m" would come before "z", and
    // with case counting "mike" would come after "Ops".
    group(QStringLiteral("z"), QStringLiteral("Alpha"));
    group(QStringLiteral("m"), QStringLiteral("mike"));
    list_groups w(db(), list_groups::Mode::Edit);
    show_active(&w);
    EXPECT_EQ(shown(w), QStringList({"z|Alpha", "m|mike", "night|Night Shift", "ops|Ops"}));
}

TEST_F(GroupWindowsTest, EditModeShowsTheNewDescriptionOnReturn)
{
    list_groups w(db(), list_groups::Mode::Edit);
    show_active(&w);
    EXPECT_EQ(w.windowTitle(), "Edit Group");
    w.lstgroups->selectRow(1);
    when_open<edit_group>([](edit_group* e) {
        e->ffull_name->setText(QStringLiteral("Alpha Ops"));
        // The text is set by the program and not typed, so the button is enabled by hand for
        // Return to apply the change.
        e->Command1->setEnabled(true);
        QTest::keyClick(e->ffull_name, Qt::Key_Return);
    });
    w.btnEdit->click();
    // The list is read and sorted again: "Alpha Ops" moves from row 1 to row 0.
    EXPECT_EQ(shown(w), QStringList({"ops|Alpha Ops", "night|Night Shift"}));
}

// Once the editor a group was opened in has closed (Escape), that group is still the list's current
// and selected row, in both modes that open an editor: a screen reader is on it, and Edit opens it
// again. Edit with no group picked says why, in its window's title.
TEST_F(GroupWindowsTest, TheGroupJustEditedStaysPickedAndEditWithNoneSaysWhy)
{
    // Runs the next editor the list opens: the group it shows, then closed by Escape.
    const auto editor_closed = [](list_groups::Mode mode, QString* group) {
        // The handlers run after editor_closed has returned, so they copy this lambda and the
        // pointer. The string pointed to must live until the editor has opened.
        const auto leave = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); };
        if (mode == list_groups::Mode::Edit)
            when_open<edit_group>([=](edit_group* e) {
                *group = e->fuser->text();
                leave();
            });
        else
            when_open<group_maint>([=](group_maint* m) {
                *group = texts(m->member_list).join(u',');
                leave();
            });
    };
    const struct {
        list_groups::Mode mode;
        QString shows;  // what the editor shows of "ops": its short name, its members
    } cases[] = {{list_groups::Mode::Edit, "ops"}, {list_groups::Mode::Members, "Bob"}};
    for (const auto& c : cases) {
        list_groups w(db(), c.mode);
        // Names the window in a failure, since the same checks run for both modes.
        SCOPED_TRACE(w.windowTitle().toStdString());
        show_active(&w);
        w.lstgroups->setFocus();
        QTest::keyClick(w.lstgroups, Qt::Key_Down);
        QTest::keyClick(w.lstgroups, Qt::Key_Down);  // ops
        QString first, again;
        editor_closed(c.mode, &first);
        QTest::keyClick(w.lstgroups, Qt::Key_Return);
        EXPECT_EQ(first, c.shows);
        QTest::qWait(0);  // the activation that reads the list again
        EXPECT_EQ(w.lstgroups->currentIndex().row(), 1);
        // Current row and selection are separate in Qt: the first is where the keyboard stands,
        // the second is what counts as picked, so both are checked.
        const QModelIndexList selected = w.lstgroups->selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1);
        // Compares the short name as well, because a row number alone could point to another group
        // after the reload.
        EXPECT_EQ(w.model()->value(selected.first().row(), 0).toString(), "ops");
        editor_closed(c.mode, &again);
        // The second opening goes through the button, away from the list. Had the selection been
        // lost, a prompt would appear and `again` would stay empty.
        w.btnEdit->setFocus();
        QTest::keyClick(w.btnEdit, Qt::Key_Space);
        EXPECT_EQ(again, c.shows);
        EXPECT_TRUE(prompts.shown().empty()) << prompts.texts().join(" | ").toStdString();
    }

    // Nothing picked, and no group at all.
    for (const bool groups_left : {true, false}) {
        // The pass with groups has to come first, because this deletion holds for the rest of the
        // test.
        if (!groups_left)
            db().execute(QStringLiteral("delete from tw_recipients where tw_group = true"));
        for (const list_groups::Mode mode :
             {list_groups::Mode::Edit, list_groups::Mode::Members, list_groups::Mode::Delete}) {
            list_groups w(db(), mode);
            SCOPED_TRACE(w.windowTitle().toStdString());
            show_active(&w);
            prompts.clear();
            w.btnEdit->setFocus();
            QTest::keyClick(w.btnEdit, Qt::Key_Space);
            // Fatal on purpose: the lines below read element 0.
            ASSERT_EQ(prompts.shown().size(), 1u);
            EXPECT_EQ(prompts.shown()[0].text, groups_left ? "No group was selected." : "There are no groups.");
            EXPECT_EQ(prompts.shown()[0].title, w.windowTitle());
        }
    }
}

TEST_F(GroupWindowsTest, MembersMovedWithSpaceNotWithTheArrowKeys)
{
    list_groups list(db(), list_groups::Mode::Members);
    show_active(&list);
    EXPECT_EQ(list.windowTitle(), "Group List");
    list.lstgroups->selectRow(1);  // ops
    QStringList before, after;
    // Runs inside the click on btnEdit further down, so capturing the local lists by reference is
    // sound, and they are compared after that click returns.
    when_open<group_maint>([&](group_maint* m) {
        before = texts(m->non_list);
        EXPECT_EQ(texts(m->member_list), QStringList{"Bob"});
        m->non_list->setFocus();
        // Row 0 is "(G) Night Shift", so Down lands on an entry named Alice. The count of 3 shows
        // that the arrow only changed the selection.
        m->non_list->setCurrentRow(0);
        QTest::keyClick(m->non_list, Qt::Key_Down);  // selects the second Alice: moves nothing
        EXPECT_EQ(m->non_list->count(), 3);
        // Created just before the first move, so it collects nothing from the opening of the
        // window.
        twtest::ReaderTellings reader;
        QTest::keyClick(m->non_list, Qt::Key_Space);  // moves it
        // A screen reader is told of the move, once; the list keeps nothing of it.
        EXPECT_EQ(reader.told(), QStringList{"Alice moved to Members."});
        EXPECT_EQ(m->non_list->accessibleDescription(), QString());
        reader.clear();
        // No row is picked again: after a move the selection must rest on a neighbour, here the
        // other Alice, so that repeated Space keeps working.
        QTest::keyClick(m->non_list, Qt::Key_Space);  // and the entry now selected
        after = texts(m->member_list);
        EXPECT_EQ(QApplication::focusWidget(), m->non_list);
        screenshot(m, "group_maint");
        m->member_list->setFocus();
        // The members now read Alice, Alice, Bob, which puts Bob in row 2.
        m->member_list->setCurrentRow(2);  // Bob
        QTest::keyClick(m->member_list, Qt::Key_Return);  // back to the non-members
        EXPECT_EQ(QApplication::focusWidget(), m->member_list);
        // The second Alice was announced after the clear, so the last telling and a count are
        // checked, not the whole list.
        EXPECT_EQ(reader.told().last(), "Bob moved to Non-members.");
        EXPECT_EQ(reader.count("Bob moved"), 1);
        // This click stores the lists as they stand and ends the window: tw_groups then holds
        // "al2" and "alice", and "bob" is gone.
        QTest::mouseClick(m->Command3, Qt::LeftButton);
    });
    list.btnEdit->click();
    // The "(G)" sets a group apart from a recipient, and "ops" is not offered as a member of
    // itself.
    EXPECT_EQ(before, QStringList({"(G) Night Shift", "Alice", "Alice"}));
    EXPECT_EQ(after, QStringList({"Alice", "Alice", "Bob"}));
    // Both entries named Alice are stored, each by its own short name.
    EXPECT_EQ(column(QStringLiteral("select tw_recipient from tw_groups where tw_group = 'ops' order by tw_recipient")),
              QStringList({"al2", "alice"}));
}

TEST_F(GroupWindowsTest, LeftClickMovesTheEntryAndCloseStoresNothing)
{
    group_maint m(db(), QStringLiteral("ops"));
    show_active(&m);
    // Item rectangles are in viewport coordinates, so the click goes to the viewport, at the
    // middle of the row.
    auto click = [&](QListWidget* l, int row, Qt::MouseButton b) {
        QTest::mouseClick(l->viewport(), b, {}, l->visualItemRect(l->item(row)).center());
        QTest::qWait(0);  // the move follows the click
    };
    // A right click must leave all three entries in place.
    click(m.non_list, 0, Qt::RightButton);
    EXPECT_EQ(m.non_list->count(), 3);
    click(m.non_list, 0, Qt::LeftButton);
    EXPECT_EQ(texts(m.member_list), QStringList({"(G) Night Shift", "Bob"}));
    EXPECT_EQ(QApplication::focusWidget(), m.non_list);
    // The group entry sorts ahead of Bob, so row 1 is Bob.
    click(m.member_list, 1, Qt::LeftButton);
    EXPECT_EQ(texts(m.member_list), QStringList{"(G) Night Shift"});
    // Both moves lived in the two lists alone: the window showed only the night group, yet the
    // table still holds "bob".
    m.btnClose->click();
    EXPECT_EQ(column(QStringLiteral("select tw_recipient from tw_groups")), QStringList{"bob"});
}

}  // namespace
}  // namespace groups_ui_test
