#include "twpdial/engine/startup.h"

#include "platform/seams/prompt.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    // The engine has no windows: Qt's own event dispatcher serves its sockets and timers without
    // GLib's, which wakes itself through a descriptor each time a socket starts or stops being
    // watched (several times a mail).
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    if (platform::Prompter* logged = platform::promptLogFromEnvironment())
        platform::setPrompter(logged);
    QStringList arguments = app.arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    return twpdial::run_engine(arguments);
}
