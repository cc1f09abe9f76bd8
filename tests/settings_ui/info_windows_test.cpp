// About, the failure warning and Application Folders.
#include "settings_ui_fixture.h"

#include "tests/support/lib/program_run.h"
#include "twp/settings/about_version.h"
#include "twp/settings/program_folders.h"
#include "twp/settings/ui/about_form.h"
#include "twp/settings/ui/frm_failure_warning.h"
#include "twp/settings/ui/frm_folders.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

using namespace settings;
using settings_ui_test::SettingsDb;
using settings_ui_test::show_active;

namespace {

TEST(AboutVersion, NumbersWithoutLeadingZeros)
{
    // Each argument packs two 16-bit numbers. 0x00050001 splits into 5 and 1, and the upper half
    // of 0x00020000 is the 2, which makes "5.1.2". The lower half of the second argument is left
    // out, as the 7 in the next line shows.
    EXPECT_EQ(version_text(0x00050001, 0x00020000), "5.1.2");
    EXPECT_EQ(version_text(0x0005000A, 0x00000007), "5.10.0");  // the build number is not shown
    EXPECT_EQ(version_text(0xFFFF0000, 0xFFFF0000), "65535.0.65535");
}

TEST(AboutVersion, TheBuiltProgramCarriesItsVersion)
{
    const QString shown = file_version_text(twtest::ProgramRun::builtProgram("twp"));
    // The pattern wants three numbers, the first without a leading zero, so an empty text or a
    // version starting with 0 fails.
    EXPECT_TRUE(QRegularExpression("^[1-9][0-9]*\\.[0-9]+\\.[0-9]+$").match(shown).hasMatch()) << shown.toStdString();
    // A file that carries no version gives an empty text, not an error.
    EXPECT_EQ(file_version_text(TW_SOURCE_DIR "/README.md"), "");
}

class InfoWindows : public SettingsDb {};

TEST_F(InfoWindows, AboutShowsTheProgramsVersionAndContinueCloses)
{
    about_form w;
    show_active(w);
    settings_ui_test::save_picture(w, "about_form");
    EXPECT_EQ(w.lblVersion->text(), program_version_text());
    EXPECT_EQ(w.Command1->text(), "Continue");
    // The key goes to the window and not to the button, so the test covers closing by keyboard
    // from wherever the window opens.
    QTest::keyClick(&w, Qt::Key_Return);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(InfoWindows, TheWarningTellsOnceWhenItCloses)
{
    // Both ways out are tried, the button and the close box; each has to send `closed` exactly
    // once.
    for (const bool byCloseBox : {false, true}) {
        QWidget owner;
        // The owner would delete its child as well. The explicit delete at the end of the round
        // comes first and takes the window off the owner's list, so it is not deleted twice.
        auto* w = new frmFailureWarning(&owner);
        QSignalSpy closed(w, &frmFailureWarning::closed);
        w->show();
        EXPECT_FALSE(w->isModal());
        EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
        if (!byCloseBox)
            settings_ui_test::save_picture(*w, "frmFailureWarning");
        if (byCloseBox)
            w->close();
        else
            QTest::mouseClick(w->btnOK, Qt::LeftButton);
        EXPECT_EQ(closed.count(), 1) << byCloseBox;
        // Closing a window that is closed already must not send the signal again, or the listener
        // would act twice.
        w->close();
        EXPECT_EQ(closed.count(), 1) << byCloseBox;
        delete w;
    }
}

class FoldersTest : public SettingsDb {
protected:
    void SetUp() override
    {
        // The base comes first, then three different folders go into the state, so a box that
        // shows the wrong one is noticed.
        SettingsDb::SetUp();
        ASSERT_TRUE(program.isValid());
        core::state().app_folder = program.path() + "/";
        core::state().global_db_folder = dir.path() + "/GlobalDB/";
        core::state().user_db_folder = dir.path() + "/";
        // The folder has to exist, or the browse dialog could not start in it.
        QDir().mkpath(core::state().global_db_folder);
    }
    QTemporaryDir program;
};

TEST_F(FoldersTest, ShowsTheThreeFoldersAndBrowsesEachWithoutChangingAnything)
{
    frmFolders w;
    show_active(w);
    settings_ui_test::save_picture(w, "frmFolders");
    EXPECT_EQ(w.txtProgramFolder->text(), core::state().app_folder);
    EXPECT_EQ(w.txtDatabaseFolder->text(), core::state().global_db_folder);
    EXPECT_EQ(w.txtSettingsFolder->text(), core::state().user_db_folder);

    const QString cwd = QDir::currentPath();
    struct Seen {
        QString title, folder;
    };
    std::vector<Seen> seen;
    auto look = [&] {
        // The click below does not return while the dialog is open. The timer is therefore set
        // beforehand and fires inside the dialog's own event loop, where it notes what is shown
        // and cancels; without it the test would hang.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            seen.push_back({d->windowTitle(), QDir(d->directory()).absolutePath()});
            d->reject();  // Cancel: nothing said, nothing changed
        });
    };
    look();
    QTest::mouseClick(w.btnBrowseGlobal, Qt::LeftButton);
    look();
    QTest::mouseClick(w.btnBrowseProgram, Qt::LeftButton);
    // Checked before the entries are read: if a dialog did not appear, `seen` is shorter and the
    // indexes below would be out of range.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].title, "TWP Global Database Folder");
    // The state holds its folders with a slash at the end and absolutePath drops it, so both sides
    // go through QDir.
    EXPECT_EQ(seen[0].folder, QDir(core::state().global_db_folder).absolutePath());
    EXPECT_EQ(seen[1].title, "TWP Program Folder");
    EXPECT_EQ(seen[1].folder, QDir(program.path()).absolutePath());
    EXPECT_TRUE(prompter.shown().empty());
    // Browsing must leave the working folder of the process alone, as relative paths depend on it.
    EXPECT_EQ(QDir::currentPath(), cwd);
}

TEST_F(FoldersTest, FileVersionsStartsTheViewerInTheProgramFolderWhenThereIsOne)
{
    EXPECT_FALSE(start_version_viewer(program.path()));  // none there: nothing happens

    const QString marker = dir.path() + "/started-in";
    QFile viewer(version_viewer_path(program.path()));
    ASSERT_TRUE(viewer.open(QIODevice::WriteOnly));
    // A small shell script plays the viewer and writes down the folder it runs in. It writes to a
    // second name and renames, so the marker appears with its content complete and the waiting
    // loop cannot read half a line.
    viewer.write(QString("#!/bin/sh\npwd > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(marker).toUtf8());
    viewer.close();
    viewer.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString cwd = QDir::currentPath();
    frmFolders w;
    show_active(w);
    QTest::mouseClick(w.btnVersions, Qt::LeftButton);
    // The viewer runs as a process of its own, so the test waits for the marker, at most 500 times
    // 10 ms or about 5 seconds.
    for (int i = 0; i < 500 && !QFile::exists(marker); ++i)
        QTest::qWait(10);
    QFile started(marker);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    // The temporary folder may be reached through a symbolic link and pwd may print either path,
    // so both are resolved before comparing; trimmed removes the line end.
    EXPECT_EQ(QDir(QString::fromUtf8(started.readAll()).trimmed()).canonicalPath(),
              QDir(program.path()).canonicalPath());
    EXPECT_EQ(QDir::currentPath(), cwd);  // this program's own folder stays
}

}  // namespace
