#include "platform/process/runtime_dir.h"

#include "platform/folders/data_modes.h"
#include "platform/folders/folders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::proc {

namespace {

// Why the folder cannot serve as this user's private folder (made here when missing); empty when
// it can.
QString privateFolderProblem(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    if (!platform::folders::makeDataFolder(path) && errno != EEXIST)
        return QStringLiteral("The folder %1 cannot be made: %2.")
            .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0)
        return QStringLiteral("The folder %1 cannot be read: %2.")
            .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    // Another user's folder (or a link to one) could hand the locks and the socket to that user.
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is not a folder.").arg(path);
    if (st.st_uid != ::getuid())
        return QStringLiteral("The folder %1 belongs to another user.").arg(path);
    if ((st.st_mode & 077) != 0)
        return QStringLiteral("The folder %1 is open to other users (mode %2; it must be 0700).")
            .arg(path, QString::number(st.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0')));
    return {};
}

QString runtimeDirPath()
{
    // The same folder for every program of the user, whether or not its environment came from a
    // desktop session: a program started by cron or over ssh has no XDG_RUNTIME_DIR, but the
    // session's folder is still there.
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        base.clear();
        const QString session = QStringLiteral("/run/user/%1").arg(::getuid());
        struct stat st {};
        if (::lstat(QFile::encodeName(session).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
            base = session;
    }
    return base.isEmpty() ? QStringLiteral("/tmp/tidewell-%1").arg(::getuid())
                          : QDir::cleanPath(base) + QStringLiteral("/tidewell");
}

}  // namespace

QString runtimeDir()
{
    const QString dir = runtimeDirPath();
    const QString problem = privateFolderProblem(dir);
    if (problem.isEmpty())
        return dir;
    qWarning("runtime folder refused: %s", qPrintable(problem));
    return {};
}

QString runtimeDirProblem() { return privateFolderProblem(runtimeDirPath()); }

QString dataSetTag()
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(platform::folders::userAppData().toUtf8());
    h.addData(QByteArrayView("\n", 1));
    h.addData(platform::folders::commonAppData().toUtf8());
    h.addData(QByteArrayView("\n", 1));
    h.addData(qEnvironmentVariable("TWP_REGISTRY").toUtf8());
    return QString::fromLatin1(h.result().toHex().left(16));
}

QString runtimePath(const QString& name, const QString& suffix)
{
    const QString dir = runtimeDir();
    if (dir.isEmpty())
        return {};
    return dir + QLatin1Char('/') + name + QLatin1Char('-') + dataSetTag() + suffix;
}

}  // namespace platform::proc
