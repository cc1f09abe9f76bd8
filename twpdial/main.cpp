#include "twpdial/engine/startup.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    return twpdial::run_engine(arguments);
}
