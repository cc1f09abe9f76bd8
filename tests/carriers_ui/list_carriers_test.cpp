// The carrier picker offscreen: refilled on every activation, Enter or a double click acts on the
// first selected row.
#include "platform/db/database.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/prompt.h"
#include "twp/carriers/ui/frm_add_carrier.h"
#include "twp/carriers/ui/list_carriers.h"
#include "twp/core/table_model.h"
#include "twp/schema/create_database.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace carriers;

namespace {

// Builds a fresh database in a temporary folder for each test, holding three carriers and no
// recipients or messages. A test calls open() first, then works on the picker's widgets and
// compares shown() and the recorded prompts.
class ListCarriersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Ending the program throws instead of exiting, so a fatal error fails one test and leaves
        // the test process running.
        platform::setEndProgramThrows(true);
        platform::setPrompter(&prompts);
        ASSERT_TRUE(dir.isValid());
        schema::CreateNewGlobalDatabase(dir.path() + "/twp.mdb");
        db = platform::db::Database::open(dir.path() + "/twp.mdb");
        for (const char* t : {"tw_carriers", "tw_recipients", "tw_messages"})
            db->execute(QString("DELETE FROM %1").arg(t));
        // Inserted out of order on purpose: the tests expect Alpha, mid, zeta, which the order of
        // insertion would not give.
        for (const char* n : {"zeta", "Alpha", "mid"})
            db->execute(
                "insert into tw_carriers (tw_name, tw_dial_type, tw_maxchars, tw_priority) values (?, 'fxs', 5000, 100)",
                {QString(n)});
    }
    void TearDown() override
    {
        platform::setEndProgramThrows(false);
        // The picker is destroyed while the prompter and the database it was built on still exist.
        picker.reset();
        platform::setPrompter(nullptr);
    }
    // True builds the Edit picker, false the Delete one. The list is filled by activation, so the
    // wait must succeed before rows are read. A failed ASSERT here leaves only this helper, and
    // the test body goes on.
    void open(bool edit)
    {
        picker = std::make_unique<list_carriers>(*db, edit);
        picker->show();
        QApplication::setActiveWindow(picker.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(picker.get()));
    }
    // Reads the first column from the model, top to bottom, so it gives the names in the order
    // listed, whatever is selected.
    QStringList shown()
    {
        QStringList names;
        for (int r = 0; r < picker->model()->rowCount(); ++r)
            names << picker->model()->index(r, 0).data().toString();
        return names;
    }

    // Members are destroyed from last to first: picker, then prompts, then the database, and the
    // folder with the file in it at the end. Keep this order.
    QTemporaryDir dir;
    std::unique_ptr<platform::db::Database> db;
    platform::ScriptedPrompter prompts;
    std::unique_ptr<list_carriers> picker;
};

}  // namespace

TEST_F(ListCarriersTest, DeleteAsksFirstAndRefusesACarrierInUse)
{
    open(false);
    EXPECT_EQ(picker->windowTitle(), "Delete Carrier");
    EXPECT_EQ(picker->btnEdit->text(), "Delete");
    EXPECT_EQ(shown(), QStringList({"Alpha", "mid", "zeta"}));
    picker->grab().save(QString(TW_BUILD_DIR) + "/list_carriers.png");
    // Ties bob to Alpha by the carrier's name, which is what makes the deletion below refused.
    db->execute("insert into tw_recipients (tw_name, tw_carrier) values ('bob', 'Alpha')");
    // The Yes answers the question. The refusal comes second in the texts, so use by recipients is
    // reported only after the user has confirmed.
    prompts.script({platform::Answer::Yes});
    picker->lstCarriers->selectRow(0);
    QTest::keyClick(picker->lstCarriers, Qt::Key_Return);
    EXPECT_EQ(
        prompts.texts(),
        QStringList({"Delete the carrier Alpha?", "A carrier can not be deleted if there are recipients using it"}));
    prompts.clear();
    prompts.script({platform::Answer::No});
    picker->lstCarriers->selectRow(2);
    picker->btnEdit->click();
    EXPECT_EQ(shown(), QStringList({"Alpha", "mid", "zeta"}));
    // Row 2, zeta, is not selected again: answering No must have left the selection as it was for
    // this click to delete it.
    prompts.script({platform::Answer::Yes});
    picker->btnEdit->click();
    EXPECT_EQ(shown(), QStringList({"Alpha", "mid"}));
}

TEST_F(ListCarriersTest, EditOpensTheEditorOnTheFirstSelectedRowAndRereadsTheListAfter)
{
    open(true);
    EXPECT_EQ(picker->windowTitle(), "Edit Carrier");
    EXPECT_EQ(picker->btnEdit->text(), "Edit");
    // Of several selected rows the one nearest the top is edited.
    picker->lstCarriers->setSelectionMode(QAbstractItemView::MultiSelection);
    picker->lstCarriers->clearSelection();
    // Row 2 (zeta) is selected before row 1 (mid), so an editor that took the row selected first
    // would open zeta and fail the test.
    picker->lstCarriers->selectRow(2);
    picker->lstCarriers->selectRow(1);
    QString caption, name;
    bool nameEnabled = true;
    // Queued before the key press because the editor is modal: keyClick does not return until it
    // closes, and this runs inside the editor's own event loop.
    QTimer::singleShot(0, [&] {
        auto* editor = qobject_cast<frmAddCarrier*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        caption = editor->windowTitle();
        name = editor->page(Protocol::FaxSrv).txtName->text();
        nameEnabled = editor->page(Protocol::FaxSrv).txtName->isEnabled();
        // Written meanwhile by another program: the list shows it once the editor is gone.
        db->execute(
            "insert into tw_carriers (tw_name, tw_dial_type, tw_maxchars, tw_priority) values ('beta', 'fxs', 5000, 100)");
        // Apply also closes the editor, which lets the keyClick below return.
        editor->page(Protocol::FaxSrv).btnApply->click();
    });
    QTest::keyClick(picker->lstCarriers, Qt::Key_Return);
    EXPECT_EQ(caption, "Edit Carrier");
    EXPECT_EQ(name, "mid");
    EXPECT_FALSE(nameEnabled);
    EXPECT_EQ(prompts.texts(), QStringList{"Carrier record updated"});
    EXPECT_EQ(shown(), QStringList({"Alpha", "beta", "mid", "zeta"}));
    // Still one mid: the edit updated the existing row and did not add a second.
    EXPECT_EQ(db->scalar("select count(*) from tw_carriers where tw_name = 'mid'").toInt(), 1);
}

TEST_F(ListCarriersTest, ARefillLeavesNoRowPicked)
{
    open(true);
    // The same pointer is used again after the refill. That holds only while the view keeps its
    // model, since setModel gives a view a new selection model.
    QItemSelectionModel* selection = picker->lstCarriers->selectionModel();
    EXPECT_TRUE(selection->selectedRows().isEmpty());
    EXPECT_FALSE(selection->currentIndex().isValid());
    // The first arrow key picks the first row.
    ASSERT_TRUE(picker->lstCarriers->hasFocus());
    // With no current row, Down goes to row 0. A current index left on row 0 would send it to row
    // 1.
    QTest::keyClick(picker->lstCarriers, Qt::Key_Down);
    ASSERT_EQ(selection->selectedRows().size(), 1);
    EXPECT_EQ(selection->selectedRows()[0].row(), 0);

    // A row clicked in the picker just before the activation that refills it: nothing stays
    // picked, so Edit opens no editor on a row the user did not choose.
    picker->lstCarriers->selectRow(2);
    // The window is already active, so the event is sent by hand. sendEvent delivers it directly,
    // and the refill is done when it returns.
    QEvent activation(QEvent::WindowActivate);
    QApplication::sendEvent(picker.get(), &activation);
    EXPECT_EQ(shown(), QStringList({"Alpha", "mid", "zeta"}));
    EXPECT_TRUE(selection->selectedRows().isEmpty());
    EXPECT_FALSE(selection->currentIndex().isValid());
    QString opened;
    // If an editor does open, its name is noted and it is rejected, so that the click below
    // returns and the test fails instead of hanging.
    QTimer::singleShot(0, [&] {
        if (auto* editor = qobject_cast<frmAddCarrier*>(QApplication::activeModalWidget())) {
            opened = editor->page(Protocol::FaxSrv).txtName->text();
            editor->reject();
        }
    });
    picker->btnEdit->click();
    // When no editor opened, the timer is still pending. It is run here, while the local variables
    // it refers to are alive.
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, "");
}
