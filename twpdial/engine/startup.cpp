/*
 * Brings the engine up and takes it down. run_engine sets up the error policy and the link to the
 * main window, calls main and, if that reports Running, stays in the poll loop. The steps in main
 * build on each other: the registry gives the password and the local flag, the folders locate lock
 * and database, and the settings come from the open database. They share their results through
 * state(). Form_Unload is the way down, called by a tick that finds it must stop.
 */
#include "twpdial/engine/startup.h"

#include "common/data_folders.h"
#include "common/file_procs.h"
#include "common/port_paths.h"
#include "common/queue_indexes.h"
#include "common/setting_values.h"
#include "platform/folders/folders.h"
#include "platform/ipc/main_window_client.h"
#include "platform/ipc/record.h"
#include "platform/process/engine_lock.h"
#include "platform/registry/registry.h"
#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/engine_settings.h"
#include "twpdial/engine/engine_state.h"
#include "twpdial/engine/error_policy.h"
#include "twpdial/engine/poll_timer.h"
#include "twpdial/engine/status_lines.h"

#include <QDir>
#include <memory>
#include <optional>

namespace {

const QString kRegistryKey = QStringLiteral("SOFTWARE\\Corvane\\TidewellPro");
const QString kDatabaseFile = QStringLiteral("twp.mdb");

// The lock of the global database in use, held for the engine's life; the kernel drops it when the
// process ends in any way.
std::unique_ptr<platform::proc::EngineLock>& instanceLock()
{
    static std::unique_ptr<platform::proc::EngineLock> lock;
    return lock;
}

// A value of the program's key under HKEY_LOCAL_MACHINE.
platform::reg::Value readMachine(const QString& name)
{
    return platform::reg::registry().readValue(platform::reg::Root::LocalMachine, kRegistryKey, name);
}

// A registry value read as a truth value: a number is true when not 0, a text when it is "True"
// or a non-zero number; nullopt (keep what was) for a text that is neither, or no value.
std::optional<bool> asBool(const platform::reg::Value& v)
{
    if (v.isDword())
        return v.asInt() != 0;
    if (!v.isText())
        return std::nullopt;
    const QString text = v.text.trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    double d = 0;
    if (common::read_number_strict(text, &d))
        return d != 0;
    return std::nullopt;
}

void logStart(const QString& line)
{
    twpdial::mdlRHSched::logit(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                               line);
}

// Runs one step; a failure of any kind is passed over (the unload's rule).
template <class F> void passOver(F&& step)
{
    try {
        step();
    } catch (const platform::ProgramExit&) {
        // Has to pass through: the catch-all below would swallow it and the program would run on.
        throw;
    } catch (...) {
    }
}

}  // namespace

namespace twpdial {

int run_engine(const QStringList& arguments)
{
    twpdial::mdlRHSched::install_error_policy();
    common::install_registry_port_paths();
    // A one-shot record waits this long at most; the engine's own records never wait.
    static platform::ipc::SocketMainWindowClient client(2000);
    // Only the address is handed over, so client, like monitor below, is static and stays valid
    // after this function returns.
    platform::ipc::setClient(&client);
    static MainWindowMonitor monitor;
    engineLog().setMonitor(&monitor);

    switch (twpdial::mdlRHSched::main(arguments)) {
    case StartOutcome::Running: break;
    // An engine already at work on the database is a normal end, hence 0. The outcomes that return
    // 1 have each shown a message box.
    case StartOutcome::AnotherInstance: return 0;
    case StartOutcome::DatabaseMissing:
    case StartOutcome::VersionConflict:
    case StartOutcome::LockUnusable: return 1;
    }
    twpdial::frmRHSched::run_poll_loop();
    // The unload sends a last status text, which may still be waiting when the loop ends.
    flush_status_lines();
    return 0;
}

}  // namespace twpdial

namespace twpdial::mdlRHSched {

twpdial::StartOutcome main(const QStringList& arguments)
{
    using twpdial::StartOutcome;
    const QString procedure = QStringLiteral("Procedure: main");
    State& s = state();

    // Comes first because the folder choice below uses the LocalDB flag and open_database uses the
    // password.
    get_reg_values();

    trapped(procedure, [&] {
        QString folder = platform::folders::programDir();
        // The folder is kept with its closing slash, so "/opt/twp" is stored as "/opt/twp/".
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        s.app_folder = folder;
        // setCurrent tells only that it failed, so the error raised is ENOENT whatever the cause
        // was.
        if (!QDir::setCurrent(folder))
            throw platform::fileError(ENOENT, folder);
    });

    trapped(procedure, [&] {
        // Either source is enough: the command line can ask for the local database but cannot
        // cancel the registry's choice.
        const bool local = common::has_localdb_switch(arguments) || s.local_db_registry;
        const common::DataFolders f = common::make_data_folders(s.app_folder, local);
        s.user_db_folder = f.user_db_folder;
        s.global_db_folder = f.global_db_folder;
        // Set before the lock and database checks, so that the lines they log on stopping go to
        // this folder.
        twpdial::engineLog().setFolder(s.global_db_folder);
    });

    // Another engine on this global database, whichever user started it: end without a word. A
    // lock that cannot be taken cannot tell, and running on could deliver every message twice.
    auto& lock = instanceLock();
    // A repeated call on the same folder keeps its lock object. For another folder the assignment
    // destroys the old object once the new one is built.
    if (!lock || lock->path() != platform::proc::engineLockPath(s.global_db_folder))
        lock = std::make_unique<platform::proc::EngineLock>(s.global_db_folder);
    switch (lock->acquire()) {
    case platform::proc::LockResult::Acquired: break;
    case platform::proc::LockResult::Busy: return StartOutcome::AnotherInstance;
    case platform::proc::LockResult::Failed:
        logStart(QStringLiteral("Delivery Engine stopped. ") + lock->problem());
        platform::msgbox(lock->problem(), platform::Buttons::Ok, QStringLiteral("Delivery Engine"),
                         platform::Icon::Critical);
        return StartOutcome::LockUnusable;
    }

    // Looked for ahead of open_database, so that a missing file gives the user this advice instead
    // of a database error.
    if (!trapped(procedure, [&] { return common::isfile(s.global_db_folder + kDatabaseFile); })) {
        logStart(QStringLiteral("Delivery Engine stopped. Database not found"));
        platform::msgbox(QStringLiteral("Database not found... Please run the TWP.exe file first"),
                         platform::Buttons::Ok, QStringLiteral("Database Error"), platform::Icon::Critical);
        return StartOutcome::DatabaseMissing;
    }

    open_database();
    platform::do_events();
    load_settings();

    // The version is itself a setting, so it can be compared only after load_settings. An older
    // and a newer database are both refused, and the database is closed again before the return.
    if (get_setting_long(QStringLiteral("database"), QStringLiteral("version")) != twpdial::kDatabaseVersion) {
        logStart(QStringLiteral("Delivery Engine stopped. Database version conflict"));
        platform::msgbox(QStringLiteral("The database version doesn't match this dialer's version."),
                         platform::Buttons::Ok, QStringLiteral("Version Conflict"), platform::Icon::Critical);
        close_database();
        return StartOutcome::VersionConflict;
    }

    // The configured level is known only now; the lines logged before this point were written
    // under the log's starting level.
    twpdial::engineLog().setLevel(get_setting_long(QStringLiteral("logging"), QStringLiteral("level")));
    // Sixteen characters in ASCII order, so position n holds the character '0' + n: 10 gives ":"
    // and 15 gives "?".
    s.tap_digits = QStringLiteral("0123456789:;<=>?");

    // version_info is one shared slot that the second load overwrites, so each version text is
    // copied out before the next call.
    load_version_info(QString::fromLatin1(twpdial::kMainProgramFile), true);
    const QString mainVersion = s.version_info.FileVersion();
    load_version_info(QString::fromLatin1(twpdial::kEngineProgramFile), true);
    const QString engineVersion = s.version_info.FileVersion();

    logStart(QStringLiteral("Delivery Engine Started") + QStringLiteral(" (twp.exe=") + mainVersion
             + QStringLiteral(" twpdial.exe=") + engineVersion + QStringLiteral(")"));
    logStart(QStringLiteral("Program directory: ") + s.app_folder);
    logStart(QStringLiteral("Global Database directory: ") + s.global_db_folder);
    logStart(QStringLiteral("User Database directory: ") + s.user_db_folder);

    twpdial::frmRHSched::Form_Load();
    // Switched on last. The early returns above leave it off, and run_poll_loop would end at once
    // without it.
    twpdial::frmRHSched::repeat_timer().enabled = true;
    return StartOutcome::Running;
}

void get_reg_values()
{
    State& s = state();
    trapped(QStringLiteral("Procedure: get_reg_values"), [&] {
        const platform::reg::Value password = readMachine(QStringLiteral("DB_Password"));
        // A password stored as a number is turned into its decimal text; a value of another type,
        // or none, gives an empty password.
        s.db_password = password.isText() ? password.text
            : password.isDword()          ? QString::number(password.asInt())
                                          : QString();
        // A value that is neither true nor false leaves the flag as it was.
        if (const auto local = asBool(readMachine(QStringLiteral("LocalDB"))))
            s.local_db_registry = *local;
        // Blanks only, as typed into the registry by hand.
        while (s.db_password.startsWith(QLatin1Char(' ')))
            s.db_password.remove(0, 1);
        while (s.db_password.endsWith(QLatin1Char(' ')))
            s.db_password.chop(1);
    });
}

void open_database()
{
    State& s = state();
    trapped(QStringLiteral("Procedure: open_database"), [&] {
        // An open database is kept, so a repeated call does nothing.
        if (s.global_db)
            return;
        s.global_db = platform::db::Database::open(s.global_db_folder + kDatabaseFile, s.db_password);
        // The handle is already stored at this point, so a failure while adding the indexes still
        // leaves the database open for use.
        common::add_queue_indexes(*s.global_db);
        platform::do_events();
    });
}

void open_user_database()
{
    State& s = state();
    trapped(QStringLiteral("Procedure: open_user_database"), [&] {
        if (s.user_db)
            return;
        // Same password as the global database, but no queue indexes are added to this one.
        s.user_db = platform::db::Database::open(s.user_db_folder + kDatabaseFile, s.db_password);
        platform::do_events();
    });
}

void close_database()
{
    // Resetting an empty handle does nothing, so the unload can call this whether or not a
    // database was opened.
    passOver([] { state().global_db.reset(); });
}

void close_user_database()
{
    passOver([] { state().user_db.reset(); });
}

void load_version_info(const QString& name, bool is_file)
{
    common::VersionInfo& vi = state().version_info;
    // Starts from a fresh object, so a load that fails cannot leave the previous file's version
    // behind to be logged under the wrong name.
    vi = common::VersionInfo(common::VersionInfo::OnFailure::Continue);
    passOver([&] {
        if (is_file)
            vi.setFileName(name);
        else
            vi.setModuleName(name);
    });
}

// After this keep_instance_lock finds no lock object and returns true.
void release_instance_lock() { instanceLock().reset(); }

bool keep_instance_lock()
{
    platform::proc::EngineLock* lock = instanceLock().get();
    // True means there is no reason to stop, not that the lock is held: it is also the answer when
    // there is no lock object or it holds nothing.
    if (!lock || !lock->held() || lock->stillNamed())
        return true;
    // Deleted or replaced (a clean-up of the folder): the next main program's look finds the
    // lock free and starts another engine, and two would deliver every message.
    const QString path = lock->path();
    // Tries to lock the file now at that path. Only Acquired lets the tick go on to deliver; on
    // false repeat_timer_Timer unloads the engine before Send.
    switch (lock->retake()) {
    case platform::proc::LockResult::Acquired:
        logStart(
            QStringLiteral("The lock file ") + path
            + QStringLiteral(" was deleted or replaced while the Delivery Engine ran; the engine holds the new one."));
        return true;
    case platform::proc::LockResult::Busy:
        logStart(
            QStringLiteral("Delivery Engine stopped. The lock file ") + path
            + QStringLiteral(" was deleted or replaced while it ran, and another Delivery Engine holds the new one."));
        return false;
    case platform::proc::LockResult::Failed:
        logStart(QStringLiteral("Delivery Engine stopped. ") + lock->problem());
        return false;
    }
    // Reached only by a result outside the three cases, which is treated as a lost lock.
    return false;
}

}  // namespace twpdial::mdlRHSched

namespace twpdial::frmRHSched {

void Form_Load()
{
    QString idle;
    SendToClient(idle, platform::ipc::COPYDATA_STATUS);
}

void Form_Unload()
{
    // The timer goes off first so that the poll loop cannot start another tick. Each step has its
    // own guard, so one that fails does not keep the later ones from running.
    passOver([] { repeat_timer().enabled = false; });
    twpdial::mdlRHSched::close_database();
    passOver([] {
        // Written to disk only, unlike the start lines, since a missing main window is one of the
        // reasons for coming here.
        LogIt(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"),
              QStringLiteral("Delivery Engine Stopped"));
    });
    passOver([] {
        QString idle;
        SendToClient(idle, platform::ipc::COPYDATA_STATUS);
    });
}

}  // namespace twpdial::frmRHSched
