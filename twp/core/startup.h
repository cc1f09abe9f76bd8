#pragma once
// The start of the main program, in its fixed order: registry values, switches and data folders,
// a command-line message, the second-instance test, the first-start database, opening (and
// creating) both databases, the layout check and upgrade chain, the start password, the
// compaction every eleventh start, the start-up mark, renumbering of unsent work, presets,
// settings, lists, integration values, heartbeat and main window.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace core {

// What the start needs of the main window; the program supplies the real window, tests a fake.
class StartupHost {
public:
    virtual ~StartupHost() = default;
    // Creates the main window (its load step) when it does not exist yet; it is not shown.
    virtual void load_main_window() = 0;
    // The password prompt "Password Required" over the main window; nullopt when cancelled.
    virtual std::optional<QString> ask_password(const QString& prompt) = 0;
    virtual void caption_quick_buttons(const QStringList& captions) = 0;
    virtual void show_users() = 0;
    virtual quint32 main_window_handle() = 0;
    // Arms the heartbeat timer for its first tick after ms milliseconds.
    virtual void start_heartbeat(int ms) = 0;
    virtual void show_main_window() = 0;
    virtual void unload_main_window() = 0;
    // Runs a long step of the start (the compaction) with a window that says what it does; work
    // touches no window. Without a screen it just runs.
    virtual void run_shown(const QString& /*text*/, const std::function<void()>& work) { work(); }
};

// The upgrade steps of the older layouts; set by the upgrade code. Each never returns on failure.
struct UpgradeSteps {
    void (*convert300to301)() = nullptr;
    void (*convert301to302)() = nullptr;
    void (*convert302to500)() = nullptr;
    void (*convert500to501)() = nullptr;
    void (*convert501to502)() = nullptr;
    // Turns a global database file of the Windows programs (a Jet file) into this system's form
    // before it is opened; ends the program when it cannot.
    void (*convert_jet_database)() = nullptr;
    // The same for the older product's file taken over at a first start: false when it cannot be
    // converted (nothing shown, the file as it was).
    bool (*convert_taken_over_database)() = nullptr;
};
UpgradeSteps& upgrade_steps();

// Runs the start with the command-line arguments (without the program name). Returns normally
// once the main window is shown; the paths that end the program go through platform::end_program with
// status 0 for the quiet ends (second instance) and non-zero when a command-line message could not
// be queued or the start was refused.
void main(const QStringList& arguments, StartupHost& host);

// The parts of the start that tests look at on their own.
struct CommandLine {
    bool localdb = false;
    bool minimized = false;
    QString message;  // what is left, trimmed
};
CommandLine parse_command_line(const QStringList& arguments);
void choose_folders(bool local);

}  // namespace core
