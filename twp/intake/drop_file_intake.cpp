#include "twp/intake/drop_file_intake.h"

#include "common/file_procs.h"
#include "platform/db/database.h"
#include "platform/seams/error_trap.h"
#include "platform/seams/wait.h"
#include "twp/intake/drop_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mainwin {

namespace {

using Seen = DropFileIntake::Seen;

Seen seenOf(const struct stat& st)
{
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, quint64(st.st_ino)};
}

// The file's state now; nothing for anything but a regular file.
std::optional<Seen> look(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return seenOf(st);
}

enum class ReadOutcome { Read, Changed, Failed };

// Reads the file (up to the limit) and checks that it is still the file that was looked at.
ReadOutcome readFile(const QString& path, const Seen& expected, QByteArray& out, int& error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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

}  // namespace

DropFileIntake::DropFileIntake(twdb::Database& db, DrawUnique draw, QStringList folders)
    : m_db(db), m_draw(std::move(draw)), m_folders(std::move(folders))
{
}

QStringList DropFileIntake::listFiles() const
{
    QStringList files;
    QSet<QString> folderSeen;
    for (const QString& folder : m_folders) {
        if (folder.isEmpty() || !TWNet::isdir(folder))
            continue;
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (folderSeen.contains(canonical))
            continue;
        folderSeen.insert(canonical);
        QDir dir(folder);
        // The pattern matches without regard to case, as the folders' other writers expect.
        const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QString& name : names)
            if (name.endsWith(QLatin1String(".asc"), Qt::CaseInsensitive) && name.size() > 4)
                files << dir.filePath(name);
    }
    return files;
}

DropFileIntake::Result DropFileIntake::check_for_files()
{
    return tw::trapped(QStringLiteral("Procedure: check_for_files"), [&] { return checkOnce(); });
}

DropFileIntake::Result DropFileIntake::checkOnce()
{
    Result result;
    const QStringList files = listFiles();
    tw::do_events();

    struct Taken {
        QString path;
        Seen seen;
        std::optional<IntakeMessage> message;  // nothing: incomplete
    };
    std::vector<Taken> taken;
    QHash<QString, Seen> seenNow;
    for (const QString& path : files) {
        const std::optional<Seen> now = look(path);
        if (!now)
            continue;
        seenNow.insert(path, *now);
        if (auto u = m_undeletable.constFind(path); u != m_undeletable.cend()) {
            if (*u == *now) {
                if (TWNet::cankill(path))
                    m_undeletable.remove(path);
                continue;  // its message went out already
            }
            m_undeletable.erase(u);  // a new file under the old name
        }
        const auto before = m_seen.constFind(path);
        if (before == m_seen.cend() || *before != *now) {
            result.waiting << path;
            continue;
        }
        QByteArray bytes;
        int error = 0;
        const ReadOutcome r = readFile(path, *now, bytes, error);
        if (r != ReadOutcome::Read) {
            if (r == ReadOutcome::Failed)
                qWarning("drop file %s cannot be read: %s", qPrintable(path), std::strerror(error));
            result.waiting << path;
            continue;
        }
        taken.push_back({path, *now, parse_drop_file(bytes)});
    }

    // Every message of this look goes into the queue in one transaction; the files are deleted or
    // renamed only once it is committed, so a failed write leaves them for the next try.
    std::vector<bool> queued(taken.size(), false);
    if (std::any_of(taken.begin(), taken.end(), [](const Taken& t) { return t.message.has_value(); })) {
        twdb::Transaction tx(m_db);
        IntakeRowWriter writer(m_db, m_draw);
        for (size_t i = 0; i < taken.size(); ++i)
            if (taken[i].message)
                queued[i] = writer.write(*taken[i].message);
        tx.commit();
        tw::do_events();
    }

    for (size_t i = 0; i < taken.size(); ++i) {
        const Taken& t = taken[i];
        seenNow.remove(t.path);
        if (queued[i]) {
            result.queued << t.path;
            if (!TWNet::cankill(t.path)) {
                qWarning("drop file %s was queued but cannot be deleted; it is not queued again", qPrintable(t.path));
                m_undeletable.insert(t.path, t.seen);
                seenNow.insert(t.path, t.seen);
            }
        } else {
            result.bad << t.path;
            if (!TWNet::canmove(t.path, t.path + QStringLiteral(".bad")))
                TWNet::cankill(t.path);
        }
    }
    for (auto it = m_undeletable.begin(); it != m_undeletable.end();)
        it = seenNow.contains(it.key()) ? std::next(it) : m_undeletable.erase(it);
    m_seen = std::move(seenNow);
    return result;
}

}  // namespace mainwin
