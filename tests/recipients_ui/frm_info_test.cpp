// The information and filter window offscreen: what the filter leaves in the main window's lists.
#include "platform/db/database.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/prompt.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/main_program_state.h"
#include "twp/core/recipient_list.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/window_factories.h"
#include "twp/recipients/ui/frm_info.h"
#include "twp/schema/create_database.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace recipients;

namespace {

// Each test starts from a new database in a temporary directory with two people, ann and bob, and
// one group, ops, which has bob as its member. SetUp loads them into the main window's lists, and
// the tests then drive frmInfo in its filter mode or its info mode.
class InfoWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = &program.openNewGlobalDatabase(dir.path() + "/twp.mdb");
        for (const char* t : {"tw_recipients", "tw_groups"})
            db->execute(QString("DELETE FROM %1").arg(t));
        // Only ann has a text in tw_extra1, so a search on that field can find nobody else. The
        // group row carries -1 in tw_group, the people 0.
        db->execute("insert into tw_recipients (tw_name, tw_full_name, tw_extra1, tw_group) values "
                    "('ann', 'Ann Able', 'desk 4', 0), ('bob', 'Bob Bell', '', 0), ('ops', 'Operations', '', -1)");
        db->execute("insert into tw_groups (tw_group, tw_recipient) values ('ops', 'bob')");
        // The lists are filled from the rows above, so the inserts have to come first.
        core::show_users();
    }
    void TearDown() override
    {
        // The lists are reached through core and not held by the fixture, so rows left here would
        // still stand there for the next test.
        core::picked_list().clear();
        core::unpicked_list().clear();
    }
    // Sorted, so that a comparison depends on which names are listed and not on their order.
    QStringList shown(core::RecipientListModel& list)
    {
        QStringList out;
        for (const auto& item : list.items())
            out << item.short_name;
        out.sort();
        return out;
    }

    QTemporaryDir dir;
    twtest::MainProgramState program;
    platform::db::Database* db = nullptr;
};

}  // namespace

TEST_F(InfoWindowTest, AFilterThatFindsNothingRestoresTheListAndKeepsThePicks)
{
    // "ann" is picked: it stands in Selected Recipients, not in Recipients.
    auto& unpicked = core::unpicked_list();
    const int row = unpicked.find_short_name("ann");
    core::picked_list().add(unpicked.item(row));
    // The row number points at ann only until this removal, so her item is added to the picked
    // list first.
    unpicked.remove(row);

    frmInfo filter(*db, {true, {}, {}});
    filter.show();
    EXPECT_EQ(filter.windowTitle(), "Filter Recipients");
    EXPECT_EQ(filter.btnGroupMembers->text(), "Filter");
    filter.grab().save(QString(TW_BUILD_DIR) + "/frmInfo_filter.png");
    // None of the full names contains a star, and the star is no wildcard here: the search finds
    // nothing.
    QTest::keyClicks(filter.txtFullName, "*");
    filter.btnGroupMembers->click();
    EXPECT_EQ(program.prompts.texts(), QStringList{"No matching recipients found"});
    EXPECT_TRUE(filter.isVisible());
    EXPECT_EQ(shown(core::picked_list()), QStringList{"ann"});
    EXPECT_EQ(shown(unpicked), QStringList({"bob", "ops"}));

    // A comment fragment finds its recipient; the window closes.
    filter.txtFullName->clear();
    QTest::keyClicks(filter.txtExtra1, "DESK");
    filter.btnGroupMembers->click();
    EXPECT_FALSE(filter.isVisible());
    // A match is listed even when it is already picked, so ann now stands in both lists.
    EXPECT_EQ(shown(unpicked), QStringList{"ann"});
    EXPECT_EQ(shown(core::picked_list()), QStringList{"ann"});
}

TEST_F(InfoWindowTest, AGroupShowsItsMembersAndAGoneEntrySaysSo)
{
    frmInfo info(*db, {false, "ops", "Operations"});
    info.show();
    EXPECT_EQ(info.windowTitle(), "Group Info");
    EXPECT_TRUE(info.txtFullName->isReadOnly());
    EXPECT_EQ(info.txtFullName->text(), "Operations");
    EXPECT_EQ(info.findChild<QLabel*>("lblComment1")->buddy(), info.txtExtra1);
    QStringList members;
    QString caption;
    // The click on btnGroupMembers does not return while the modal members window is open. The
    // timer is therefore set beforehand and fires inside that window's event loop, where it reads
    // the list and closes the window.
    QTimer::singleShot(0, [&] {
        auto* window = QApplication::activeModalWidget();
        ASSERT_NE(window, nullptr);
        caption = window->windowTitle();
        for (int i = 0; i < window->findChild<QListWidget*>("lstMembers")->count(); ++i)
            members << window->findChild<QListWidget*>("lstMembers")->item(i)->text();
        window->findChild<QPushButton*>("close")->click();
    });
    info.btnGroupMembers->click();
    EXPECT_EQ(caption, "Operations Members");
    // tw_groups stores the short name bob; the window shows the full name.
    EXPECT_EQ(members, QStringList{"Bob Bell"});

    core::WindowParams params;
    params.info_name = "gone";
    EXPECT_EQ(frmInfo::open({params, nullptr, nullptr}), nullptr);
    EXPECT_EQ(program.prompts.texts(), QStringList{"gone is no longer in the directory"});
}
