// The preset windows offscreen: the list's orders and header clicks, Apply through the compose
// model, the editor's quote rule and recipient box, the quick editor's limit and clean-up.
#include "groups_ui_fixture.h"

#include "twp/core/compose_model.h"
#include "twp/core/preset_store.h"
#include "twp/core/table_model.h"
#include "twp/groups/ui/preset_windows.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace groups;

namespace groups_ui_test {
namespace {

// The preset number of each row as the list shows them, top to bottom.
std::vector<int> shown_numbers(const frmMorePresets& w)
{
    // Goes through the model the view itself uses, so the numbers come out in the sorted order.
    // ValueRole gives the number as a value to convert to int.
    const QAbstractItemModel* m = w.lstPresets->model();
    std::vector<int> out;
    for (int r = 0; r < m->rowCount(); ++r)
        out.push_back(m->index(r, kIndexColumn).data(core::TableModel::ValueRole).toInt());
    return out;
}

// Stands in for the compose side with two hooks that only record: inserted collects the preset
// numbers applied, and captioned counts the requests to caption the quick buttons. The tests can
// then check what a window passed on without a main window.
class PresetWindowsTest : public GroupsUi {
protected:
    void SetUp() override
    {
        GroupsUi::SetUp();
        recipient(QStringLiteral("alice"), QStringLiteral("Alice"));
        recipient(QStringLiteral("walkin"), QStringLiteral("Walk-in"), true);
        group(QStringLiteral("ops"), QStringLiteral("Ops"));
        // The table is shared by the whole process, so every entry is written again here;
        // otherwise a preset edited by one test would still be there in the next.
        core::PresetTable& t = core::preset_table();
        // An entry holds number, description, message and recipient, in that order. Entries 0 and
        // 101 are filled too, but the list shows only 1 to 100.
        for (int n = 0; n <= 101; ++n)
            t[size_t(n)] = {QString::number(n), QString(), QString(), QString()};
        // Presets 9 and 10 share a description while their messages run against their numbers, so
        // a sort by description that breaks ties by message puts 10 before 9.
        t[9] = {"9", "same", "b text", "alice"};
        t[10] = {"10", "same", "a text", "ops"};
        t[100] = {"100", "Alpha", "z text", ""};
        compose.insert_preset = [this](int n) { inserted.push_back(n); };
        compose.caption_quick_buttons = [this] { ++captioned; };
    }
    QStringList stored(int n)
    {
        // The order here is description, recipient, message, unlike the table in memory, where the
        // message comes before the recipient. A preset without a row gives an empty list.
        return column(QStringLiteral("select tw_description || '|' || tw_recipient || '|' || tw_message "
                                     "from tw_presets where tw_index = ?"),
                      {n});
    }

    // The windows get its address, and as a member it outlives the windows that are local to a
    // test.
    core::ComposeModel compose;
    std::vector<int> inserted;
    int captioned = 0;
};

// The list's buttons stand and are reached as in every other window: Close at the right end.
TEST_F(PresetWindowsTest, ListButtonsReadEditApplyCloseInPlaceAndInTabOrder)
{
    frmMorePresets w(db(), &compose);
    show_active(&w);
    const QPushButton* row[] = {w.btnEdit, w.btnAccept, w.btnCancel};
    const char* const captions[] = {"Edit", "Apply", "Close"};
    for (int i = 0; i < 3; ++i) {
        // The ampersand marks the shortcut letter and is not part of the visible caption.
        EXPECT_EQ(QString(row[i]->text()).remove('&'), captions[i]);
        if (i > 0) {
            EXPECT_LT(row[i - 1]->geometry().right(), row[i]->geometry().left()) << captions[i];
            EXPECT_EQ(row[i - 1]->geometry().top(), row[i]->geometry().top()) << captions[i];
        }
    }
    w.lstPresets->setFocus(Qt::TabFocusReason);
    for (const QPushButton* b : row) {
        // The key goes to whichever widget has the focus, so each step starts where the last one
        // ended. A table view by default uses Tab to move between cells, so the first step also
        // proves that the list lets Tab through.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), b) << b->text().toStdString();
    }
    EXPECT_TRUE(w.btnAccept->isDefault());
}

TEST_F(PresetWindowsTest, OrdersFollowTheStoredSettingAndHeaderClicks)
{
    core::put_setting(QStringLiteral("display"), QStringLiteral("preset_sort_order"),
                      QStringLiteral("sortbyindexdescending"));  // not one of the eight
    frmMorePresets w(db(), &compose);
    show_active(&w);
    EXPECT_EQ(w.order(), PresetOrder::SortByIndexAscending);
    // The unknown value is not just ignored: the fallback order is written back over it.
    EXPECT_EQ(core::get_setting_text("display", "preset_sort_order"), "SortByIndexAscending");
    EXPECT_EQ(shown_numbers(w).size(), 100u);
    // The index sorts as a number; as text, 10 would come before 9.
    EXPECT_EQ(shown_numbers(w)[8], 9);
    EXPECT_EQ(shown_numbers(w)[9], 10);
    EXPECT_EQ(shown_numbers(w).back(), 100);
    // Row 9 is preset 10, whose recipient is stored as ops; the list shows the full name with a
    // mark for a group.
    EXPECT_EQ(w.cell(9, kRecipientColumn), "(G) Ops");
    // Zero stands for no selection, as the presets shown start at 1.
    EXPECT_EQ(w.selected_preset(), 0);
    screenshot(&w, "frmMorePresets");

    QHeaderView* h = w.lstPresets->horizontalHeader();
    // Mouse events of a header go to its viewport, so the click is sent there, five pixels into
    // the section. The list is already sorted by this column, so the click reverses it, while a
    // click on another column starts ascending.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(0) + 5, 5));
    EXPECT_EQ(core::get_setting_text("display", "preset_sort_order"), "SortByIndexDescending");
    EXPECT_EQ(shown_numbers(w).front(), 100);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(1) + 5, 5));
    EXPECT_EQ(core::get_setting_text("display", "preset_sort_order"), "SortByDescriptionAscending");
    // Empty descriptions first (by message, then index), then "Alpha", then the two "same" by message.
    const std::vector<int> shown = shown_numbers(w);
    EXPECT_EQ(std::vector<int>(shown.end() - 3, shown.end()), (std::vector<int>{100, 10, 9}));

    w.reject();
    EXPECT_EQ(captioned, 1);  // the quick buttons are captioned again however the list closes
    EXPECT_TRUE(inserted.empty());
}

TEST_F(PresetWindowsTest, IndexHeaderStaysWholeWhenARowIsSelected)
{
    frmMorePresets w(db(), &compose);
    show_active(&w);
    // A selected row is what makes a header with highlighting on draw its sections in bold, which
    // needs more width than the plain caption.
    w.lstPresets->selectRow(2);
    QApplication::processEvents();
    QHeaderView* h = w.lstPresets->horizontalHeader();
    // A highlighted header section is drawn in bold.
    QFont painted = h->font();
    painted.setBold(h->highlightSections());
    // The room needed is the caption in the font as painted, a margin on both sides and the sort
    // mark.
    const int need = QFontMetrics(painted).horizontalAdvance("Index")
        + 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin) + h->style()->pixelMetric(QStyle::PM_HeaderMarkSize);
    EXPECT_GE(h->sectionSize(kIndexColumn), need);
}

TEST_F(PresetWindowsTest, EnterAppliesTheSelectedPresetAndAStoredOrderReturns)
{
    core::put_setting(QStringLiteral("display"), QStringLiteral("preset_sort_order"),
                      QStringLiteral("SortByMessageAscending"));
    frmMorePresets w(db(), &compose);
    show_active(&w);
    EXPECT_EQ(w.order(), PresetOrder::SortByMessageAscending);
    w.lstPresets->setFocus();
    // Ctrl+End goes to the last cell of the last row, so the preset chosen depends on the sort
    // order.
    QTest::keyClick(w.lstPresets, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(w.lstPresets, Qt::Key_Return);
    EXPECT_EQ(inserted, std::vector<int>{100});  // "z text" sorts last
    EXPECT_FALSE(w.isVisible());

    frmMorePresets none(db(), &compose);
    show_active(&none);
    none.btnAccept->click();  // nothing selected: only closes
    EXPECT_EQ(inserted, std::vector<int>{100});
}

TEST_F(PresetWindowsTest, EditorTurnsQuotesIntoApostrophesAndSavesThePreset)
{
    frmMorePresets w(db(), &compose);
    show_active(&w);
    // The settings were cleared, so the list is in index order and row r shows preset r + 1.
    w.lstPresets->selectRow(9);  // preset 10
    bool seen = false;
    when_open<frmEditMorePresets>(
        [&](frmEditMorePresets* e) {
            EXPECT_EQ(e->txtDescription->text(), "same");
            EXPECT_EQ(e->lstRecipient->currentText(), "(G) Ops");
            EXPECT_EQ(e->lstRecipient->itemText(0), "(none)");
            EXPECT_EQ(e->lstRecipient->findText("Walk-in"), -1);  // ad hoc: not offered
            screenshot(e, "frmEditMorePresets");
            e->txtDescription->setFocus();
            // The typed text has to replace the old description, not add to it.
            e->txtDescription->selectAll();
            QTest::keyClicks(e->txtDescription, QStringLiteral("The \"big\" one"));
            EXPECT_TRUE(e->txtDescription->text().contains(u'"'));  // only on leaving the box
            QTest::keyClick(e->txtDescription, Qt::Key_Tab);
            EXPECT_EQ(e->txtDescription->text(), "The 'big' one");
            e->lstRecipient->setCurrentIndex(0);  // (none)
            // Set by code and not typed, so the limit cannot rest on key presses alone: of 300
            // characters 255 stay.
            e->txtMessage->setPlainText(QString(300, u'm'));
            EXPECT_EQ(e->txtMessage->toPlainText().size(), 255);
            e->btnAccept->click();
        },
        &seen);
    w.btnEdit->click();
    // Without this the test could pass with no editor opened, since the checks inside the callback
    // would never run.
    ASSERT_TRUE(seen);
    // The two bars side by side are the empty recipient that (none) is stored as.
    EXPECT_EQ(stored(10), QStringList{"The 'big' one||" + QString(255, u'm')});
    EXPECT_EQ(core::preset_table()[10][3], "");
    // The list is refreshed after the edit and must keep its selection.
    EXPECT_EQ(w.selected_preset(), 10);
    EXPECT_EQ(w.cell(9, kDescriptionColumn), "The 'big' one");
    EXPECT_EQ(w.cell(9, kRecipientColumn), "");
}

TEST_F(PresetWindowsTest, QuickEditorLimitsAndCleansTheMessage)
{
    // Changed only in memory, and the form shows it, so the form reads the table and not the
    // database. The text is 230 long to go over this editor's limit of 200, which is lower than
    // the 255 of the full editor.
    core::preset_table()[2] = {"2", "Disk", QString(230, u'x'), "gone"};
    preset_form w(db(), 2, &compose);
    show_active(&w);
    EXPECT_EQ(w.windowTitle(), "Disk - Preprogrammed Text");
    EXPECT_EQ(w.preset_text->toPlainText().size(), 200);
    EXPECT_EQ(w.lstRecipient->currentIndex(), -1);  // a recipient no longer offered
    EXPECT_EQ(QApplication::focusWidget(), w.preset_text);  // the message, which a quick button is for
    screenshot(&w, "preset_form");
    w.preset_text->clear();
    QTest::keyClicks(w.preset_text, QStringLiteral("disk   full"));
    QTest::keyClick(w.preset_text, Qt::Key_Return);
    // Inserted without key events, so the clean-up has to cover text that was never typed.
    w.preset_text->insertPlainText(QStringLiteral("on caf\u00e9"));  // pasted
    w.lstRecipient->setCurrentIndex(w.lstRecipient->findText("Alice"));
    w.apply_button->click();
    // Three spaces come out as two, the Return as one space, and the accented letter as a space,
    // which is why the text ends in one. Alice is stored under the short name.
    EXPECT_EQ(stored(2), QStringList{"Disk|alice|disk  full on caf "});
    EXPECT_EQ(captioned, 1);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(PresetWindowsTest, QuickEditorCloseStoresNothing)
{
    // Taken beforehand, so the check holds whether or not preset 3 has a row yet.
    const QStringList before = stored(3);
    preset_form w(db(), 3, &compose);
    show_active(&w);
    QTest::keyClicks(w.preset_text, QStringLiteral("typed"));
    w.close_button->click();
    // Typed text stays in the window until Apply; neither the table in memory nor the database has
    // it.
    EXPECT_EQ(core::preset_table()[3][2], "");
    EXPECT_EQ(stored(3), before);
    // Closing this editor does not caption the quick buttons again, unlike closing the list.
    EXPECT_EQ(captioned, 0);
}

}  // namespace
}  // namespace groups_ui_test
