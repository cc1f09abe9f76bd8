#include "platform/process/runtime_dir.h"

#include "platform/folders/folders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace twproc {

namespace {

// A folder that only this user may enter: made here, or found so.
bool ensurePrivateFolder(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST) {
        qWarning("runtime folder %s cannot be made: %s", p.constData(), std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0) {
        qWarning("runtime folder %s cannot be read: %s", p.constData(), std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        qWarning("runtime folder %s is not a private folder of this user; refused", p.constData());
        return false;
    }
    return true;
}

}  // namespace

QString runtimeDir()
{
    // The same folder for every program of the user, whether or not its environment came from a
    // desktop session: a program started by cron or over ssh has no XDG_RUNTIME_DIR, but the
    // session's folder is still there.
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        base.clear();
        const QString session = QStringLiteral("/run/user/%1").arg(::getuid());
        struct stat st {};
        if (::lstat(QFile::encodeName(session).constData(), &st) == 0 && S_ISDIR(st.st_mode)
            && st.st_uid == ::getuid())
            base = session;
    }
    const QString dir = base.isEmpty() ? QStringLiteral("/tmp/tidewell-%1").arg(::getuid())
                                       : QDir::cleanPath(base) + QStringLiteral("/tidewell");
    return ensurePrivateFolder(dir) ? dir : QString();
}

QString dataSetTag()
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(twfolders::userAppData().toUtf8());
    h.addData(QByteArrayView("\n", 1));
    h.addData(twfolders::commonAppData().toUtf8());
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

}  // namespace twproc
