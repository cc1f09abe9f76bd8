#include "twpdial/engine/tcp_lines.h"

#include "common/log_excerpt.h"
#include "platform/text/ansi_text.h"
#include "platform/seams/clock.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/tw_error.h"
#include "platform/seams/wait.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/engine_state.h"
#include "twpdial/engine/tcp_control.h"

namespace twpdial {

namespace {

void logLine(const QString& text)
{
    twpdial::frmRHSched::LogIt(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                               text);
}

bool tracing() { return engineLog().logDetail(); }

// How often the wait looks at its deadline and the connection while no data comes.
constexpr qint64 kPollMs = 100;
// How long a final line may wait for its line end.
constexpr qint64 kLineEndWaitMs = 500;

// The first three characters from "200" to "999", compared as text.
bool qualifies(const QString& buffer)
{
    if (buffer.size() <= 3)
        return false;
    const QString code = buffer.left(3);
    return code >= QLatin1String("200") && code <= QLatin1String("999");
}

qint32 leadingDigits(const QString& code)
{
    qint32 n = 0;
    for (const QChar c : code) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        n = n * 10 + (c.unicode() - '0');
    }
    return n;
}

QString stateName(int state)
{
    const QStringList& names = twpdial::mdlRHSched::winsock_state_names();
    if (state < 0 || state >= names.size())
        throw platform::TwError(9, QStringLiteral("Subscript out of range"));
    return names.at(state);
}

}  // namespace

qsizetype line_end(const QString& buffer)
{
    const qsizetype cr = buffer.indexOf(QLatin1Char('\r'));
    if (cr < 0)
        return buffer.indexOf(QLatin1Char('\n'));
    if (cr + 1 < buffer.size() && buffer.at(cr + 1) == QLatin1Char('\n'))
        return cr + 1;
    return cr;
}

bool TcpLines::readInto(QString& buffer, qint64& total)
{
    const QByteArray bytes = m_control.GetData(m_max - total + 1);
    total += bytes.size();
    buffer += platform::from_ansi(bytes);
    return total <= m_max;
}

bool TcpLines::awaitLineEnd(QString& buffer, qint64& total)
{
    const qint64 until = platform::clock().monotonicMs() + kLineEndWaitMs;
    while (!buffer.contains(QLatin1Char('\r')) && !buffer.contains(QLatin1Char('\n'))) {
        const qint64 left = until - platform::clock().monotonicMs();
        if (left <= 0 || m_control.State() != common::TcpControl::Connected)
            break;
        m_control.WaitForData(left);
        if (!readInto(buffer, total))
            return false;
    }
    return true;
}

qint32 TcpLines::replyWait(qint32 Timeout, QString* fullText)
{
    try {
        qint32 result = 0;
        const qint64 deadline = platform::clock().monotonicMs() + qint64(Timeout) * 1000;
        bool done = false;
        bool tooLong = false;
        QString buffer;
        qint64 total = 0;
        // However long the reply, the log keeps a bounded part of it.
        common::LogShare share;
        if (fullText)
            fullText->clear();

        while (m_control.State() == common::TcpControl::Connected && platform::clock().monotonicMs() < deadline
               && !done) {
            if (!readInto(buffer, total)) {
                tooLong = true;
                break;
            }
            if (qualifies(buffer)) {
                if (buffer.at(3) == QLatin1Char('-')) {
                    const qsizetype end = line_end(buffer);
                    if (end >= 0) {
                        const QString line = buffer.left(end + 1);
                        if (tracing()) {
                            const QString kept = share.take(line);
                            if (!kept.isEmpty())
                                logLine(QStringLiteral("Received:") + kept);
                        }
                        if (fullText)
                            *fullText += line;
                        buffer.remove(0, end + 1);
                        // The lines behind it may be here already.
                        continue;
                    }
                } else {
                    done = true;
                    result = leadingDigits(buffer.left(3));
                    // The final line is complete once its line end is in; only when it is not
                    // does the wait go on, for at most half a second.
                    if (!readInto(buffer, total) || !awaitLineEnd(buffer, total)) {
                        tooLong = true;
                        break;
                    }
                    // A hang-up that came with the reply is seen before the state is read.
                    platform::do_events();
                    break;
                }
            }
            // The next look comes as soon as more data arrives (at the latest after 0.1 s).
            m_control.WaitForData(qBound<qint64>(0, deadline - platform::clock().monotonicMs(), kPollMs));
        }

        if (tooLong) {
            logLine(QStringLiteral("Reply longer than ") + QString::number(m_max)
                    + QStringLiteral(" bytes - connection dropped"));
            m_control.Abort();
            buffer.clear();
        }
        if (fullText)
            *fullText += buffer;

        const QString rest = share.take(buffer) + share.leftOut();
        const int state = m_control.State();
        if (state == common::TcpControl::Connected) {
            if (!done)
                result = -1;
            if (tracing())
                logLine(done ? QStringLiteral("Received:") + rest : QStringLiteral("No Response"));
            return result;
        }
        QString line = QStringLiteral("Disconnected - State: ") + stateName(state);
        if (done)
            line += QStringLiteral("  Data: ") + rest;
        logLine(line);
        return -2;
    } catch (const platform::ProgramExit&) {
        throw;
    } catch (...) {
        return 0;
    }
}

qint32 TcpLines::GetTCPResponse(qint32 Timeout) { return replyWait(Timeout, nullptr); }

qint32 TcpLines::GetTCPResponseAndText(qint32 Timeout, QString& FullText) { return replyWait(Timeout, &FullText); }

QString TcpLines::GetTCPData()
{
    try {
        return platform::from_ansi(m_control.GetData(m_max));
    } catch (const platform::ProgramExit&) {
        throw;
    } catch (...) {
        return {};
    }
}

bool TcpLines::SendTCPData(const QString& dataout) { return SendTCPData(dataout, dataout); }

bool TcpLines::SendTCPData(const QString& dataout, const QString& shownAs)
{
    bool ok = false;
    const QByteArray bytes = platform::to_ansi(dataout, &ok);
    if (!ok) {
        // A character without a code would go out as "?": the peer would act on another text.
        logLine(QStringLiteral("Unable to send, a character has no code on the line: ")
                + shownAs.section(QLatin1Char('\r'), 0, 0));
        return false;
    }
    SendTCPBytes(bytes, shownAs);
    return true;
}

void TcpLines::SendTCPBytes(const QByteArray& bytes, const QString& shownAs)
{
    try {
        if (m_control.State() != common::TcpControl::Connected) {
            logLine(QStringLiteral("Unable to send, connection lost"));
            return;
        }
        // What a server said that nobody waited for does not belong to the next reply.
        while (!m_control.GetData(m_max).isEmpty()) {}
        // The trace goes to the file with the lines before it, before the bytes go out: its line
        // is in the file when the call returns, and a kill loses no line of what the peer has.
        if (tracing())
            logLine(QStringLiteral("Sent:") + shownAs);
        platform::beforeSend();
        m_control.SendData(bytes);
    } catch (const platform::ProgramExit&) {
        throw;
    } catch (...) {
        logLine(QStringLiteral("Unable to send to host"));
    }
}

int TcpLines::WaitForConnection(qint32 Timeout)
{
    const auto settled = [this] {
        const int state = m_control.State();
        return state < common::TcpControl::ResolvingHost || state > common::TcpControl::Connecting;
    };
    platform::waiter().waitUntil(settled, qint64(Timeout) * 1000);
    return m_control.State();
}

}  // namespace twpdial

namespace twpdial::frmRHSched {

QString DataFormat(QString& iBody)
{
    QString stuffed = iBody;
    stuffed.replace(QLatin1String("\r\n."), QLatin1String("\r\n.."));
    if (stuffed.startsWith(QLatin1Char('.')))
        stuffed.prepend(QLatin1Char('.'));
    iBody = stuffed;
    return stuffed;
}

}  // namespace twpdial::frmRHSched
