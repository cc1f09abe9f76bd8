#include "twpdial/net/snpp_dialogue.h"

#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/run_report.h"
#include "twpdial/engine/tcp_lines.h"

namespace twpdial {

namespace {

constexpr qint32 kReplySeconds = 30;

using report::detail;

}  // namespace

QString snpp_single_line(const QString& packet)
{
    QString out;
    out.reserve(packet.size());
    for (const QChar c : packet) {
        const QChar k = (c.unicode() < 32 || c.unicode() > 127) ? QChar(u' ') : c;
        if (k == u' ' && out.endsWith(u' '))
            continue;
        out += k;
    }
    return out.trimmed();
}

QString snpp_data_block(const QString& packet)
{
    QString text = packet;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.startsWith(QLatin1Char('.')))
            line.prepend(QLatin1Char('.'));
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n.\r\n");
}

qint32 SnppDialogue::command(const QString& line, const QString& shown)
{
    m_lines.SendTCPData(line + QStringLiteral("\r\n"), shown);
    return m_last = m_lines.GetTCPResponse(kReplySeconds);
}

bool SnppDialogue::greet() { return (m_last = m_lines.GetTCPResponse(kReplySeconds)) == 220; }

bool SnppDialogue::login(const QString& password)
{
    return command(QStringLiteral("LOGI ") + password.trimmed(), QStringLiteral("LOGI ****")) == 250;
}

void SnppDialogue::reset() { command(QStringLiteral("RESE"), QStringLiteral("RESE")); }

void SnppDialogue::quit() { command(QStringLiteral("QUIT"), QStringLiteral("QUIT")); }

void SnppDialogue::judge(SnppPacketResult& r, bool atPage)
{
    if (m_last == 500 || m_last == 550 || m_last == 554) {
        if (atPage && m_last == 550)
            detail(QStringLiteral("The carrier rejected the recipient's ID/PIN number"));
        r.permanent_failure = true;
    } else if ((m_last >= 400 && m_last <= 499) || m_last < 0) {
        r.stop_after_message = true;
    }
}

SnppPacketResult SnppDialogue::sendPacket(const QString& pagerId, const QString& text)
{
    SnppPacketResult r;
    const QString page = QStringLiteral("PAGE ") + pagerId;
    if (command(page, page) != 250) {
        judge(r, true);
        return r;
    }
    if (command(QStringLiteral("DATA"), QStringLiteral("DATA")) == 354) {
        const QString block = snpp_data_block(text);
        m_lines.SendTCPData(block);
        m_last = m_lines.GetTCPResponse(kReplySeconds);
    } else {
        const QString mess = QStringLiteral("MESS ") + snpp_single_line(text);
        command(mess, mess);
    }
    if (m_last != 250) {
        judge(r, false);
        return r;
    }
    m_lines.SendTCPData(QStringLiteral("SEND\r\n"));
    QString replyText;
    m_last = m_lines.GetTCPResponseAndText(kReplySeconds, replyText);
    if (m_last == 250 || m_last >= 800) {
        r.accepted = true;
        return r;
    }
    judge(r, false);
    return r;
}

}  // namespace twpdial
