#include "twp/core/startup.h"
#include "twp/core/ui/held_clicks.h"
#include "twp/core/ui/window_polish.h"
#include "twp/mainwin/ui/mainwin_icons.h"
#include "twp/mainwin/ui/main_window_host.h"
#include "twp/mainwin/ui/widget_prompter.h"
#include "twp/settings/ui/password_prompts.h"
#include "twp/upgrade/upgrade_chain.h"

#include "platform/process/termination_signals.h"

#include <QApplication>
#include <QSessionManager>
#include <cstring>
#include <vector>

namespace {

// The program's own words, read before Qt sees them: QApplication takes out whatever looks like
// one of its options (-reverse, -platform ..., -style ...) wherever it stands, and those words
// belong to a command-line message. Qt gets the program name, and a session manager's leading
// "-session <id>" that restarts the program after a logout.
struct Arguments {
    QStringList own;
    std::vector<char*> qt;
};

Arguments split_arguments(int argc, char** argv)
{
    Arguments a;
    a.qt.push_back(argv[0]);
    int i = 1;
    if (argc >= 3 && std::strcmp(argv[1], "-session") == 0) {
        a.qt.push_back(argv[1]);
        a.qt.push_back(argv[2]);
        i = 3;
    }
    for (; i < argc; ++i)
        a.own << QString::fromLocal8Bit(argv[i]);
    a.qt.push_back(nullptr);
    return a;
}

}  // namespace

int main(int argc, char** argv)
{
    Arguments arguments = split_arguments(argc, argv);
    int qtArgc = int(arguments.qt.size()) - 1;
    QApplication app(qtArgc, arguments.qt.data());
    core::install_window_polish(mainwin::tool_icon(mainwin::ToolIcon::Program));
    core::hold_clicks_during_held_work(app);
    mainwin::WidgetPrompter prompter;
    platform::Prompter* logged = platform::promptLogFromEnvironment();
    platform::setPrompter(logged ? logged : &prompter);
    settings::install_password_prompts();
    mainwin::MainWindowHost host;
    // A logout, shutdown or kill ends the program as a system shutdown does: settings and
    // placement stored, the running mark cleared, no question asked.
    platform::proc::handleTerminationSignals([&host](int) { host.end_without_questions(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [&host](QSessionManager&) { host.end_without_questions(); });
    upgrade::install_upgrade_steps();
    core::main(arguments.own, host);
    return app.exec();
}
