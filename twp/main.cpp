#include "twp/core/startup.h"
#include "twp/mainwin/ui/main_window_host.h"
#include "twp/mainwin/ui/widget_prompter.h"
#include "twp/settings/ui/password_prompts.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    mainwin::WidgetPrompter prompter;
    tw::Prompter* logged = tw::promptLogFromEnvironment();
    tw::setPrompter(logged ? logged : &prompter);
    twsettings::install_password_prompts();
    mainwin::MainWindowHost host;
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    TWNet::main(arguments, host);
    return app.exec();
}
