// Stand-in for the delivery engine in the heartbeat's tests.
//
// At its start it appends one line to "engine-starts.txt" in its own folder: its process id, its
// working folder and its arguments, separated by tabs. When TW_STANDIN_STATUS is set it sends that
// text to the main window as a status text ("\n" in it becomes a carriage return and line feed).
// Like the engine it holds the engine lock of the global database it would use (the engine's
// folders, "/localdb" included) while it lives, and ends at once when another holds it. It ends once
// no main window exists (tested from one second after its start), and in any case after two
// minutes, so that no stand-in outlives its test.
#include "common/data_folders.h"
#include "platform/ipc/main_window_client.h"
#include "platform/ipc/record.h"
#include "platform/process/engine_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList line{QString::number(::getpid()), QDir::currentPath()};
    line << app.arguments().mid(1);
    QFile starts(QCoreApplication::applicationDirPath() + QStringLiteral("/engine-starts.txt"));
    if (starts.open(QIODevice::Append)) {
        starts.write((line.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
        starts.close();
    }

    const bool local = common::has_localdb_switch(app.arguments().mid(1));
    platform::proc::EngineLock engine(
        common::make_data_folders(QCoreApplication::applicationDirPath(), local).global_db_folder);
    if (engine.acquire() == platform::proc::LockResult::Busy)
        return 0;

    const QString status = qEnvironmentVariable("TW_STANDIN_STATUS");
    if (!status.isEmpty())
        platform::ipc::sendToMainWindow(platform::ipc::COPYDATA_STATUS,
                                        QString(status).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));

    QElapsedTimer alive;
    alive.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (alive.elapsed() > 120000 || (alive.elapsed() >= 1000 && !platform::ipc::mainWindowExists()))
            app.quit();
    });
    poll.start(200);
    return app.exec();
}
