#include "twpdial/engine/startup.h"

#include "platform/seams/prompt.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (platform::Prompter* logged = platform::promptLogFromEnvironment())
        platform::setPrompter(logged);
    QStringList arguments = app.arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    return twpdial::run_engine(arguments);
}
