#include "twpdial/engine/engine_log.h"

#include "platform/text/ansi_text.h"
#include "common/file_procs.h"
#include "common/log_file.h"
#include "platform/folders/data_modes.h"
#include "platform/ipc/main_window_client.h"
#include "platform/seams/clock.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/tw_error.h"
#include "platform/seams/wait.h"
#include "twpdial/engine/error_policy.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace twpdial {

namespace {

QByteArray native(const QString& p) { return QFile::encodeName(p); }

// True while the open file still has a name in its folder.
bool stillNamed(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

// Writes all of data to fd; false with errno set when that fails.
bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// The region's short time format with seconds: most regions leave them out of their short form,
// and a log of a modem conversation needs them.
QString timeFormatWithSeconds(const QLocale& locale)
{
    QString f = locale.timeFormat(QLocale::ShortFormat);
    if (f.contains(QLatin1Char('s')))
        return f;
    const int m = f.indexOf(QLatin1String("mm"));
    if (m < 0)
        return locale.timeFormat(QLocale::LongFormat);
    QString separator = QStringLiteral(":");
    if (m > 0 && !f.at(m - 1).isLetter())
        separator = f.at(m - 1);
    f.insert(m + 2, separator + QStringLiteral("ss"));
    return f;
}

// The date and time that begins a line written now, in the file's code page. Every line of a
// second has the same text, so the clock's reading in local time (a conversion) and its text are
// made once a second of the clock, which the clock tells without a conversion: a new second (a
// daylight-saving change is one) is read afresh. The engine takes up a new system zone once a
// pass (platform::followSystemZoneFile); its lines follow from the next second on.
const QByteArray& lineTimestamp()
{
    static const platform::Clock* lastClock = nullptr;
    static qint64 lastSecond = 0;
    static QByteArray text;
    const platform::Clock& clock = platform::clock();
    const qint64 ms = clock.epochMs();
    const qint64 second = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
    if (&clock != lastClock || second != lastSecond || text.isNull()) {
        text = platform::to_ansi(logTimestamp(clock.now()));
        lastClock = &clock;
        lastSecond = second;
    }
    return text;
}

// The kernel's notices about the log file kept open, read with the events: a file that lost its
// name (deleted, renamed away, its link count changed) is let go before the next write, with no
// look at the file before each write. Without an event loop there is no watch.
class NameWatch {
public:
    // Watches the file just opened under path; false when it cannot be watched.
    bool watch(const QByteArray& path)
    {
        if (!QCoreApplication::instance())
            return false;
        if (m_fd < 0) {
            m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (m_fd < 0)
                return false;
            auto* notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, QCoreApplication::instance());
            QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this] { readNotices(); });
        }
        // The same file keeps its watch from one opening to the next.
        m_watch = ::inotify_add_watch(m_fd, path.constData(), IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF);
        m_lost = false;
        return m_watch >= 0;
    }
    bool lost() const { return m_lost; }

private:
    void readNotices()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return;
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->wd == m_watch && !(e->mask & IN_IGNORED))
                    m_lost = true;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
    }

    int m_fd = -1;
    int m_watch = -1;
    bool m_lost = false;
};

NameWatch& nameWatch()
{
    static NameWatch watch;
    return watch;
}

// Error numbers of a log step that skip the step instead of going to the error routine.
bool skipsStep(int number) { return number == 126 || number == 10014 || number == 10047; }

// Runs one step of a log call under the given routine.
template <class F> void logStep(platform::ErrorPolicy& policy, F&& step)
{
    platform::trapped(policy, QStringLiteral("Procedure: logit"), [&] {
        try {
            step();
        } catch (const platform::TwError& e) {
            if (!skipsStep(e.number()))
                throw;
        }
    });
}

// "<code>" for a code from 0 to 255, without a number text of its own (a mail's text has a pair
// of them on every line).
void appendCode(QString& out, int code)
{
    out += u'<';
    if (code >= 100)
        out += QChar(char16_t(u'0' + code / 100));
    if (code >= 10)
        out += QChar(char16_t(u'0' + code / 10 % 10));
    out += QChar(char16_t(u'0' + code % 10));
    out += u'>';
}

// The message with every character `kept` refuses replaced: by "<code>" of the file's code page,
// or by its code point ("<U+0416>") where the code page has none, so the log names the
// character where a "?" would hide which one it was. `kept` sees each UTF-16 code unit.
template <class Kept> QString escaped(const QString& message, Kept kept)
{
    QString out;
    const QChar* const begin = message.constData();
    const qsizetype size = message.size();
    qsizetype plainFrom = 0;  // a run of characters that stay as they are goes in at once
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = begin[i].unicode();
        if (kept(u))
            continue;
        if (out.isNull())
            out.reserve(size + 32);
        out.append(begin + plainFrom, i - plainFrom);
        char32_t c = u;
        if (QChar::isHighSurrogate(u) && i + 1 < size && begin[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(u, begin[++i].unicode());
        const int code = platform::ansi_code(c);
        if (code < 0)
            out += u'<' + codePointName(c) + u'>';
        else
            appendCode(out, code);
        plainFrom = i + 1;
    }
    if (plainFrom == 0)
        return message;
    out.append(begin + plainFrom, size - plainFrom);
    return out;
}

}  // namespace

QString EngineLog::path() const { return common::findLogFile(m_folder); }

void EngineLog::setLevel(qint64 level)
{
    switch (level) {
    case 0:
        m_logEnabled = false;
        m_logDetail = false;
        break;
    case 1:
        m_logEnabled = true;
        m_logDetail = false;
        break;
    case 2:
        m_logEnabled = true;
        m_logDetail = true;
        break;
    default: break;
    }
}

void EngineLog::setCreationLookup(std::function<QDateTime(const QString&)> lookup) { m_created = std::move(lookup); }

void EngineLog::appendLine(const QString& text) const
{
    // The log is in the single-byte code page, as every reader of it (the log viewer, an older
    // installation's tools) takes it. A line comes escaped, but for the start lines: in those a
    // character the code page cannot hold goes as its code point, as the escaped form writes it.
    // The line goes straight to the end of what waits, piece by piece.
    const qsizetype start = m_held.size();
    m_held += lineTimestamp();
    m_held += "  ";
    bool whole = true;
    const QByteArray bytes = platform::to_ansi(text, &whole);
    m_held += whole ? bytes : platform::to_ansi(escaped(text, [](char16_t u) { return platform::ansi_code(u) >= 0; }));
    m_held += "\r\n";
    // During a pass the lines wait in memory for the next wait, database write or the pass's end
    // (writeHeld); a pass writes a few dozen lines a message.
    if (m_holds > 0 && m_held.size() < kHeldBytes)
        return;
    try {
        writeHeld();
    } catch (...) {
        // The error routine tries the line again; the lines before it still wait (a failed write
        // leaves them all in place, this one last).
        if (m_held.size() > start)
            m_held.truncate(start);
        throw;
    }
}

void EngineLog::writeHeld() const
{
    if (m_held.isEmpty())
        return;
    QString file = common::joinPath(m_folder, common::kLogFileName);
    // A file held open that has lost its last name (deleted, or replaced by another) takes no
    // more lines: they would be lost with it.
    if (m_heldFd >= 0 && (m_nameWatched ? nameWatch().lost() : !stillNamed(m_heldFd)))
        closeHeld();
    int fd = m_heldFd;
    if (fd < 0) {
        // The log under its own name is opened at once (a line costs no separate look-up); only
        // when that name is missing is the folder searched for it in another letter case.
        fd = platform::folders::openDataFile(file, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            file = path();
            fd = platform::folders::openDataFile(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC);
        }
        if (fd < 0 && errno == ELOOP && refuseLink(file)) {
            m_held.clear();
            return;
        }
        if (fd < 0)
            throw platform::fileError(errno, file);
        m_refusedLink.clear();
    }
    // One append of whole lines: a reader or another writer never sees a part of a line.
    const bool ok = writeAll(fd, m_held.constData(), m_held.size());
    const int writeErrno = errno;
    if (ok)
        m_held.clear();
    if (m_holds > 0 && ok) {
        if (m_heldFd != fd)
            m_nameWatched = nameWatch().watch(native(file));
        m_heldFd = fd;
        return;
    }
    m_heldFd = -1;
    const bool closed = ::close(fd) == 0;
    if (!ok)
        throw platform::fileError(writeErrno, file);
    if (!closed)
        throw platform::fileError(errno, file);
}

bool EngineLog::refuseLink(const QString& file) const
{
    struct stat st {};
    if (::lstat(native(file).constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return false;
    if (m_refusedLink == file)
        return true;
    m_refusedLink = file;
    const QString text = QStringLiteral("The log file %1 cannot be opened: %2. No lines are written to it until then.")
                             .arg(file, platform::folders::openFailure(file, ELOOP));
    qWarning("%s", qPrintable(text));
    if (m_monitor) {
        try {
            m_monitor->monitorLine(escapeLogText(text));
        } catch (const platform::ProgramExit&) {
            throw;
        } catch (...) {
            // The engine goes on without the notice.
        }
    }
    return true;
}

void EngineLog::closeHeld() const
{
    if (m_heldFd >= 0)
        ::close(m_heldFd);
    m_heldFd = -1;
}

EngineLog::PassHold::PassHold(EngineLog& log) : m_log(log)
{
    if (m_log.m_holds++ > 0)
        return;
    // Whatever waits in memory is written before the engine may block or sends anything to a
    // peer, so a kill during a wait loses nothing the log would have held, and a kill at any
    // time at most what came after the last send; the main window's records go out in the
    // same step.
    platform::setBeforeWait([] { write_held_lines(); });
    platform::ipc::client().setPostsHeld(true);
}

EngineLog::PassHold::~PassHold()
{
    if (m_log.m_holds > 1) {
        --m_log.m_holds;
        return;
    }
    platform::setBeforeWait({});
    try {
        m_log.writeHeld();
    } catch (...) {
        // The pass writes its lines before it ends (write_held_output); only a failure that the
        // error routine has already been through ends here.
    }
    m_log.m_holds = 0;
    m_log.closeHeld();
    try {
        platform::ipc::client().setPostsHeld(false);
    } catch (...) {
    }
}

void write_held_lines()
{
    EngineLog& log = engineLog();
    logStep(twpdial::frmRHSched::errorPolicy(), [&] { log.writeHeld(); });
}

void write_held_output()
{
    write_held_lines();
    platform::ipc::client().sendHeldPosts();
}

void EngineLog::trim(const QString& logname, bool archive, qint64 lengthLimit) const
{
    closeHeld();
    const QString file = common::findFileNoCase(m_folder, logname);
    if (!QFileInfo(file).isFile())
        return;

    if (archive) {
        const QDate today = platform::clock().now().date();
        const QDateTime created = m_created ? m_created(file) : twpdial::mdlRHSched::get_file_created(file);
        if (created >= QDateTime(today, QTime(0, 0)))
            return;
        // The archive of the same name, if any, is replaced. When the move fails the log stays
        // where it is (the next lines go on into it) and the next day's first tick tries again:
        // deleting it would lose the day's lines.
        common::canmove(file, common::joinPath(m_folder, common::archiveLogName(today)));
        return;
    }

    const qint64 limit = qMax<qint64>(0, lengthLimit);
    // A link in the log's place is not read through (appendLine has said so).
    const int rfd = ::open(native(file).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (rfd < 0 && errno == ELOOP)
        return;
    if (rfd < 0)
        throw platform::fileError(errno, file);
    QFile in;
    if (!in.open(rfd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(rfd);
        throw platform::fileError(EIO, file);
    }
    const qint64 size = in.size();
    if (size <= limit)
        return;

    // Drop whole lines from the front until the rest is at most the limit: the rest begins after
    // the first line end at or past the size less the limit (or at the end, when none follows).
    // Only what is kept is read, a block at a time, so a line of any length costs no memory.
    if (!in.seek(size - limit - 1))
        throw platform::fileError(EIO, file);
    for (;;) {
        char block[64 * 1024];
        const qint64 n = in.read(block, sizeof block);
        if (n < 0)
            throw platform::fileError(EIO, file);
        const void* lf = n > 0 ? std::memchr(block, '\n', size_t(n)) : nullptr;
        if (lf) {
            if (!in.seek(in.pos() - n + (static_cast<const char*>(lf) - block) + 1))
                throw platform::fileError(EIO, file);
            break;
        }
        if (n == 0)
            break;  // no line end: nothing is kept
        platform::do_events();
    }

    // Copy the rest into the trim file, then put it in place of the log in one rename: the log is
    // never missing, and a failure on the way leaves it whole.
    const QString tmp = common::joinPath(m_folder, common::kLogTrimFileName);
    // Made afresh, so that the log it replaces gets the mode of a new file in its folder.
    ::unlink(native(tmp).constData());
    const int fd = platform::folders::openDataFile(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        throw platform::fileError(errno, tmp);
    bool ok = true;
    int failure = 0;
    while (ok && !in.atEnd()) {
        const QByteArray block = in.read(64 * 1024);
        if (block.isEmpty() && in.error() != QFileDevice::NoError) {
            ok = false;
            failure = EIO;
            break;
        }
        if (!writeAll(fd, block.constData(), block.size())) {
            ok = false;
            failure = errno;
        }
        platform::do_events();
    }
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        failure = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    in.close();
    if (!ok) {
        ::unlink(native(tmp).constData());
        throw platform::fileError(failure, tmp);
    }
    if (::rename(native(tmp).constData(), native(file).constData()) != 0)
        ::unlink(native(tmp).constData());  // the log stays untrimmed until the next day
    platform::do_events();
}

EngineLog& engineLog()
{
    static EngineLog log;
    return log;
}

QString logTimestamp(const QDateTime& t)
{
    // A pass writes dozens of lines a second: the text of a second is made once.
    static QDate lastDate;
    static QTime lastTime;
    static QString lastText;
    const QDate date = t.date();
    const QTime time = t.time();
    const QTime second = time.isValid() ? QTime(time.hour(), time.minute(), time.second()) : time;
    if (date == lastDate && second == lastTime && !lastText.isNull())
        return lastText;
    const QLocale locale = QLocale::system();
    lastText = locale.toString(date, QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(time, timeFormatWithSeconds(locale));
    lastDate = date;
    lastTime = second;
    return lastText;
}

bool keptInLog(char32_t c) { return c >= 32 && c <= 126 && c != u'|'; }

QString codePointName(char32_t c) { return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper(); }

QString escapeLogText(const QString& message)
{
    return escaped(message, [](char16_t u) { return keptInLog(u); });
}

}  // namespace twpdial

namespace twpdial::frmRHSched {

void LogIt(const QString& message_type, const QString& target_log, const QString& /*monitor_flag*/,
           const QString& message)
{
    twpdial::EngineLog& log = twpdial::engineLog();
    const bool general = message_type.toLower() == QLatin1String("general");
    const QString target = target_log.toLower();
    const bool toMonitor = target.contains(QLatin1String("monitor"));
    const bool toDisk = target.contains(QLatin1String("disk"));

    const QString escaped = twpdial::escapeLogText(message);

    // A line costs no turn of the event loop: it blocks nothing (it waits in memory during a
    // pass), and every wait lets the events run.
    if (toDisk && (general || log.logEnabled()))
        twpdial::logStep(errorPolicy(), [&] { log.appendLine(escaped); });
    if (toMonitor) {
        twpdial::logStep(errorPolicy(), [&] {
            if (twpdial::MonitorSink* sink = log.monitor())
                sink->monitorLine(escaped);
        });
    }
}

void trim_log(const QString& logname, bool archive, qint64 length)
{
    trapped(QStringLiteral("Procedure: trim_log"), [&] { twpdial::engineLog().trim(logname, archive, length); });
}

void LogCKMail(const QString& text)
{
    static const QString kCrLf = QStringLiteral("\r\n");
    static const QString kLf = QStringLiteral("\n");
    static const QString kMarker = QStringLiteral("<CRLF>");

    QString rest = text;
    while (!rest.isEmpty()) {
        // The separator that begins first; a CR LF pair begins before its own LF.
        int at = -1;
        int length = 0;
        for (const QString* sep : {&kCrLf, &kLf, &kMarker}) {
            const int i = rest.indexOf(*sep);
            if (i >= 0 && (at < 0 || i < at)) {
                at = i;
                length = int(sep->size());
            }
        }
        if (at < 0) {
            LogIt(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"), rest);
            return;
        }
        // Only blanks are trimmed, as the mail component pads its lines with them.
        QString line = rest.left(at);
        while (line.startsWith(QLatin1Char(' ')))
            line.remove(0, 1);
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        rest = rest.mid(at + length);
        if (!line.isEmpty())
            LogIt(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"), line);
        platform::do_events();
    }
}

}  // namespace twpdial::frmRHSched

namespace twpdial::mdlRHSched {

void logit(const QString& message_type, const QString& target_log, const QString& /*monitor_flag*/,
           const QString& message)
{
    twpdial::EngineLog& log = twpdial::engineLog();
    const bool general = message_type.toLower() == QLatin1String("general");
    if (!target_log.toLower().contains(QLatin1String("disk")))
        return;
    QString text = message;
    text.replace(QLatin1Char('|'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    if (general || log.logEnabled())
        twpdial::logStep(errorPolicy(), [&] { log.appendLine(text); });
}

QDateTime get_file_created(const QString& path)
{
    if (!common::isfile(path))
        return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    const QFileInfo info(path);
    const QDateTime born = info.birthTime();
    return born.isValid() ? born : info.lastModified();
}

}  // namespace twpdial::mdlRHSched
