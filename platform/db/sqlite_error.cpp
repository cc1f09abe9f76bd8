#include "platform/db/sqlite_error.h"

#include "platform/folders/data_modes.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform::db {

namespace {
const QString kSize = QStringLiteral("size:");
const QString kRange = QStringLiteral("range:");

// The object a "no such table: x" or "no such column: x" message names.
QString objectNamed(const QString& message, const QString& prefix)
{
    QString name = message.mid(prefix.size()).trimmed();
    if (name.startsWith(QStringLiteral("main.")))
        name = name.mid(5);
    return name;
}
// What keeps the database's folder from taking a write, when it can be seen there: SQLite says only
// "disk I/O error" or "attempt to write a readonly database" (of a file that may be writable
// itself, when its journal cannot be made beside it). Empty when nothing is seen.
QString folderCause(const QString& path, int systemErrno)
{
    if (path.isEmpty())
        return {};
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray name = QFile::encodeName(folder);
    struct statvfs vfs {};
    if (systemErrno == ENOSPC || (::statvfs(name.constData(), &vfs) == 0 && vfs.f_bavail == 0))
        return QStringLiteral("no space left on the device of %1").arg(folder);
    if (systemErrno == EROFS || ::access(name.constData(), W_OK) != 0)
        return QStringLiteral("the folder %1 cannot be written").arg(folder);
    return {};
}

// A symbolic link in the place of a file SQLite keeps beside the database (its log, its index or
// its journal), which it refuses to follow: it says only "unable to open database file", naming
// neither the file nor why. Empty when there is none.
QString companionLink(const QString& path)
{
    if (path.isEmpty())
        return {};
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QString file = path + QLatin1String(suffix);
        struct stat st {};
        if (::lstat(QFile::encodeName(file).constData(), &st) == 0 && S_ISLNK(st.st_mode))
            return QStringLiteral("the file %1 beside it cannot be opened: %2")
                .arg(file, platform::folders::openFailure(file, ELOOP));
    }
    return {};
}

// The sentence with the cause put before its full stop.
QString withCause(const QString& sentence, const QString& cause)
{
    if (cause.isEmpty())
        return sentence;
    QString out = sentence;
    if (out.endsWith(QLatin1Char('.')))
        out.chop(1);
    return out + QStringLiteral(": ") + cause + QLatin1Char('.');
}

}  // namespace

QString sizeCheckName(const QString& field) { return kSize + field; }
QString rangeCheckName(const QString& field) { return kRange + field; }

DbError sqliteError(sqlite3* db, int rc, const QString& path)
{
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    return sqliteError(rc, message, path, db ? sqlite3_system_errno(db) : 0);
}

DbError sqliteError(int rc, const QString& message, const QString& path, int systemErrno)
{
    const QString file = path.isEmpty() ? QStringLiteral("the database") : QStringLiteral("'%1'").arg(path);
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PROTOCOL:
        return DbError(Condition::Locked, QStringLiteral("Could not update; currently locked (%1).").arg(message));
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN: {
        // A link stays until someone removes it: not a passing condition for the handlers to retry
        // in silence, but one to name at once.
        if (const QString link = companionLink(path); !link.isEmpty())
            return DbError(Condition::Other, withCause(QStringLiteral("Cannot use %1 (%2).").arg(file, message), link));
        return DbError(Condition::DiskIO,
                       withCause(QStringLiteral("Disk or network error on %1 (%2).").arg(file, message),
                                 folderCause(path, systemErrno)));
    }
    case SQLITE_READONLY:
        if (const QString cause = folderCause(path, systemErrno); !cause.isEmpty())
            return DbError(Condition::Other,
                           withCause(QStringLiteral("Cannot write %1 (%2).").arg(file, message), cause));
        return DbError(Condition::Other, message);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return DbError(Condition::NotADatabase,
                       QStringLiteral("Unrecognized database format %1 (%2).").arg(file, message));
    case SQLITE_CONSTRAINT: {
        static const QString check = QStringLiteral("CHECK constraint failed: ");
        if (message.startsWith(check)) {
            const QString name = message.mid(check.size()).trimmed();
            if (name.startsWith(kSize))
                return DbError(Condition::FieldTooSmall,
                               QStringLiteral("The field '%1' is too small to accept the amount of data you attempted "
                                              "to add.  Try inserting or pasting less data.")
                                   .arg(name.mid(kSize.size())));
            if (name.startsWith(kRange))
                return DbError(Condition::Other,
                               QStringLiteral("Numeric field overflow in field '%1'.").arg(name.mid(kRange.size())));
        }
        return DbError(Condition::Other, message);
    }
    case SQLITE_INTERRUPT:
        // Every slice of a long read cut at its time cap ends here: its message names nothing the
        // tests below look for, so none of them (a regular expression among them) is run.
        return DbError(Condition::Other, message);
    default: break;
    }
    static const QString noTable = QStringLiteral("no such table:");
    static const QString noColumn = QStringLiteral("no such column:");
    if (message.startsWith(noTable))
        return DbError(Condition::MissingTable,
                       QStringLiteral("Cannot find the input table or query '%1'.").arg(objectNamed(message, noTable)));
    static const QRegularExpression hasNoColumn(QStringLiteral("^table (\\S+) has no column named (\\S+)"));
    if (const auto m = hasNoColumn.match(message); m.hasMatch())
        return DbError(Condition::MissingField,
                       QStringLiteral("Item not found in this collection: '%1'.").arg(m.captured(2)));
    if (message.startsWith(noColumn))
        return DbError(Condition::MissingField,
                       QStringLiteral("Item not found in this collection: '%1'.").arg(objectNamed(message, noColumn)));
    return DbError(Condition::Other, message);
}

}  // namespace platform::db
