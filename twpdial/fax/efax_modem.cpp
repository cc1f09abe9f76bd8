/*
 * Runs efix and efax as child processes and turns efax's session log into fax status reports.
 * convert blocks until efix has ended and returns the page files in order, while start returns at
 * once and the rest is driven by QProcess signals. Output passes from readOutput through
 * session_text to line, which moves the status on through report and so to onStatus. finished
 * takes what output is left and reports the outcome from the exit status and the last lines kept.
 * m_process belongs to this object, and release is the one place that deletes it, called by start
 * before a new call and by the destructor.
 */
#include "twpdial/fax/efax_modem.h"

#include "common/modcomm.h"
#include "platform/seams/wait.h"
#include "twpdial/fax/fax_document.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

namespace twpdial {

namespace {

// The values given out as FaxStatus::code. A call that succeeds goes through 6, 7, 18 and 16; one
// that fails goes to 16 without 18.
constexpr int kSettingUp = 6;
constexpr int kConnected = 7;
constexpr int kEnded = 16;
constexpr int kFaxDone = 18;

// efax's session lines begin with the program's name and a time stamp.
QString session_text(const QString& line)
{
    // The hour part is optional: "efax: 14:07:09 opened /dev/ttyS0" and "efax: 07:09 opened
    // /dev/ttyS0" both give "opened /dev/ttyS0". A line without the stamp is only trimmed.
    static const QRegularExpression stamp(QStringLiteral("^efax: (?:\\d+:)?\\d+:\\d+ "));
    QString text = line;
    text.remove(stamp);
    return text.trimmed();
}

// efax's closing line "done, returning 1 (number busy or modem in use)" is the only word on some
// failures (a busy line prints no error line): its reason says why.
QString closing_reason(const QString& line)
{
    static const QRegularExpression closing(QStringLiteral("^done, returning \\d+ \\((.+)\\)$"));
    const QRegularExpressionMatch m = closing.match(line);
    // The example above gives "number busy or modem in use". A line of another shape is returned
    // whole, so the description still says something.
    return m.hasMatch() ? m.captured(1) : line;
}

QString last_line(const QByteArray& output)
{
    const QList<QByteArray> lines = output.trimmed().split('\n');
    return lines.isEmpty() ? QString() : QString::fromLocal8Bit(lines.last()).trimmed();
}

}  // namespace

EfaxModem::EfaxModem(QString efix, QString efax) : m_efix(std::move(efix)), m_efax(std::move(efax))
{
    m_killTimer.setSingleShot(true);
    QObject::connect(&m_killTimer, &QTimer::timeout, this, [this] {
        if (m_process && m_process->state() != QProcess::NotRunning)
            m_process->kill();
    });
}

EfaxModem::~EfaxModem() { release(); }

QStringList EfaxModem::convert(const QString& textFile, const QString& folder, QString* problem)
{
    const auto fail = [&](const QString& why) {
        if (problem)
            *problem = why;
        return QStringList();
    };
    const QString program = QStandardPaths::findExecutable(m_efix);
    if (program.isEmpty())
        return fail(QStringLiteral("Unable to convert the fax: %1 is not installed").arg(m_efix));
    QProcess efix;
    // Error output joins the normal output, so last_line can quote efix's own complaint when it
    // fails.
    efix.setProcessChannelMode(QProcess::MergedChannels);
    efix.start(program,
               {QStringLiteral("-i"), QStringLiteral("text"), QStringLiteral("-n"),
                QDir(folder).filePath(QStringLiteral("page.%03d")), textFile});
    if (!efix.waitForFinished(kConvertMs)) {
        efix.kill();
        // Gives the killed efix up to a second to end before its QProcess goes out of scope.
        efix.waitForFinished(1000);
        return fail(QStringLiteral("Unable to convert the fax: %1 did not finish").arg(m_efix));
    }
    if (efix.exitStatus() != QProcess::NormalExit || efix.exitCode() != 0)
        return fail(QStringLiteral("Unable to convert the fax: ") + last_line(efix.readAll()));
    QStringList pages;
    // The three-digit numbers make name order the page order (page.002 before page.010). Every
    // page.* file in the folder is taken, so one left from an earlier document would be sent as
    // well.
    for (const QString& name : QDir(folder).entryList({QStringLiteral("page.*")}, QDir::Files, QDir::Name))
        pages << QDir(folder).filePath(name);
    if (pages.isEmpty())
        return fail(QStringLiteral("Unable to convert the fax: no page was made"));
    return pages;
}

void EfaxModem::start(const FaxCall& call)
{
    // Ends any earlier call first, without a report, so its late output cannot reach the status
    // that is reset below.
    release();
    m_status = {};
    m_pending.clear();
    m_lastError.clear();
    m_lastLine.clear();
    m_device = call.device;
    m_number = call.number;
    // Setting up from now on; "Dialing" is said once efax has the port open (a port it cannot
    // open ends the call with nothing dialled).
    m_status.code = kSettingUp;

    const QString program = QStandardPaths::findExecutable(m_efax);
    if (program.isEmpty()) {
        m_status.error = 127;
        m_status.description = QStringLiteral("%1 is not installed").arg(m_efax);
        report(kEnded, QStringLiteral("Call ended"));
        return;
    }
    const QStringList args = efax_arguments(call.device, call.faxClass, call.init, call.number, call.pages);

    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(m_process, &QProcess::readyRead, this, &EfaxModem::readOutput);
    QObject::connect(m_process, &QProcess::finished, this, &EfaxModem::finished);
    QObject::connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        // Qt emits no finished signal for a program that failed to start, so the end is reported
        // here. Other errors are left to finished, or the call would end twice.
        if (e == QProcess::FailedToStart) {
            m_status.error = 127;
            m_status.description = m_process->errorString();
            report(kEnded, QStringLiteral("Call ended"));
        }
    });
    platform::beforeSend();
    m_process->start(program, args);
}

int EfaxModem::lineState() const { return !m_process || m_process->state() == QProcess::NotRunning ? 1 : 0; }

void EfaxModem::abort()
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    m_process->terminate();
    // A second abort does not restart a running timer, so repeated requests cannot put off the
    // kill. The end of the call is still reported by finished.
    if (!m_killTimer.isActive())
        m_killTimer.start(kKillAfterMs);
}

void EfaxModem::release()
{
    m_killTimer.stop();
    if (!m_process)
        return;
    QProcess* p = m_process;
    // The member is cleared and the signals are cut before the kill, so the dying process cannot
    // call finished and report an end for a call already given up.
    m_process = nullptr;
    p->disconnect(this);
    if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
    }
    delete p;
}

void EfaxModem::readOutput()
{
    if (!m_process)
        return;
    // Bytes are gathered until a line feed arrives and only then decoded, so a line or a
    // multi-byte character split between two reads comes out whole.
    m_pending += m_process->readAll();
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString text = session_text(QString::fromLocal8Bit(m_pending.left(end)));
        m_pending.remove(0, end + 1);
        if (!text.isEmpty())
            line(text);
    }
}

void EfaxModem::line(const QString& text)
{
    // Kept for each line, errors included, because finished falls back on it when no "Error: "
    // line was seen. The tests on code and text below let "Dialing" and "Connected" be reported
    // once per call: report fills the text, then moves the code off 6.
    m_lastLine = text;
    if (text.startsWith(QLatin1String("Error: ")))
        m_lastError = text.mid(7);
    else if (m_status.code == kSettingUp && m_status.text.isEmpty() && text.startsWith(QLatin1String("opened ")))
        report(kSettingUp, QStringLiteral("Dialing ") + m_number);
    else if (m_status.code == kSettingUp && text.contains(QLatin1String("connected")))
        report(kConnected, QStringLiteral("Connected"));
}

void EfaxModem::finished(int exitCode, QProcess::ExitStatus exitStatus)
{
    m_killTimer.stop();
    // The last output has to be read before the outcome is worked out, since it may hold the error
    // or closing line. A final line without a line feed is still in m_pending and is handed on
    // separately.
    readOutput();
    if (!m_pending.isEmpty()) {
        line(session_text(QString::fromLocal8Bit(m_pending)));
        m_pending.clear();
    }
    if (exitStatus == QProcess::NormalExit && exitCode == 0) {
        m_status.description = QStringLiteral("Fax transmitted");
        report(kFaxDone, QStringLiteral("Fax transmitted"));
        report(kEnded, QStringLiteral("Call ended"));
        return;
    }
    // A process ended by a signal has no exit code of its own, so 255 stands for it. For the
    // description an error line comes first, then the closing reason, then the fixed text.
    m_status.error = exitStatus == QProcess::NormalExit ? exitCode : 255;
    m_status.description = !m_lastError.isEmpty() ? explained(m_lastError)
        : exitStatus == QProcess::NormalExit      ? closing_reason(m_lastLine)
                                                  : QStringLiteral("efax ended abnormally");
    report(kEnded, QStringLiteral("Call ended"));
}

QString EfaxModem::explained(const QString& error) const
{
    // "can't open serial port /dev/ttyS0: Permission denied": the user is not allowed the port.
    if (error.startsWith(QLatin1String("can't open serial port")) && error.endsWith(QLatin1String("Permission denied")))
        return error + common::modCOMM::PortAccessHint(m_device);
    return error;
}

void EfaxModem::report(int code, const QString& text)
{
    m_status.code = code;
    m_status.text = text;
    if (onStatus)
        onStatus(m_status);
}

}  // namespace twpdial
