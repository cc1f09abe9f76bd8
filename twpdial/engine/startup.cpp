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
std::unique_ptr<twproc::EngineLock>& instanceLock()
{
    static std::unique_ptr<twproc::EngineLock> lock;
    return lock;
}

// A value of the program's key under HKEY_LOCAL_MACHINE.
twreg::Value readMachine(const QString& name)
{
    return twreg::registry().readValue(twreg::Root::LocalMachine, kRegistryKey, name);
}

// A registry value read as a truth value: a number is true when not 0, a text when it is "True"
// or a non-zero number; nullopt (keep what was) for a text that is neither, or no value.
std::optional<bool> asBool(const twreg::Value& v)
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
    if (TWNet::read_number_strict(text, &d))
        return d != 0;
    return std::nullopt;
}

void logStart(const QString& line)
{
    mdlRHSched::logit(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"), line);
}

// Runs one step; a failure of any kind is passed over (the unload's rule).
template <class F>
void passOver(F&& step)
{
    try {
        step();
    } catch (const tw::ProgramExit&) {
        throw;
    } catch (...) {
    }
}

}  // namespace

namespace twpdial {

int run_engine(const QStringList& arguments)
{
    mdlRHSched::install_error_policy();
    tw::install_registry_port_paths();
    // A one-shot record waits this long at most; the engine's own records never wait.
    static twipc::SocketMainWindowClient client(2000);
    twipc::setClient(&client);
    static MainWindowMonitor monitor;
    engineLog().setMonitor(&monitor);

    switch (mdlRHSched::main(arguments)) {
    case StartOutcome::Running: break;
    case StartOutcome::AnotherInstance: return 0;
    case StartOutcome::DatabaseMissing:
    case StartOutcome::VersionConflict:
    case StartOutcome::LockUnusable: return 1;
    }
    frmRHSched::run_poll_loop();
    flush_status_lines();
    return 0;
}

}  // namespace twpdial

namespace mdlRHSched {

twpdial::StartOutcome main(const QStringList& arguments)
{
    using twpdial::StartOutcome;
    const QString procedure = QStringLiteral("Procedure: main");
    State& s = state();

    get_reg_values();

    trapped(procedure, [&] {
        QString folder = twfolders::programDir();
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        s.app_folder = folder;
        if (!QDir::setCurrent(folder))
            throw tw::fileError(ENOENT, folder);
    });

    trapped(procedure, [&] {
        const bool local = tw::has_localdb_switch(arguments) || s.local_db_registry;
        const tw::DataFolders f = tw::make_data_folders(s.app_folder, local);
        s.user_db_folder = f.user_db_folder;
        s.global_db_folder = f.global_db_folder;
        twpdial::engineLog().setFolder(s.global_db_folder);
    });

    // Another engine on this global database, whichever user started it: end without a word. A
    // lock that cannot be taken cannot tell, and running on could deliver every message twice.
    auto& lock = instanceLock();
    if (!lock || lock->path() != twproc::engineLockPath(s.global_db_folder))
        lock = std::make_unique<twproc::EngineLock>(s.global_db_folder);
    switch (lock->acquire()) {
    case twproc::LockResult::Acquired: break;
    case twproc::LockResult::Busy: return StartOutcome::AnotherInstance;
    case twproc::LockResult::Failed:
        logStart(QStringLiteral("Delivery Engine stopped. ") + lock->problem());
        tw::msgbox(lock->problem(), tw::Buttons::Ok, QStringLiteral("Delivery Engine"), tw::Icon::Critical);
        return StartOutcome::LockUnusable;
    }

    if (!trapped(procedure, [&] { return TWNet::isfile(s.global_db_folder + kDatabaseFile); })) {
        logStart(QStringLiteral("Delivery Engine stopped. Database not found"));
        tw::msgbox(QStringLiteral("Database not found... Please run the TWP.exe file first"), tw::Buttons::Ok,
                   QStringLiteral("Database Error"), tw::Icon::Critical);
        return StartOutcome::DatabaseMissing;
    }

    open_database();
    tw::do_events();
    load_settings();

    if (get_setting_long(QStringLiteral("database"), QStringLiteral("version")) != twpdial::kDatabaseVersion) {
        logStart(QStringLiteral("Delivery Engine stopped. Database version conflict"));
        tw::msgbox(QStringLiteral("The database version doesn't match this dialer's version."), tw::Buttons::Ok,
                   QStringLiteral("Version Conflict"), tw::Icon::Critical);
        close_database();
        return StartOutcome::VersionConflict;
    }

    twpdial::engineLog().setLevel(get_setting_long(QStringLiteral("logging"), QStringLiteral("level")));
    s.tap_digits = QStringLiteral("0123456789:;<=>?");

    load_version_info(QString::fromLatin1(twpdial::kMainProgramFile), true);
    const QString mainVersion = s.version_info.FileVersion();
    load_version_info(QString::fromLatin1(twpdial::kEngineProgramFile), true);
    const QString engineVersion = s.version_info.FileVersion();

    logStart(QStringLiteral("Delivery Engine Started") + QStringLiteral(" (twp.exe=") + mainVersion
             + QStringLiteral(" twpdial.exe=") + engineVersion + QStringLiteral(")"));
    logStart(QStringLiteral("Program directory: ") + s.app_folder);
    logStart(QStringLiteral("Global Database directory: ") + s.global_db_folder);
    logStart(QStringLiteral("User Database directory: ") + s.user_db_folder);

    frmRHSched::Form_Load();
    frmRHSched::repeat_timer().enabled = true;
    return StartOutcome::Running;
}

void get_reg_values()
{
    State& s = state();
    trapped(QStringLiteral("Procedure: get_reg_values"), [&] {
        const twreg::Value password = readMachine(QStringLiteral("DB_Password"));
        s.db_password = password.isText()    ? password.text
                        : password.isDword() ? QString::number(password.asInt())
                                             : QString();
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
        if (s.global_db)
            return;
        s.global_db = twdb::Database::open(s.global_db_folder + kDatabaseFile, s.db_password);
        TWNet::add_queue_indexes(*s.global_db);
        tw::do_events();
    });
}

void open_user_database()
{
    State& s = state();
    trapped(QStringLiteral("Procedure: open_user_database"), [&] {
        if (s.user_db)
            return;
        s.user_db = twdb::Database::open(s.user_db_folder + kDatabaseFile, s.db_password);
        tw::do_events();
    });
}

void close_database()
{
    passOver([] { state().global_db.reset(); });
}

void close_user_database()
{
    passOver([] { state().user_db.reset(); });
}

void load_version_info(const QString& name, bool is_file)
{
    VersionInfo& vi = state().version_info;
    vi = VersionInfo(VersionInfo::OnFailure::Continue);
    passOver([&] {
        if (is_file)
            vi.setFileName(name);
        else
            vi.setModuleName(name);
    });
}

void release_instance_lock() { instanceLock().reset(); }

bool keep_instance_lock()
{
    twproc::EngineLock* lock = instanceLock().get();
    if (!lock || !lock->held() || lock->stillNamed())
        return true;
    // Deleted or replaced (a clean-up of the folder): the next main program's look finds the
    // lock free and starts another engine, and two would deliver every message.
    const QString path = lock->path();
    switch (lock->retake()) {
    case twproc::LockResult::Acquired:
        logStart(QStringLiteral("The lock file ") + path
                 + QStringLiteral(" was deleted or replaced while the Delivery Engine ran; the engine holds the new one."));
        return true;
    case twproc::LockResult::Busy:
        logStart(QStringLiteral("Delivery Engine stopped. The lock file ") + path
                 + QStringLiteral(" was deleted or replaced while it ran, and another Delivery Engine holds the new one."));
        return false;
    case twproc::LockResult::Failed:
        logStart(QStringLiteral("Delivery Engine stopped. ") + lock->problem());
        return false;
    }
    return false;
}

}  // namespace mdlRHSched

namespace frmRHSched {

void Form_Load()
{
    QString idle;
    SendToClient(idle, twipc::COPYDATA_STATUS);
}

void Form_Unload()
{
    passOver([] { repeat_timer().enabled = false; });
    mdlRHSched::close_database();
    passOver([] {
        LogIt(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"),
              QStringLiteral("Delivery Engine Stopped"));
    });
    passOver([] {
        QString idle;
        SendToClient(idle, twipc::COPYDATA_STATUS);
    });
}

}  // namespace frmRHSched
