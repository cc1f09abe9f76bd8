#include "twp/intake/drop_file_intake.h"

#include "common/file_procs.h"
#include "platform/db/database.h"
#include "platform/folders/data_modes.h"
#include "platform/seams/error_trap.h"
#include "platform/seams/wait.h"
#include "twp/intake/drop_file.h"
#include "twp/intake/taken_messages.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QRandomGenerator>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace intake {

namespace {

using Seen = DropFileIntake::Seen;

// Paths are kept as the bytes the file system gives: a name that is not valid UTF-8 does not come
// back from a QString, and the file could then be neither opened nor renamed. Texts for people
// show such bytes as replacement characters.
QString shown(const QByteArray& path) { return QFile::decodeName(path); }

bool isDropFileName(const char* name)
{
    // The pattern matches without regard to case, as the folders' other writers expect.
    const size_t n = std::strlen(name);
    return n > 4 && ::strcasecmp(name + n - 4, ".asc") == 0;
}

// A file being queued is first moved aside to a name no sender uses: the drop file's name, a
// random number of kAsideDigits hex digits and ".taken". Its record names that file, so the record
// can never pass for a file that a sender puts under the drop file's name later (a hard link of a
// kept copy has the same inode, times and bytes as the file taken).
constexpr size_t kAsideDigits = 16;
constexpr char kAsideEnd[] = ".taken";

bool isAsideName(const char* name)
{
    const size_t n = std::strlen(name), end = sizeof kAsideEnd - 1;
    if (n < 4 + 1 + kAsideDigits + end || std::strcmp(name + n - end, kAsideEnd) != 0)
        return false;
    const char* digits = name + n - end - kAsideDigits;
    if (digits[-1] != '.')
        return false;
    for (size_t i = 0; i < kAsideDigits; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(digits[i])))
            return false;
    return ::strncasecmp(digits - 5, ".asc", 4) == 0;
}

QByteArray asidePath(const QByteArray& path)
{
    return path + '.'
        + QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(kAsideDigits, '0')
        + kAsideEnd;
}

Seen seenOf(const struct stat& st)
{
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, quint64(st.st_ino)};
}

// The file's state now; nothing for anything but a regular file.
std::optional<Seen> look(const QByteArray& path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return seenOf(st);
}

enum class ReadOutcome { Read, Changed, Failed };

// Reads the file (up to the limit) and checks that it is still the file that was looked at.
ReadOutcome readFile(const QByteArray& path, const Seen& expected, QByteArray& out, int& error)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return ReadOutcome::Failed;
    }
    out.clear();
    char buf[65536];
    for (;;) {
        const qint64 room = DropFileIntake::kMaxReadBytes - out.size();
        if (room <= 0)
            break;
        const ssize_t n = ::read(fd, buf, size_t(std::min<qint64>(room, sizeof buf)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            ::close(fd);
            return ReadOutcome::Failed;
        }
        if (n == 0)
            break;
        out.append(buf, n);
    }
    struct stat st;
    const bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && seenOf(st) == expected;
    ::close(fd);
    return same ? ReadOutcome::Read : ReadOutcome::Changed;
}

// 0 when the file is gone: deleted now, or already by another program sharing the folder;
// otherwise why it could not be deleted (an errno value).
int removeError(const QByteArray& path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    return ::unlink(path.constData()) == 0 || errno == ENOENT ? 0 : errno;
}

bool removeFile(const QByteArray& path) { return removeError(path) == 0; }

QByteArray folderOf(const QByteArray& path) { return path.left(path.lastIndexOf('/') + 1); }

// Appends ".bad" to the file's name, replacing a file of that name in one step; when that fails,
// deletes the file. True when it was renamed.
bool makeBad(const QByteArray& path)
{
    const bool renamed = ::rename(path.constData(), (path + ".bad").constData()) == 0;
    if (!renamed)
        removeFile(path);
    platform::do_events();
    return renamed;
}

// A queued file's name in the records: its path's bytes, as text without blanks or line breaks.
QString recordKey(const QByteArray& path) { return QString::fromLatin1(path.toPercentEncoding("/")); }

// A queued file's digest in the records: the file as it was read (its identity and its bytes), so
// that only that very file, still standing, passes for queued.
QByteArray fileDigest(const Seen& seen, const QByteArray& bytes)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(QByteArray::number(seen.size) + ':' + QByteArray::number(seen.mtimeNs) + ':'
              + QByteArray::number(seen.inode) + ':');
    h.addData(bytes);
    return h.result().toHex();
}

QString whyBad(const QByteArray& path, DropFileFault fault, const QString& recipient, bool renamed)
{
    QString why;
    switch (fault) {
    case DropFileFault::Incomplete: why = QStringLiteral("it ends before its third line, the message"); break;
    case DropFileFault::ZeroCharacter: why = QStringLiteral("its text holds a zero character"); break;
    case DropFileFault::None:
        why = QStringLiteral("its recipient \"%1\" is not in the directory").arg(recipient);
        break;
    }
    const QString line = renamed ? QStringLiteral("Drop file %1 made .bad: %2.")
                                 : QStringLiteral("Drop file %1 deleted, as it could not be made .bad: %2.");
    return line.arg(shown(path), why);
}

}  // namespace

DropFileIntake::DropFileIntake(platform::db::Database& db, core::DrawUnique draw, QStringList folders)
    : m_db(db), m_draw(std::move(draw)), m_folders(std::move(folders))
{
}

std::vector<QByteArray> DropFileIntake::listFiles() const
{
    std::vector<QByteArray> files;
    QSet<QString> folderSeen;
    for (const QString& folder : m_folders) {
        if (folder.isEmpty() || !common::isdir(folder))
            continue;
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (folderSeen.contains(canonical))
            continue;
        folderSeen.insert(canonical);
        QByteArray base = QFile::encodeName(QDir::cleanPath(folder));
        if (!base.endsWith('/'))
            base += '/';
        DIR* dir = ::opendir(base.constData());
        if (!dir)
            continue;
        std::vector<QByteArray> names;
        while (const struct dirent* entry = ::readdir(dir))
            if (isDropFileName(entry->d_name) || isAsideName(entry->d_name))
                names.emplace_back(entry->d_name);
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        for (const QByteArray& name : names)
            files.push_back(base + name);
    }
    return files;
}

DropFileIntake::Result DropFileIntake::check_for_files()
{
    return platform::trapped(QStringLiteral("Procedure: check_for_files"), [&] { return checkOnce(); });
}

DropFileIntake::Result DropFileIntake::checkOnce()
{
    Result result;
    const std::vector<QByteArray> files = listFiles();
    platform::do_events();

    struct Taken {
        QByteArray path;
        QByteArray at;  // where it stands now: moved aside once it is being queued
        Seen seen;
        QByteArray digest;
        std::optional<core::IntakeMessage> message;  // nothing: incomplete or refused (fault says which)
        DropFileFault fault = DropFileFault::None;
    };
    std::vector<Taken> taken;
    QHash<QByteArray, Seen> seenNow;
    QSet<QString> gone;  // records of queued files deleted at this look
    QSet<QByteArray> links;
    for (const QByteArray& path : files) {
        const std::optional<Seen> now = look(path);
        if (!now) {
            // A link is never read through (in a shared folder it could lead to a file of another
            // member's): said once, until it is gone, so the sender learns why nothing is sent.
            struct stat st;
            if (::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
                links.insert(path);
                if (!m_toldLinks.contains(path)) {
                    const QString line = QStringLiteral("Drop file %1 is not read: %2.")
                                             .arg(shown(path),
                                                  platform::folders::openFailure(QFile::decodeName(path), ELOOP));
                    result.problems << line;
                    qWarning("%s", qPrintable(line));
                }
            }
            continue;
        }
        seenNow.insert(path, *now);
        if (auto u = m_undeletable.constFind(path); u != m_undeletable.cend()) {
            if (*u == *now) {
                if (removeFile(path)) {
                    m_undeletable.remove(path);
                    m_toldUndeletable.remove(folderOf(path));
                    gone.insert(recordKey(path));
                }
                continue;  // its message went out already
            }
            m_undeletable.erase(u);  // a new file under the old name
        }
        const auto before = m_seen.constFind(path);
        if (before == m_seen.cend() || *before != *now) {
            result.waiting << shown(path);
            continue;
        }
        QByteArray bytes;
        int error = 0;
        const ReadOutcome r = readFile(path, *now, bytes, error);
        if (r != ReadOutcome::Read) {
            if (r == ReadOutcome::Failed)
                qWarning("drop file %s cannot be read: %s", qPrintable(shown(path)), std::strerror(error));
            result.waiting << shown(path);
            continue;
        }
        Taken t{path, path, *now, fileDigest(*now, bytes), std::nullopt};
        t.message = parse_drop_file(bytes, &t.fault);
        taken.push_back(std::move(t));
    }

    // Every message of this look goes into the queue in one transaction, with the records of its
    // files; the files are deleted or renamed only once it is committed, so a failed write leaves
    // them for the next try, and a kill before their deletion leaves them known as queued.
    TakenMessages records(m_db, TakenMessages::kDropFileTable);
    std::vector<bool> queued(taken.size(), false);  // now or by a run that was ended before the deletion
    std::vector<bool> queuedNow(taken.size(), false);
    std::vector<bool> takenElsewhere(taken.size(), false);
    if (std::any_of(taken.begin(), taken.end(), [](const Taken& t) { return t.message.has_value(); })) {
        platform::db::Transaction tx(m_db);
        // Records of files that are gone (deleted by hand after a kill) are old. A record of a file
        // that still stands is kept even when this program does not look in its folder: another
        // program sharing the database may have queued it and not yet deleted it.
        QHash<QString, QByteArray> recorded = records.load();
        QSet<QString> listed;
        for (const QByteArray& path : files)
            listed.insert(recordKey(path));
        bool changed = false;
        for (auto it = recorded.begin(); it != recorded.end();) {
            const bool keep = listed.contains(it.key())
                || look(QByteArray::fromPercentEncoding(it.key().toLatin1())).has_value();
            changed = changed || !keep;
            it = keep ? std::next(it) : recorded.erase(it);
        }

        core::IntakeRowWriter writer(m_db, m_draw);
        for (size_t i = 0; i < taken.size(); ++i) {
            Taken& t = taken[i];
            if (!t.message)
                continue;
            const QString key = recordKey(t.path);
            if (recorded.value(key) == t.digest) {
                queued[i] = true;  // only the deletion is left
                continue;
            }
            // Another program sharing this folder may have queued the file and deleted it since it
            // was read: its record goes only after the deletion, and this transaction holds the
            // database's write lock, so a file no longer standing as it was read is not ours.
            if (look(t.path) != std::optional<Seen>(t.seen)) {
                takenElsewhere[i] = true;
                continue;
            }
            const std::optional<QString> carrier = writer.lookup(t.message->recipient);
            if (!carrier)
                continue;  // made bad below
            if (!isAsideName(t.path.mid(t.path.lastIndexOf('/') + 1).constData())) {
                // Moved aside in this transaction: a kill before its commit leaves the file under
                // its new name, to be queued by a later look.
                const QByteArray aside = asidePath(t.path);
                if (::rename(t.path.constData(), aside.constData()) == 0) {
                    t.at = aside;
                    if (look(aside) != std::optional<Seen>(t.seen)) {
                        // Replaced since it was looked at: a new file, for a later look.
                        takenElsewhere[i] = true;
                        continue;
                    }
                } else if (errno == ENOENT) {
                    takenElsewhere[i] = true;
                    continue;
                }
                // A file the folder lets nobody move (or delete) is queued under its own name: its
                // record keeps it from being queued again while it stands as it was.
            }
            writer.write_known(*t.message, *carrier);
            queued[i] = queuedNow[i] = true;
            recorded.insert(recordKey(t.at), t.digest);
            changed = true;
        }
        if (changed)
            records.save(recorded);
        tx.commit();
        platform::do_events();
    }

    for (size_t i = 0; i < taken.size(); ++i) {
        const Taken& t = taken[i];
        seenNow.remove(t.path);
        if (takenElsewhere[i])
            continue;
        if (queued[i]) {
            if (queuedNow[i])
                result.queued << shown(t.path);
            if (const int error = removeError(t.at); error == 0) {
                gone.insert(recordKey(t.at));
                m_toldUndeletable.remove(folderOf(t.at));
            } else {
                // Said once for the folder and the cause (a folder the program may not write to
                // fails for every file), not for every file at every heartbeat.
                const QByteArray folder = folderOf(t.at);
                const QString cause = QString::fromLocal8Bit(std::strerror(error));
                if (m_toldUndeletable.value(folder) != cause) {
                    m_toldUndeletable.insert(folder, cause);
                    const QString line = QStringLiteral(
                                             "Drop file %1 was queued but cannot be deleted: %2. Queued drop files are "
                                             "left in %3 until Tidewell Pro may delete them there; they are not queued "
                                             "again.")
                                             .arg(shown(t.at), cause, shown(folder));
                    result.problems << line;
                    qWarning("%s", qPrintable(line));
                }
                m_undeletable.insert(t.at, t.seen);
                seenNow.insert(t.at, t.seen);
            }
        } else {
            const bool renamed = makeBad(t.path);
            const QString line = whyBad(t.path, t.fault, t.message ? t.message->recipient : QString(), renamed);
            result.bad << shown(t.path);
            result.whyBad << line;
            qWarning("%s", qPrintable(line));
        }
    }
    for (auto it = m_undeletable.begin(); it != m_undeletable.end();)
        it = seenNow.contains(it.key()) ? std::next(it) : m_undeletable.erase(it);
    m_seen = std::move(seenNow);
    m_toldLinks = std::move(links);

    // The records go with their files; a file that could not be deleted keeps its own.
    if (!gone.isEmpty()) {
        platform::db::Transaction tx(m_db);
        QHash<QString, QByteArray> recorded = records.load();
        bool changed = false;
        for (const QString& key : std::as_const(gone))
            changed = recorded.remove(key) > 0 || changed;
        if (changed)
            records.save(recorded);
        tx.commit();
    }
    return result;
}

}  // namespace intake
