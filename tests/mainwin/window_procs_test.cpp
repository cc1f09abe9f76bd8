// The window procedures: disable and enable with the states put back, input blocking, centring,
// loaded and visible windows, printing and the trailing separator.
#include "platform/seams/wait.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "twp/core/ui/window_procs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace core;

namespace {

struct Form {
    QWidget w;
    QPushButton* ok = new QPushButton("OK", &w);
    QPushButton* off = new QPushButton("Off", &w);
    QLineEdit* edit = new QLineEdit(&w);
    QAction* act = new QAction("Act", &w);
    QAction* dim = new QAction("Dim", &w);
    QTimer* running = new QTimer(&w);
    QTimer* stopped = new QTimer(&w);
    Form()
    {
        w.setObjectName("frmFind");
        off->setEnabled(false);
        dim->setEnabled(false);
        running->start(60000);
    }
};

TEST(DisableEnableForm, PutsEveryControlBackAsItWas)
{
    Form f;
    disable_form(&f.w);
    EXPECT_TRUE(form_disabled(&f.w));
    EXPECT_EQ(f.w.cursor().shape(), Qt::WaitCursor);
    for (QWidget* c : {static_cast<QWidget*>(f.ok), static_cast<QWidget*>(f.off), static_cast<QWidget*>(f.edit)})
        EXPECT_FALSE(c->isEnabled());
    EXPECT_FALSE(f.act->isEnabled());
    EXPECT_FALSE(f.running->isActive());

    disable_form(&f.w);  // a second disable keeps the first record
    enable_form(&f.w);
    EXPECT_FALSE(form_disabled(&f.w));
    EXPECT_TRUE(f.ok->isEnabled());
    EXPECT_TRUE(f.edit->isEnabled());
    EXPECT_FALSE(f.off->isEnabled());
    EXPECT_TRUE(f.act->isEnabled());
    EXPECT_FALSE(f.dim->isEnabled());
    EXPECT_TRUE(f.running->isActive());
    EXPECT_FALSE(f.stopped->isActive());
    EXPECT_EQ(f.w.cursor().shape(), Qt::ArrowCursor);

    enable_form(&f.w);  // without a disable: nothing changes
    EXPECT_FALSE(f.off->isEnabled());
}

TEST(BlockWindowInput, DropsClicksAndKeysButLeavesTheLook)
{
    QWidget w;
    auto* button = new QPushButton("B", &w);
    auto* edit = new QLineEdit(&w);
    new QVBoxLayout(&w);
    w.layout()->addWidget(button);
    w.layout()->addWidget(edit);
    w.show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

    block_window_input(&w, true);
    EXPECT_TRUE(window_input_blocked(&w));
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClicks(edit, "abc");
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(edit->text(), "");
    EXPECT_TRUE(button->isEnabled());

    // A window it owns stays usable.
    QDialog owned(&w);
    auto* inner = new QPushButton("I", &owned);
    int innerClicks = 0;
    QObject::connect(inner, &QPushButton::clicked, [&] { ++innerClicks; });
    owned.show();
    QTest::mouseClick(inner, Qt::LeftButton);
    EXPECT_EQ(innerClicks, 1);

    block_window_input(&w, false);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST(Centring, OverAWindowNeverNegative)
{
    QWidget over;
    over.setGeometry(100, 100, 400, 301);
    QWidget big;
    big.resize(900, 700);
    center_on_form(&big, &over);
    EXPECT_EQ(big.frameGeometry().topLeft(), QPoint(0, 0));

    QWidget small;
    small.resize(101, 51);
    center_on_form(&small, &over);
    // middle (300, 250); halves of odd sizes drop the remainder.
    EXPECT_EQ(small.frameGeometry().topLeft(), QPoint(300 - 50, 100 + 150 - 25));
}

TEST(Centring, OnTheUpperPartOfTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget w;
    w.resize(200, 100);
    center_on_screen(&w);
    EXPECT_EQ(w.frameGeometry().left(), screen.left() + screen.width() / 2 - 100);
    EXPECT_EQ(w.frameGeometry().top(), screen.top() + int(std::nearbyint(0.95 * screen.height())) / 2 - 50);

    w.resize(200, screen.height());  // taller than 95 %: a negative top, not clamped
    center_on_screen(&w);
    EXPECT_LT(w.frameGeometry().top(), screen.top());
}

TEST(LoadedWindows, ByNameInAnyCase)
{
    EXPECT_FALSE(form_loaded("frmFind"));
    {
        Form f;
        EXPECT_TRUE(form_loaded("FRMFIND"));
        EXPECT_FALSE(form_visible("frmfind"));
        f.w.show();
        EXPECT_TRUE(form_visible("frmFind"));
    }
    EXPECT_FALSE(form_loaded("frmFind"));
}

int pdf_pages(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page>>")
               + pdf.count("/Type /Page "));
}

TEST(PrintRichText, OnePageForLittleTextMoreForMuch)
{
    QTemporaryDir dir;
    struct Case {
        int lines;
        bool many;
    };
    for (const Case c : {Case{0, false}, Case{3, false}, Case{400, true}}) {
        const QString path = dir.filePath(QString("p%1.pdf").arg(c.lines));
        QPdfWriter pdf(path);
        QTextDocument doc;
        QStringList lines;
        for (int i = 0; i < c.lines; ++i)
            lines << QString("Line %1 of the history").arg(i);
        doc.setPlainText(lines.join('\n'));
        print_rich_text(doc, pdf, 720, 720, 720, 720);
        const int pages = pdf_pages(path);
        if (c.many)
            EXPECT_GT(pages, 1) << c.lines;
        else
            EXPECT_EQ(pages, 1) << c.lines;
    }
}

// A printer that prints to a file writes the user's own file, also over one anyone could read.
TEST(PrintRichText, APrintedFileIsTheUsersAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("printed.pdf");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    ASSERT_TRUE(QFile::setPermissions(
        path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const mode_t before = ::umask(022);
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        QTextDocument doc;
        doc.setPlainText("Carrier passwords");
        print_rich_text(doc, printer, 720, 720, 720, 720);
    }
    ::umask(before);
    EXPECT_EQ(pdf_pages(path), 1);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(BrowseForFolder, ChosenFolderWithoutSeparatorOrEmptyWhenCancelled)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("exports");
    auto answer = [](bool choose) {
        QTimer::singleShot(0, [choose] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            if (choose)
                static_cast<QDialog*>(d)->accept();
            else
                d->reject();
        });
    };
    answer(true);
    EXPECT_EQ(browse_for_folder(dir.path() + "/exports/", "Choose the folder"), dir.path() + "/exports");
    answer(false);
    EXPECT_EQ(browse_for_folder(dir.path(), "Choose the folder"), "");
}

TEST(TrailingSeparator, Off)
{
    EXPECT_EQ(strip_backslash("/data/tw//"), "/data/tw/");
    EXPECT_EQ(strip_backslash(""), "");
    EXPECT_EQ(strip_backslash("/data"), "/data");
}

}  // namespace
