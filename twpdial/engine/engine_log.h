#pragma once
// The engine's activity log: one text file in the global database folder (common/log_file.h),
// opened, appended and closed for every line, or kept open for appending while a delivery pass
// runs (EngineLog::PassHold), and a live copy of most lines for the main window's activity
// monitor.
//
// A line of the file is the date and time in the regional short format (with seconds), two blanks
// and the message in its escaped form: characters from blank to "~" stay, the bar and every other
// character become "<code>" (or "<U+0416>" for one the code page has no code for), so one call
// always makes exactly one line. Lines end with CR LF.
//
// The log level decides what reaches the file: "general" lines always, other ("detail") lines at
// levels 1 and 2; level 2 also turns on the byte traces that the modem and TCP code write. A line
// addressed to the monitor reaches it at every level.
//
// Once a day the poll timer calls twpdial::frmRHSched::trim_log: in archive mode a log begun before today
// is renamed to "M-D-YYYY.log" (today's date); otherwise whole lines are dropped from its front
// until it is at most the length limit. Neither ever deletes the log: a failed move or rename
// leaves it as it was.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

namespace twpdial {

// Where monitor lines go: the status-line sender to the main window (kind "monitor").
class MonitorSink {
public:
    virtual ~MonitorSink() = default;
    virtual void monitorLine(const QString& line) = 0;
};

// The log's place, level and monitor: the engine's one instance is engineLog().
class EngineLog {
public:
    // The global database folder (with or without a trailing separator).
    void setFolder(const QString& folder)
    {
        closeHeld();
        m_folder = folder;
    }
    const QString& folder() const { return m_folder; }
    // The log file: "TWP.log" in the folder, or the file that matches it in another letter case.
    QString path() const;

    // nullptr: monitor lines are dropped.
    void setMonitor(MonitorSink* sink) { m_monitor = sink; }
    MonitorSink* monitor() const { return m_monitor; }

    // From the setting logging.level: 0 general lines only, 1 detail lines too, 2 byte traces too;
    // any other value keeps the flags as they are (both clear at start).
    void setLevel(qint64 level);
    void clearLevel() { m_logEnabled = m_logDetail = false; }
    bool logEnabled() const { return m_logEnabled; }  // detail lines reach the file
    bool logDetail() const { return m_logDetail; }  // byte traces are written

    // How the creation time of the log is found (tests replace it); default
    // twpdial::mdlRHSched::get_file_created.
    void setCreationLookup(std::function<QDateTime(const QString&)> lookup);

    // Appends one line (the present date and time, two blanks, text) to the file, creating it when
    // missing. text is written as given. While a PassHold lives the line waits in memory, in
    // order, until writeHeld() (at the latest before the next send to a peer, wait, database
    // write or the pass's end). Raises a file error (platform::TwError 52..76) when the file
    // cannot be opened or written. A symbolic link in the log's place is not written through: the
    // line is dropped, and the first refusal of that link is told to the monitor and stderr.
    void appendLine(const QString& text) const;

    // Writes the lines waiting in memory in one append; raises a file error as appendLine does
    // (the lines then stay waiting).
    void writeHeld() const;
    // The most a hold keeps in memory before it writes.
    static constexpr qsizetype kHeldBytes = 64 * 1024;

    // While one lives, the file stays open between lines (a pass writes a few dozen lines a
    // message), its lines wait in memory for the next wait or database write, and the main
    // window's records wait with them (platform::ipc::MainWindowClient::setPostsHeld). Each line is still appended whole at the end of the file, so other programs
    // reading it, or appending as well, see what they saw before; a log deleted or moved away
    // meanwhile (the main program's purge) is created again at the first write after the kernel's
    // notice of it came with the events (without an event loop: at the next write).
    class PassHold {
    public:
        explicit PassHold(EngineLog& log);
        ~PassHold();
        PassHold(const PassHold&) = delete;
        PassHold& operator=(const PassHold&) = delete;

    private:
        EngineLog& m_log;
    };
    // Closes a file kept open (before the log is renamed or replaced).
    void closeHeld() const;

    // The daily archive or trim of the file logname in the folder (see above). Raises a file
    // error when the log cannot be read or the trimmed copy cannot be written; the log is then
    // unchanged.
    void trim(const QString& logname, bool archive, qint64 lengthLimit) const;

private:
    // True when file is a symbolic link (told once); false when the failure has another cause.
    bool refuseLink(const QString& file) const;

    QString m_folder;
    mutable QString m_refusedLink;  // the link last told of; cleared once a line is written
    MonitorSink* m_monitor = nullptr;
    bool m_logEnabled = false;
    bool m_logDetail = false;
    std::function<QDateTime(const QString&)> m_created;
    int m_holds = 0;
    mutable int m_heldFd = -1;
    mutable bool m_nameWatched = false;  // the kernel tells when the held file loses its name
    mutable QByteArray m_held;  // lines not yet written, in the file's code page
};

EngineLog& engineLog();

// Writes the log's lines held back during a pass (a failure goes to the error routine as
// "Procedure: logit" and is tried again). Runs before every wait of a pass and before
// anything is sent to a peer (platform::beforeSend).
void write_held_lines();
// The held lines, then the main window's records held back (which otherwise go at most a moment
// later, platform/ipc/main_window_link.h). Runs before each write of the queue: a message's
// outcome is its end.
void write_held_output();

// The date and time that begins every line: the regional short date, one blank, the regional
// short time with seconds added where the region's short form has none.
QString logTimestamp(const QDateTime& t);

// The escaped form of a message (see above); characters above "~" are written with their code in
// the single-byte code page (platform/text/ansi_text.h: an e acute becomes <233>, the euro sign <128>),
// and one the code page has no code for by its code point (a capital zhe becomes <U+0416>).
QString escapeLogText(const QString& message);
// True for a character the escaped form writes as itself: blank to "~", but for the bar.
bool keptInLog(char32_t c);
// A code point as the log names it: "U+0416", at least four upper-case hex digits.
QString codePointName(char32_t c);

}  // namespace twpdial

namespace twpdial::frmRHSched {

// Logs one message. message_type "general" (any letter case) reaches the file at every level,
// anything else only at levels 1 and 2; target_log names the destinations by the words "disk"
// and "monitor" in it; monitor_flag has no effect. A failed write goes to twpdial::frmRHSched::errorsub as
// "Procedure: logit" and is tried again.
void LogIt(const QString& message_type, const QString& target_log, const QString& monitor_flag, const QString& message);

// The daily archive or trim of the log (logname "TWP.log"), with the settings logging.archive and
// logging.length as read by the caller. Failures go to twpdial::frmRHSched::errorsub as
// "Procedure: trim_log" and the step is tried again.
void trim_log(const QString& logname, bool archive, qint64 length);

// Logs a multi-line text (a mail conversation) as one "detail" line per text line; the lines are
// split at CR LF, LF or the text "<CRLF>" and trimmed; empty lines are left out.
void LogCKMail(const QString& text);

}  // namespace twpdial::frmRHSched

namespace twpdial::mdlRHSched {

// The module's log call: writes the file only (never the monitor), with bars and carriage returns
// turned into blanks and nothing else changed. Failures go to twpdial::mdlRHSched::errorsub as
// "Procedure: logit".
void logit(const QString& message_type, const QString& target_log, const QString& monitor_flag, const QString& message);

// The creation time of a file (its modification time where the file system keeps no creation
// time); 30 December 1899 for a path that does not exist.
QDateTime get_file_created(const QString& path);

}  // namespace twpdial::mdlRHSched
