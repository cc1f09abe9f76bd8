#pragma once
// Start-up of the delivery engine, from the command line to the running poll timer.
//
// The engine has no window and needs no display: its two start-up failures (no database, a
// database of another version) are written to the log and, as message boxes, through the prompt
// seam, which in the engine writes them to standard error and never waits for anyone.
#include <QString>
#include <QStringList>

namespace twpdial {

enum class StartOutcome {
    Running,  // the poll timer is enabled
    AnotherInstance,  // another engine runs on this global database: ended silently
    LockUnusable,  // the database's engine lock cannot be made or opened: logged and told, ended
    DatabaseMissing,  // no global database: logged and told, ended
    VersionConflict,  // the database is not of layout 502: logged and told, ended
};

// The whole program: installs the engine's error routine, its main-window channel and monitor,
// starts up and, when that succeeds, runs the poll loop until the main window is gone. Returns
// the exit code.
int run_engine(const QStringList& arguments);

// The file names of the two programs whose versions the start line shows, in the program folder.
inline constexpr char kMainProgramFile[] = "twp";
inline constexpr char kEngineProgramFile[] = "twpdial";

// The database layout this engine works with.
inline constexpr long kDatabaseVersion = 502;

}  // namespace twpdial

namespace twpdial::mdlRHSched {

// Start-up, in order: registry values, program folder (made the current folder), data folders,
// single instance, database present, open and settings, version check, log level, start lines,
// timer enabled (which loads the engine). arguments excludes the program's name.
twpdial::StartOutcome main(const QStringList& arguments);

// DB_Password (trimmed) and LocalDB of SOFTWARE\Corvane\TidewellPro under HKEY_LOCAL_MACHINE. A
// value that cannot be converted keeps the variable as it was.
void get_reg_values();

// Open the global or the user "twp.mdb" unless it is open already; errors go to the module's
// error routine and the open is tried again. Neither creates a missing database.
void open_database();
void open_user_database();
// Close them; failing steps are passed over.
void close_database();
void close_user_database();

// Reads the version block of a file (is_file) or of a loaded module into state().version_info;
// a block that cannot be read leaves its texts empty.
void load_version_info(const QString& name, bool is_file);

// Tests: gives up the global database's engine lock taken by main().
void release_instance_lock();

// At each poll: whether the engine still holds the lock the lock file's path names. When the file
// was deleted or replaced, the lock is taken on the file there now (made anew when missing); false
// (the engine must end) when another engine holds that one or it cannot be used. Said in the log.
bool keep_instance_lock();

}  // namespace twpdial::mdlRHSched

namespace twpdial::frmRHSched {

// The engine's load: an empty status text, so the main window shows the engine as idle.
void Form_Load();
// Its unload: timer off, global database closed, "Delivery Engine Stopped" to the log file, an
// empty status text; a failing step is passed over.
void Form_Unload();

}  // namespace twpdial::frmRHSched
