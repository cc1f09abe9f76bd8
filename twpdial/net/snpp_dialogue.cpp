/*
 * Speaks SNPP in lock step over a borrowed TcpLines: each step is sent and its reply code awaited
 * before the next. That code lands in m_last, which judge turns into result flags and lastReply
 * hands to the caller. greet comes first because it sends nothing and just reads the server's
 * opening reply; sendPacket then runs a page, giving up at the first reply it cannot go on from.
 */
#include "twpdial/net/snpp_dialogue.h"

#include "platform/text/ansi_text.h"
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
        // The last character written decides, so "A\r\n\r\nB" becomes "A B".
        if (k == u' ' && out.endsWith(u' '))
            continue;
        out += k;
    }
    return out.trimmed();
}

QString snpp_data_block(const QString& packet)
{
    QString text = packet;
    // Pairs go first: were a lone CR replaced before them, "A\r\nB" would gain an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.startsWith(QLatin1Char('.')))
            line.prepend(QLatin1Char('.'));
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n.\r\n");
}

qint32 SnppDialogue::command(const QByteArray& line, const QString& shown)
{
    m_lines.SendTCPBytes(line + "\r\n", shown + QStringLiteral("\r\n"));
    return m_last = m_lines.GetTCPResponse(kReplySeconds);
}

bool SnppDialogue::greet() { return (m_last = m_lines.GetTCPResponse(kReplySeconds)) == 220; }

bool SnppDialogue::login(const WireId& password)
{
    return command("LOGI " + password.bytes(), QStringLiteral("LOGI ") + kHiddenSecret) == 250;
}

void SnppDialogue::reset() { command("RESE", QStringLiteral("RESE")); }

void SnppDialogue::quit() { command("QUIT", QStringLiteral("QUIT")); }

void SnppDialogue::judge(SnppPacketResult& r, bool atPage)
{
    // Codes in neither group, 503 for one, set no flag: the packet is just not accepted.
    if (m_last == 500 || m_last == 550 || m_last == 554) {
        if (atPage && m_last == 550)
            detail(QStringLiteral("The carrier rejected the recipient's ID/PIN number"));
        r.permanent_failure = true;
    } else if ((m_last >= 400 && m_last <= 499) || m_last < 0) {
        r.stop_after_message = true;
    }
}

SnppPacketResult SnppDialogue::sendPacket(const WireId& pagerId, const QString& text)
{
    SnppPacketResult r;
    const QByteArray page = "PAGE " + pagerId.bytes();
    if (command(page, QString::fromLatin1(page)) != 250) {
        judge(r, true);
        return r;
    }
    // A refusal of DATA is not judged: the reply to MESS overwrites m_last, so a 500 here does not
    // by itself fail the packet.
    if (command("DATA", QStringLiteral("DATA")) == 354) {
        // The text goes in the code page, as its filters left it.
        const QString block = snpp_data_block(text);
        // The block brings its own line ends and closing dot, so it bypasses command, which would
        // append another CR LF.
        m_lines.SendTCPBytes(platform::to_ansi(block), block);
        m_last = m_lines.GetTCPResponse(kReplySeconds);
    } else {
        // The single-line form holds printable ASCII only.
        const QString mess = QStringLiteral("MESS ") + snpp_single_line(text);
        command(mess.toLatin1(), mess);
    }
    if (m_last != 250) {
        judge(r, false);
        return r;
    }
    m_lines.SendTCPBytes("SEND\r\n", QStringLiteral("SEND\r\n"));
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
