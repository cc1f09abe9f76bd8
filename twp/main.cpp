#include "twp/core/startup.h"
#include "twp/mainwin/ui/main_window_host.h"
#include "twp/mainwin/ui/widget_prompter.h"
#include "twp/settings/ui/password_prompts.h"

#include "platform/process/termination_signals.h"

#include <QApplication>
#include <QSessionManager>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    mainwin::WidgetPrompter prompter;
    tw::Prompter* logged = tw::promptLogFromEnvironment();
    tw::setPrompter(logged ? logged : &prompter);
    twsettings::install_password_prompts();
    mainwin::MainWindowHost host;
    // A logout, shutdown or kill ends the program as a system shutdown does: settings and
    // placement stored, the running mark cleared, no question asked.
    twproc::handleTerminationSignals([&host](int) { host.end_without_questions(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [&host](QSessionManager&) { host.end_without_questions(); });
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    TWNet::main(arguments, host);
    return app.exec();
}
