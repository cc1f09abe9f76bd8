/*
 * Gives each window test its own temporary folder with a global and a user database built from
 * nothing, and points the process-wide seams and core state at the fixture's own members. SetUp
 * installs the seams, creates and fills the databases, and only then opens them and loads the
 * settings. Tests then create windows through open(), which share one owner widget and one compose
 * model. TearDown closes the windows before it resets the state and unhooks the seams.
 */
#pragma once
// The fixture queue (tests/views/queue_fixture.sql) as the program's global database, with the
// settings loaded, the start-up mark of its run, and the seams a window test needs.
#include "platform/db/database.h"
#include "platform/seams/clock.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/compose_model.h"
#include "twp/core/recipient_list.h"
#include "twp/core/settings_store.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/window_factories.h"
#include "twp/schema/create_database.h"
#include "twp/views/ui/message_view.h"
#include "tests/support/lib/system_tools.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QFile>
#include <gtest/gtest.h>
#include <functional>
#include <vector>

namespace views_test {

class ViewsDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setEndProgramThrows(true);
        platform::setClock(&clock);
        platform::setWaiter(&waiter);
        platform::setPrompter(&prompter);
        core::reset_state();
        core::settings_store().clear();
        ASSERT_TRUE(dir.isValid());
        schema::CreateNewGlobalDatabase(path());
        schema::CreateNewUserDatabase(dir.path() + "/user.mdb");
        load_fixture();
        // Opened only after the separate sqlite3 process has filled the file; the settings load
        // below takes both databases, so both must be open by then.
        core::state().global_db = platform::db::Database::open(path());
        core::state().user_db = platform::db::Database::open(dir.path() + "/user.mdb");
        core::state().global_db_folder = dir.path() + "/";
        core::state().startup_mark = 1000;
        core::load_settings({core::global_db(), &core::user_db()});
        owner.setObjectName("send_form");
        // The owner widget is the parent and deletes this box, so nothing else may.
        message_box = new QPlainTextEdit(&owner);
        message_box->setObjectName("message");
    }

    void TearDown() override
    {
        // The owner is a member of the fixture, so it is skipped, as are top-level widgets without
        // an object name.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != &owner && w->objectName() != "")
                w->close();
        QApplication::processEvents();
        core::picked_list().clear();
        core::unpicked_list().clear();
        core::settings_store().clear();
        core::reset_state();
        // The seams hold addresses of members that die with this fixture, so they are cleared
        // while those still exist.
        platform::setPrompter(nullptr);
        platform::setWaiter(nullptr);
        platform::setClock(nullptr);
        platform::setEndProgramThrows(false);
    }

    void load_fixture()
    {
        QFile script(QStringLiteral(TW_SOURCE_DIR "/tests/views/queue_fixture.sql"));
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        QProcess sqlite;
        sqlite.start(twtest::systemTool("sqlite3"), {"-bail", path()});
        sqlite.write(script.readAll());
        // Ends sqlite3's input; without it the process would wait for more SQL until the 30-second
        // limit fails the test.
        sqlite.closeWriteChannel();
        ASSERT_TRUE(sqlite.waitForFinished(30000));
        // With -bail, the first failing statement stops the script and gives a nonzero exit code.
        ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
    }

    // Opens a window as the main window's menus do, and waits until its first activation filled it.
    template <class W> W* open()
    {
        const core::WindowParams params;
        W* w = new W(core::WindowContext{params, &owner, &compose});
        // The window deletes itself once closed, so a caller must not delete it or keep using the
        // pointer.
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        QApplication::setActiveWindow(w);
        // ASSERT cannot be used in a function returning a value, so a window that stays inactive
        // fails the test but is still returned.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        QApplication::processEvents();
        return w;
    }

    // Openers of the five message views, for tests that check each of them alike.
    std::vector<std::function<views::message_view*()>> every_message_view()
    {
        // Each call opens a new window; the lambdas capture this fixture and must not outlive it.
        return {[this] { return open<views::sched_form>(); }, [this] { return open<views::pending_form>(); },
                [this] { return open<views::sent_form>(); }, [this] { return open<views::bad_form>(); },
                [this] { return open<views::log_form>(); }};
    }

    QString path() const { return dir.path() + "/twp.mdb"; }
    platform::db::Database& db() { return core::global_db(); }

    // Declared first, so the folder is removed after the other members are destroyed.
    QTemporaryDir dir;
    platform::FakeClock clock{QDateTime(QDate(2024, 1, 12), QTime(9, 30, 0))};
    // Built on the clock above, which must stay declared before it.
    platform::FastWaiter waiter{clock};
    platform::ScriptedPrompter prompter;
    QWidget owner;
    QPlainTextEdit* message_box = nullptr;
    core::RecipientListModel unpicked, picked;
    // Refers to the two lists above, so they must be declared first.
    core::ComposeModel compose{unpicked, picked};
};

}  // namespace views_test
