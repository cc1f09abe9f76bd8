/*
 * Drives the main window over a temporary program folder and checks what it shows, what it copies
 * and how it fills the details window. The details window exists from the start but is hidden, so
 * its labels can be read whether or not it is open. Buttons are clicked or their handlers called
 * directly, and a function stands in for the file dialog, so no test waits for a user.
 */
#include "program_folder.h"
#include "stampview/frm_details.h"
#include "stampview/frm_main.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

namespace {

class MainWindow : public ProgramFolder {
protected:
    void SetUp() override
    {
        // The base class prepares the folder and has to run first. The extra file is also written
        // before the window is made, because no test loads the list again.
        ProgramFolder::SetUp();
        put("plain.dll");
        w = std::make_unique<stampview::frmMain>(dir.path());
        w->show();
        // Rows: stampview, twp, twpdial, plain.dll
    }
    void select(std::initializer_list<int> rows)
    {
        auto* sel = w->lstFiles->selectionModel();
        // Starts from no selection, then adds the rows in the order given, so a test can select a
        // lower row before a higher one.
        sel->clear();
        for (int r : rows)
            sel->select(w->lstFiles->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // The index is that of the detail values: 0 is the language, 9 the internal name.
    QString value(int index) { return w->details().lblInfo[index]->text(); }
    std::unique_ptr<stampview::frmMain> w;
};

}  // namespace

TEST_F(MainWindow, OpensWithItsCaptions)
{
    EXPECT_EQ(w->windowTitle(), "File Version Information");
    EXPECT_EQ(w->size(), QSize(410, 424));
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    auto* header = w->lstFiles->model();
    EXPECT_EQ(header->headerData(0, Qt::Horizontal).toString(), "File Name");
    EXPECT_EQ(header->headerData(1, Qt::Horizontal).toString(), "Version");
    EXPECT_EQ(header->headerData(2, Qt::Horizontal).toString(), "Modified");
    EXPECT_EQ(w->btnDetails->text(), "Details");
    EXPECT_EQ(w->btnClipboard->text(), "Clipboard");
    EXPECT_EQ(w->btnClose->text(), "Close");
    EXPECT_EQ(w->cmdSelectFile->text(), "Select File");
    EXPECT_EQ(w->lstFiles->model()->rowCount(), 4);

    // The Select File button and the file name box lie outside the window and lead the tab order.
    EXPECT_GE(w->cmdSelectFile->x(), w->width());
    EXPECT_GE(w->txtFileName->x(), w->width());
    EXPECT_EQ(w->focusWidget(), w->cmdSelectFile);
    EXPECT_EQ(w->cmdSelectFile->nextInFocusChain(), w->txtFileName);

    stampview::frmDetails& d = w->details();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.windowTitle(), "File Details");
    EXPECT_EQ(d.Label1[0]->text(), "Language");
    EXPECT_EQ(d.Label1[8]->text(), "Original File Name");
    EXPECT_EQ(d.Label1[19]->text(), "Special Build");
    for (QLabel* l : d.lblInfo)
        EXPECT_EQ(l->text(), "");
}

TEST_F(MainWindow, DetailsShowsTheFirstSelectedFile)
{
    // With nothing selected the button must not open the details window.
    select({});
    w->btnDetails_Click();
    EXPECT_FALSE(w->details().isVisible());

    // Row 2 is selected before row 1, yet twp from row 1 is shown: the first file is the one
    // highest in the list, not the one chosen first.
    select({2, 1});
    w->btnDetails_Click();
    EXPECT_TRUE(w->details().isVisible());
    EXPECT_EQ(value(9), "twp");
    EXPECT_EQ(value(0), "1033");
    EXPECT_EQ(value(1), "1200");
    EXPECT_EQ(value(10), "Corvane");
    EXPECT_EQ(value(15), "Tidewell Pro main program");

    // A file without version information shows empty values, not those of the file before.
    select({3});
    w->btnDetails_Click();
    EXPECT_TRUE(w->details().isVisible());
    for (QLabel* l : w->details().lblInfo)
        EXPECT_EQ(l->text(), "");
}

TEST_F(MainWindow, DoubleClickShowsDetails)
{
    // visualRect() answers in coordinates of the viewport, so the clicks have to go there and not
    // to the list widget itself.
    const QRect row = w->lstFiles->visualRect(w->lstFiles->model()->index(2, 0));
    QTest::mouseClick(w->lstFiles->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(w->lstFiles->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_TRUE(w->details().isVisible());
    EXPECT_EQ(value(9), "twpdial");
}

TEST_F(MainWindow, ClipboardHoldsTheListAsText)
{
    w->btnClipboard->click();
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_EQ(text, w->list().clipboard_text());
    EXPECT_TRUE(text.startsWith("File Name"));
    // One line for the header and one for each of the four rows; the last line ends with a break
    // too.
    EXPECT_EQ(text.count("\r\n"), 5);
}

TEST_F(MainWindow, SelectFileFillsTheDetailsWithoutShowingThem)
{
    QString title, filter;
    // The picker below holds this by reference, so changing it later changes what the next click
    // gets. An empty optional stands for Cancel.
    std::optional<QString> answer = dir.filePath("twpdial");
    w->setFilePicker([&](QWidget*, const QString& t, const QString& f) {
        title = t;
        filter = f;
        return answer;
    });
    w->cmdSelectFile->click();
    EXPECT_EQ(title, "Select a File");
    // The picker receives the filter in its Windows form, so turning it into Qt's form is left to
    // the picker.
    EXPECT_EQ(filter,
              "Executable files (*.exe;*.dll;*.ocx)|*.exe;*.dll;*.ocx|"
              "Drivers (*.sys;*.drv;*.fnt)|*.sys;*.drv;*.fnt|All files (*.*)|*.*");
    EXPECT_EQ(w->txtFileName->text(), dir.filePath("twpdial"));
    EXPECT_EQ(value(9), "twpdial");
    EXPECT_FALSE(w->details().isVisible());

    // Cancel empties the file name box and changes nothing else.
    answer.reset();
    w->cmdSelectFile->click();
    EXPECT_EQ(w->txtFileName->text(), "");
    // After Cancel the details still hold the file picked before.
    EXPECT_EQ(value(9), "twpdial");
}

TEST_F(MainWindow, CloseEndsBothWindows)
{
    select({0});
    w->btnDetails_Click();
    // Without this, the last check would also pass if the details window had never opened.
    ASSERT_TRUE(w->details().isVisible());
    w->btnClose->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->details().isVisible());
}
