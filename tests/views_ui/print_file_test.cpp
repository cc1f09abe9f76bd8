// A print to a file goes into the file the program opened for it, the user's alone, or is refused,
// named, before a byte is written anywhere: in a folder every user may write (as /tmp), another
// user's link in the chosen name's place must not choose where the user's history goes.
#include "views_fixture.h"

#include "tests/support/lib/small_mount.h"
#include "tests/support/lib/system_tools.h"
#include "twp/views/ui/message_view.h"
#include "twp/views/ui/modem_log_form.h"
#include "twp/views/ui/print_target.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QPushButton>

#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace views_test {
namespace {

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

QString printed_text(const QString& pdf)
{
    QProcess p;
    p.start(twtest::systemTool("pdftotext"), {"-layout", pdf, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The printer the dialog gives for "Print to File (PDF)" with the name typed there.
void print_to_file(const QString& name)
{
    views::set_printer_chooser([name](QWidget*) -> std::unique_ptr<QPagedPaintDevice> {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(name);
        return printer;
    });
}

struct Place {
    const char* name;
    bool anothers_link;  // the chosen name is another user's link in a folder every user may write
    bool dangling;  // leading nowhere
};

TEST_F(ViewsDb, APrintToAFileGoesIntoTheFileOpenedOrIsRefusedNamedFromEveryWindow)
{
    QFile log(dir.path() + "/twp.log");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("1/12/2024 9:00:00 AM  Engine started\r\n");
    log.close();
    struct Window {
        const char* name;
        std::function<void()> print;
        const char* printed;  // a text of the printed file
    };
    const std::vector<Window> windows{
        {"Message History", [this] { open<views::log_form>()->btnPrint->click(); }, "Pager Desk:5551234"},
        {"Activity Log", [this] { open<views::modem_log_form>()->Command1->click(); }, "Engine started"},
    };
    const std::vector<Place> places{
        {"the user's own folder", false, false},
        {"another user's link in a folder every user may write", true, false},
        {"another user's dangling link there", true, true},
    };
    const uid_t other = ::geteuid() == 1002 ? 1001 : 1002;
    for (const Place& place : places) {
        if (place.anothers_link && ::geteuid() != 0) {
            std::cout << "[ SKIPPED  ] " << place.name << ": making a link of another user needs root\n";
            continue;
        }
        for (const Window& window : windows) {
            SCOPED_TRACE(std::string(window.name) + ", " + place.name);
            QTemporaryDir root;
            ASSERT_TRUE(root.isValid());
            const QString folder = root.filePath("tmp"), theirs = root.filePath("theirs.pdf");
            ASSERT_TRUE(QDir().mkdir(folder));
            const QString chosen = folder + "/history.pdf";
            if (place.anothers_link) {
                ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
                ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
                if (!place.dangling) {
                    QFile f(theirs);
                    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                    f.write("the user's own file");
                }
                ASSERT_TRUE(QFile::link(theirs, chosen));
                ASSERT_EQ(::lchown(QFile::encodeName(chosen).constData(), other, gid_t(-1)), 0);
            }
            prompter.clear();
            print_to_file(chosen);
            window.print();
            views::set_printer_chooser(nullptr);

            const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                            | QDir::NoDotAndDotDot);
            EXPECT_EQ(left, QStringList{"history.pdf"});
            if (!place.anothers_link) {
                EXPECT_EQ(prompter.texts(), QStringList());
                EXPECT_TRUE(printed_text(chosen).contains(window.printed)) << printed_text(chosen).toStdString();
                EXPECT_EQ(modeOf(chosen), 0600u);
                continue;
            }
            EXPECT_EQ(prompter.texts(),
                      QStringList{"The document could not be printed: " + chosen + " could not be written: " + chosen
                                  + " is a symbolic link that another user made in " + folder
                                  + ", a folder every user may write; it is not followed. Remove the link or "
                                    "choose another name."});
            EXPECT_TRUE(QFileInfo(chosen).isSymLink());
            EXPECT_EQ(QFileInfo::exists(theirs), !place.dangling);
            if (!place.dangling) {
                EXPECT_EQ(contents(theirs), "the user's own file");
            }
        }
    }
}

// A stick with room for only part of the PDF takes that part and refuses the rest: the user is told
// the disk is full, as the system says it, and nothing is left on the stick.
TEST_F(ViewsDb, APrintOntoANearlyFullStickSaysTheStickIsFull)
{
    twtest::SmallMount stick;
    TWTEST_NEED_SMALL_MOUNT(stick);
    ASSERT_TRUE(stick.fill(4096));
    const QString chosen = stick.path() + "/history.pdf";
    print_to_file(chosen);
    prompter.clear();
    open<views::log_form>()->btnPrint->click();
    views::set_printer_chooser(nullptr);
    EXPECT_EQ(
        prompter.texts(),
        QStringList{"The document could not be printed: " + chosen + " could not be written: No space left on device"});
    EXPECT_EQ(QDir(stick.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList());
}

}  // namespace
}  // namespace views_test
