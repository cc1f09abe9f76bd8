// The recipient picker offscreen: what it lists, what Delete removes, and the rebuild of the main
// window's lists and the registry's names when it closes in delete mode.
#include "platform/db/database.h"
#include "platform/registry/registry.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/prompt.h"
#include "tests/support/lib/env_guard.h"
#include "tests/support/lib/main_program_state.h"
#include "twp/core/integration.h"
#include "twp/core/recipient_list.h"
#include "twp/core/twnet_state.h"
#include "twp/recipients/ui/frm_add_recipient.h"
#include "twp/recipients/ui/list_recipients.h"
#include "twp/schema/create_database.h"

#include <QApplication>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

using namespace carriers;
using namespace recipients;

namespace {

// The fixture holds three people, one of them ad hoc, and a group with two members. Helpers open
// the picker in either mode and read back its rows and the names exported to the registry.
class ListRecipientsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The variable is set before the current registry is dropped, so that the names a test
        // exports go under its own temporary directory.
        env.set("TWP_REGISTRY", (dir.path() + "/registry").toUtf8());
        platform::reg::setRegistry(nullptr);
        db = &program.openNewGlobalDatabase(dir.path() + "/twp.mdb");
        for (const char* t : {"tw_recipients", "tw_groups", "tw_messages"})
            db->execute(QString("DELETE FROM %1").arg(t));
        // short name, full name, group, ad hoc
        recipient("bob", "Zed Bob", false, false);
        recipient("ann", "Ann Lee", false, false);
        recipient("ops", "Operations", true, false);
        recipient("tmp", "Midway", false, true);
        db->execute("insert into tw_groups (tw_group, tw_recipient) values ('ops', 'bob')");
        db->execute("insert into tw_groups (tw_group, tw_recipient) values ('ops', 'ann')");
    }
    void TearDown() override
    {
        // The picker was given a reference to the database, so it is destroyed first, while the
        // database and the program state still exist.
        picker.reset();
        core::unpicked_list().clear();
        platform::reg::setRegistry(nullptr);
    }
    void recipient(const char* name, const char* full, bool group, bool adhoc)
    {
        db->execute("insert into tw_recipients (tw_name, tw_full_name, tw_carrier, tw_group, tw_ad_hoc) "
                    "values (?, ?, 'PageCo', ?, ?)",
                    {QString(name), QString(full), group, adhoc});
    }
    // Opens the picker for editing when edit is true, for deleting when it is false. It waits
    // until the window is active because the tests send it key presses. A failed wait ends only
    // this helper, not the test that called it.
    void open(bool edit)
    {
        picker = std::make_unique<list_recipients>(*db, edit);
        picker->show();
        QApplication::setActiveWindow(picker.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(picker.get()));
    }
    // Gives each row as "short|full" in the model's own order, unsorted, so that a comparison also
    // checks the order of the rows.
    QStringList shown()
    {
        QStringList rows;
        for (int r = 0; r < picker->model()->rowCount(); ++r)
            rows << picker->model()->index(r, 0).data().toString() + "|"
                    + picker->model()->index(r, 1).data().toString();
        return rows;
    }
    // Reads the value names under the recipients key; sorting makes the result independent of the
    // order in which the registry returns them.
    QStringList exportedNames()
    {
        QStringList names;
        for (const auto& v : platform::reg::registry().values(platform::reg::Root::LocalMachine, core::kRecipientsKey))
            names << v.name;
        names.sort();
        return names;
    }
    // Selects by short name because row numbers shift after a delete. A name that is not listed
    // leaves the selection as it was.
    void selectShortName(const QString& name)
    {
        for (int r = 0; r < picker->model()->rowCount(); ++r)
            if (picker->model()->index(r, 0).data().toString() == name)
                picker->lstRecipients->selectRow(r);
    }

    QTemporaryDir dir;
    twtest::EnvGuard env;
    twtest::MainProgramState program;
    platform::db::Database* db = nullptr;
    std::unique_ptr<list_recipients> picker;
};

}  // namespace

TEST_F(ListRecipientsTest, DeleteRemovesTheRecipientWithItsMembershipsUnlessMessagesWait)
{
    open(false);
    EXPECT_EQ(picker->windowTitle(), "Delete Recipient");
    EXPECT_EQ(picker->btnEdit->text(), "Delete");
    // Groups are not listed; ad-hoc recipients are; the order is by full name.
    EXPECT_EQ(shown(), QStringList({"ann|Ann Lee", "tmp|Midway", "bob|Zed Bob"}));
    picker->grab().save(QString(TW_BUILD_DIR) + "/list_recipients.png");

    // The two messages differ in tw_sent: bob's is still waiting and blocks his delete, ann's has
    // gone out and does not.
    db->execute("insert into tw_messages (tw_recipient, tw_carrier, tw_sent) values ('bob', 'PageCo', false)");
    db->execute("insert into tw_messages (tw_recipient, tw_carrier, tw_sent) values ('ann', 'PageCo', true)");
    selectShortName("bob");
    // The answer has to be scripted before the key press, since the question is asked while the
    // key is being handled. One Yes is enough: the confirmation comes first, and the refusal that
    // follows it needs no choice.
    program.prompts.script({platform::Answer::Yes});
    // Return in the list does the same as a click on the button, which the second delete uses.
    QTest::keyClick(picker->lstRecipients, Qt::Key_Return);
    EXPECT_EQ(program.prompts.texts(),
              QStringList({"Delete the recipient bob?",
                           "A recipient can not be deleted if there are tw_messages pending for it"}));
    EXPECT_EQ(program.prompts.shown().back().title, "Unable to Delete");
    // After a refusal the window must accept input again, or the next delete could not be made.
    EXPECT_TRUE(picker->isEnabled());

    // Only sent history: the recipient goes, its history stays.
    program.prompts.clear();
    selectShortName("ann");
    program.prompts.script({platform::Answer::Yes});
    picker->btnEdit->click();
    EXPECT_EQ(program.prompts.texts(), QStringList({"Delete the recipient ann?"}));
    EXPECT_EQ(shown(), QStringList({"tmp|Midway", "bob|Zed Bob"}));
    EXPECT_EQ(db->scalar("select count(*) from tw_groups where tw_recipient = 'ann'").toInt(), 0);
    // The group had both as members. Only ann's membership goes; bob's is untouched by her delete
    // and by his own refused one.
    EXPECT_EQ(db->scalar("select count(*) from tw_groups where tw_recipient = 'bob'").toInt(), 1);
    EXPECT_EQ(db->scalar("select count(*) from tw_messages where tw_recipient = 'ann'").toInt(), 1);
}

TEST_F(ListRecipientsTest, ClosingInDeleteModeRebuildsTheListsAndTheRegistryNames)
{
    struct Case {
        bool edit;
        bool rebuilt;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.edit ? "edit mode" : "delete mode");
        // Each round starts without the key and with an empty list, so whatever is found after
        // closing was put there by the close. Otherwise the edit round would see what the delete
        // round left.
        platform::reg::registry().deleteKey(platform::reg::Root::LocalMachine, core::kRecipientsKey);
        core::unpicked_list().clear();
        open(c.edit);
        // Nothing deleted: closing still rebuilds in delete mode.
        QTest::keyClick(picker.get(), Qt::Key_Escape);
        EXPECT_FALSE(picker->isVisible());
        // The group ops is not exported, while the ad-hoc tmp is, which leaves three names.
        EXPECT_EQ(exportedNames(), c.rebuilt ? QStringList({"ann", "bob", "tmp"}) : QStringList());
        // The main window's list does include the group, so its four rows are ann, bob, tmp and
        // ops.
        EXPECT_EQ(core::unpicked_list().rowCount(), c.rebuilt ? 4 : 0);
    }
}

TEST_F(ListRecipientsTest, EditOpensTheRecipientEditorOnThePickedName)
{
    // The seeded recipients name PageCo as their carrier, but SetUp adds no carrier row. The
    // editor gets one here, with dial type tap, and its Tap page is the one read below.
    db->execute("insert into tw_carriers (tw_name, tw_dial_type, tw_maxchars) values ('PageCo', 'tap', 240)");
    open(true);
    EXPECT_EQ(picker->windowTitle(), "Edit Recipient");
    selectShortName("bob");
    QString caption, shortName;
    // The key press below stays inside the modal editor until it closes, so this must be queued
    // first; it runs in the editor's event loop.
    QTimer::singleShot(0, [&] {
        auto* editor = qobject_cast<recipients::frmAddRecipient*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        caption = editor->windowTitle();
        shortName = editor->page(recipients::Protocol::Tap).txtShortName->text();
        // Cancel closes the editor and lets the key press return; the picker behind it stays open.
        editor->page(recipients::Protocol::Tap).btnCancel->click();
    });
    QTest::keyClick(picker->lstRecipients, Qt::Key_Return);
    EXPECT_EQ(caption, "Edit Recipient");
    EXPECT_EQ(shortName, "bob");
    EXPECT_TRUE(picker->isVisible());
}
