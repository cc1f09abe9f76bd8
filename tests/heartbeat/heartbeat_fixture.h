#pragma once
// The main window on temporary data folders (user and all-users application data, registry, and a
// program folder), with new databases, the settings loaded, a fake clock with fast waits, scripted
// message boxes and program ends that throw. The process table sees only programs started from the
// temporary program folder, so that engines of other tests running at the same time never count,
// and counts its listings; programs started there are still real processes, ended by the fixture
// as the children of this process that they become.
#include "tests/support/lib/adopted_processes.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/temp_folders.h"

#include "platform/db/database.h"
#include "platform/process/processes.h"
#include "platform/seams/clock.h"
#include "platform/seams/error_trap.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/access_passwords.h"
#include "twp/core/integration.h"
#include "twp/core/preset_store.h"
#include "twp/core/recipient_list.h"
#include "twp/core/settings_store.h"
#include "twp/core/twnet_state.h"
#include "twp/core/window_hook.h"
#include "twp/mainwin/heartbeat_work.h"
#include "twp/mainwin/ui/send_form.h"
#include "twp/schema/create_database.h"
#include "twp/views/monitor_lines.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace heartbeat_test {

// The real starts, counted, and the programs started from one folder ended.
class FolderProcesses : public platform::proc::Processes {
public:
    explicit FolderProcesses(QString folder) : m_folder(QDir(folder).absolutePath() + QLatin1Char('/')) {}

    bool startDetached(const QString& program, const QStringList& arguments, const QString& workingDir,
                       qint64* pid = nullptr) override
    {
        ++starts;
        return m_real.startDetached(program, arguments, workingDir, pid);
    }
    bool isAlive(qint64 pid) override { return m_real.isAlive(pid); }

    // Ends the programs started from the folder: detached, they are this process's adopted
    // children (tests/support/lib/adopted_processes.h).
    void endStarted()
    {
        twtest::endAdopted([this](const twtest::AdoptedProcess& p) { return p.exe.startsWith(m_folder); });
    }

    int starts = 0;

private:
    platform::proc::ProcFsProcesses m_real;
    QString m_folder;
};

class HeartbeatFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setEndProgramThrows(true);
        platform::setClock(&clock);
        platform::setWaiter(&waiter);
        platform::setPrompter(&prompter);
        platform::proc::setProcesses(&processes);
        core::reset_state();
        core::password_state() = {};
        core::preset_table() = {};
        core::settings_store().clear();
        core::picked_list().clear();
        core::unpicked_list().clear();
        views::monitor_lines().clear();

        ASSERT_TRUE(QDir().mkpath(programFolder()));
        core::State& st = core::state();
        st.app_folder = programFolder() + "/";
        // Where the programs find it on these folders: the stand-in engine takes its lock there.
        st.global_db_folder = folders.commonAppData() + "/Corvane/Tidewell Pro/5.0/";
        st.user_db_folder = folders.path("userdb/");
        ASSERT_TRUE(QDir().mkpath(st.global_db_folder));
        ASSERT_TRUE(QDir().mkpath(st.user_db_folder));
        schema::CreateNewGlobalDatabase(st.global_db_folder + "twp.mdb");
        schema::CreateNewUserDatabase(st.user_db_folder + "twp.mdb");
        st.global_db = platform::db::Database::open(st.global_db_folder + "twp.mdb");
        st.user_db = platform::db::Database::open(st.user_db_folder + "twp.mdb");
        core::load_settings({core::global_db(), &core::user_db()});
        core::UpdateIntegrationSettings(0);
    }

    void TearDown() override
    {
        w.reset();
        core::unhook_window();
        processes.endStarted();
        core::picked_list().clear();
        core::unpicked_list().clear();
        core::settings_store().clear();
        core::password_state() = {};
        core::set_password_asker(nullptr);
        core::reset_state();
        views::monitor_lines().clear();
        platform::proc::setProcesses(nullptr);
        platform::setPrompter(nullptr);
        platform::setWaiter(nullptr);
        platform::setClock(nullptr);
        platform::setEndProgramThrows(false);
    }

    QString programFolder() const { return folders.path("prog"); }
    platform::db::Database& db() { return core::global_db(); }

    // The hooks of the real program, with the program's end counted instead of taken.
    mainwin::SendFormHooks programHooks()
    {
        mainwin::SendFormHooks h;
        h.update_integration_running = [](int s) { core::UpdateIntegrationRunning(s); };
        h.stop_request = [] { return core::IntegrationStopRequest(); };
        h.hook_window = [this] {
            core::hook_window([this](quint32 kind, const QString& text) {
                if (w)
                    w->ReceiveWM(kind, text);
            });
        };
        h.unhook_window = [] { core::unhook_window(); };
        h.end_program = [this] { ++ended; };
        return h;
    }

    mainwin::send_form& open(mainwin::SendFormHooks hooks)
    {
        w = std::make_unique<mainwin::send_form>(std::move(hooks));
        core::show_users();
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return *w;
    }
    mainwin::send_form& open() { return open(programHooks()); }

    void addRecipient(const QString& name, const QString& full, const QString& carrier = "PageCo", bool group = false,
                      bool adhoc = false)
    {
        db().execute("INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_group, tw_ad_hoc, "
                     "tw_priority) VALUES (?, ?, '555', ?, ?, ?, 0)",
                     {name, full, carrier, group, adhoc});
    }
    void addGroup(const QString& name, const QString& full, const QStringList& members)
    {
        addRecipient(name, full, "-", true);
        for (const QString& m : members)
            db().execute("INSERT INTO tw_groups (tw_group, tw_recipient) VALUES (?, ?)", {name, m});
    }
    // Recipient and message of every row in one state, in message-id order.
    QStringList rows(const QString& where)
    {
        QStringList out;
        platform::db::Recordset r = db().query("SELECT tw_recipient, tw_message FROM tw_messages WHERE " + where
                                               + " ORDER BY tw_message_id");
        for (; !r.eof(); r.moveNext())
            out << r.text("tw_recipient") + ": " + r.text("tw_message");
        return out;
    }
    QStringList pendingRows() { return rows("tw_scheduled <> 0 AND tw_sent = 0 AND tw_error = 0"); }

    // The stand-in engine as the program folder's twpdial.
    void installEngine()
    {
        const QString target = programFolder() + "/twpdial";
        ASSERT_TRUE(QFile::copy(QStringLiteral(TW_STANDIN_ENGINE), target));
        ASSERT_TRUE(QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // One line per engine start: process id, working folder, arguments.
    std::vector<QStringList> engineStarts() const
    {
        std::vector<QStringList> out;
        QFile f(folders.path("prog/engine-starts.txt"));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    out.push_back(QString::fromUtf8(line).split('\t'));
        return out;
    }
    // Real processes take real time: events keep running while the condition is polled.
    bool waitFor(const std::function<bool()>& done, qint64 ms = 20000) { return realTime.waitUntil(done, ms); }

    twtest::TempFolders folders;
    FolderProcesses processes{folders.path("prog")};
    platform::FakeClock clock{QDateTime(QDate(2024, 3, 5), QTime(10, 15, 42))};
    platform::FastWaiter waiter{clock};
    platform::EventLoopWaiter realTime;
    platform::ScriptedPrompter prompter;
    std::unique_ptr<mainwin::send_form> w;
    int ended = 0;
};

}  // namespace heartbeat_test
