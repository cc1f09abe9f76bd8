/*
 * Runs one SMTP conversation over an already connected line and gathers its result in m_out. run
 * waits for the greeting, checks the addresses, says Ehlo or Helo, tries the log-on and sends the
 * packets one after the other until one fails. Commands go through command or secret, which both
 * store the reply code in last_reply, so that field always shows the latest answer. Once the
 * server has greeted, every path ends with Quit.
 */
#include "twpdial/net/smtp_dialogue.h"

#include "platform/text/ansi_text.h"
#include "platform/seams/clock.h"
#include "twpdial/engine/base64.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/run_report.h"
#include "twpdial/engine/status_lines.h"
#include "twpdial/engine/tcp_lines.h"
#include "twpdial/engine/time_zone.h"
#include "twpdial/net/smtp_text.h"

#include <QHostInfo>

namespace twpdial {

namespace {

constexpr qint32 kStatusKind = 3;
using report::detail;

void status(QString text) { twpdial::frmRHSched::SendToClient(text, kStatusKind); }

bool refused(qint32 code) { return code >= 500; }

}  // namespace

// number counts from 1 and must not exceed the packet count. With three packets the second gets
// the subject "Alert 2of3"; a single packet keeps its subject unchanged. Each call asks
// unique_number again, so packets built within the same moment can still differ in their
// Message-ID.
QString mail_packet_text(const SmtpMessage& message, const QString& domain, const QString& subject, int number,
                         bool foldedReceived)
{
    const QDateTime now = platform::clock().now().toTimeZone(platform::clock().zone());
    const qint32 unique = message.unique_number ? message.unique_number() : 0;
    const qsizetype count = message.packets.size();
    MailHeader h;
    h.folded_received = foldedReceived;
    h.from_domain = domain;
    h.recipient_address = message.recipient_address;
    h.sender_address = message.sender_address;
    h.subject = subject;
    if (count > 1)
        h.subject += QStringLiteral(" %1of%2").arg(number).arg(count);
    h.received_id = mail_id(now);
    h.message_id = h.received_id + QLatin1Char('.') + QString::number(unique);
    h.utc_date = twpdial::mdlRHSched::rfc822_utc_date();
    h.local_date = twpdial::frmRHSched::LocalTime();
    return mail_text(h, message.packets.at(number - 1));
}

qint32 SmtpDialogue::command(const QString& line, qint32 timeout)
{
    m_lines.SendTCPData(line + QStringLiteral("\r\n"));
    return m_out.last_reply = m_lines.GetTCPResponse(timeout);
}

// line goes to the server, while shown is what the trace gets in its place. SmtpAuth reaches the
// connection through this method, so its replies land in last_reply too.
qint32 SmtpDialogue::secret(const QString& line, const QString& shown, QString* text)
{
    m_lines.SendTCPData(line + QStringLiteral("\r\n"), shown);
    if (text)
        return m_out.last_reply = m_lines.GetTCPResponseAndText(30, *text);
    return m_out.last_reply = m_lines.GetTCPResponse(30);
}

SmtpOutcome SmtpDialogue::run()
{
    // Starts from a clean outcome, so flags from an earlier run cannot leak into this one.
    m_out = {};
    // A greeting without a domain says nothing about who is sending; the host name does.
    m_domain = m_msg.from_domain.isEmpty() ? QHostInfo::localHostName() : m_msg.from_domain;

    // Without a 220 the conversation ends at once, with connected still false and no Quit sent.
    if ((m_out.last_reply = m_lines.GetTCPResponse(30)) != 220)
        return m_out;
    m_out.connected = true;

    // Refused addresses never reach the wire: they could end a command early or add one.
    for (const QString& address : {m_msg.from_address, m_msg.recipient_address}) {
        // An address problem lies in the message itself, so it is marked permanent, and the
        // session closes before Ehlo.
        const QString problem = mail_address_problem(QStringLiteral("address"), address);
        if (!problem.isEmpty()) {
            detail(problem);
            m_out.permanent_failure = true;
            detail(QStringLiteral("Closing connection"));
            status(QStringLiteral("Disconnecting"));
            command(QStringLiteral("Quit"), 10);
            return m_out;
        }
    }

    QString ehloText;
    m_lines.SendTCPData(QStringLiteral("Ehlo ") + m_domain + QStringLiteral("\r\n"));
    bool greeted = (m_out.last_reply = m_lines.GetTCPResponseAndText(30, ehloText)) == 250;
    // Helo is the fallback for a server that does not answer Ehlo with 250. If both fail, no mail
    // is tried and only the closing exchange follows, with permanent_failure left false.
    if (!greeted)
        greeted = command(QStringLiteral("Helo ") + m_domain) == 250;

    if (greeted) {
        authenticate(ehloText);
        for (int n = 1; n <= m_msg.packets.size(); ++n) {
            if (!sendPacket(n)) {
                // An earlier packet has already set this flag. If packet 2 of 3 fails, packet 1
                // has been accepted, yet the message as a whole must not count as sent.
                m_out.message_sent = false;
                break;
            }
        }
    }

    if (m_out.message_sent && m_msg.on_sent)
        m_msg.on_sent();
    detail(QStringLiteral("Closing connection"));
    status(QStringLiteral("Disconnecting"));
    // Overwrites last_reply with the answer to Quit, so after a full conversation the result of
    // the mail has to be read from the flags.
    command(QStringLiteral("Quit"), 10);
    return m_out;
}

void SmtpDialogue::authenticate(const QString& ehloText)
{
    // Types 0 and 2 send no log-on at all.
    const qint64 type = m_msg.auth_type;
    if (type == 0 || type == 2)
        return;
    const QString offered = ehloText.toLower();
    SmtpAuth auth(
        [this](const QString& line, const QString& shown, QString* text) { return secret(line, shown, text); },
        m_msg.auth_user, m_msg.auth_pass);
    bool authenticated = false;
    // Type 1 goes from CRAM-MD5 to PLAIN to LOGIN, taking only what the Ehlo text mentions and
    // stopping at the first success. Types 3, 4 and 5 try their one mechanism without looking at
    // the offer.
    if (type == 3 || (type == 1 && offered.contains(QStringLiteral("cram-md5"))))
        authenticated = auth.cramMd5();
    if (type == 4 || (type == 1 && offered.contains(QStringLiteral("plain")) && !authenticated))
        authenticated = auth.plain();
    if (type == 5 || (type == 1 && offered.contains(QStringLiteral("login")) && !authenticated))
        authenticated = auth.login();
    // A failed log-on is only logged; the packets are tried all the same, and the server's replies
    // to them decide the outcome.
    if (!authenticated)
        detail(QStringLiteral("Authentication not available on server - trying without authentication"));
}

bool SmtpDialogue::sendPacket(int number)
{
    const qsizetype count = m_msg.packets.size();
    if (count > 1)
        detail(QStringLiteral("Working on packet %1 of %2").arg(number).arg(count));

    // In this transaction a 550 to the sender, recipient or text sets permanent_failure, while a
    // 451 leaves it false. The comma expressions below store that flag and then return false.
    qint32 code = command(QStringLiteral("Mail From:<") + m_msg.from_address + QLatin1Char('>'));
    if (code == 250)
        code = command(QStringLiteral("Rcpt To:<") + m_msg.recipient_address + QLatin1Char('>'));
    else
        return (m_out.permanent_failure = refused(code)), false;
    if (!recipient_taken(code))
        return (m_out.permanent_failure = refused(code)), false;
    // Any reply but 354 fails the packet without marking the failure permanent.
    if (command(QStringLiteral("Data")) != 354)
        return false;

    detail(QStringLiteral("Sending message"));
    status(QStringLiteral("Sending to\r\n") + m_msg.full_name);

    // Sent directly rather than through command, which would append a line end and wait only 30
    // seconds by default.
    m_lines.SendTCPData(mail_packet_text(m_msg, m_domain, m_msg.subject_text, number, true));
    code = m_out.last_reply = m_lines.GetTCPResponse(kMailTextReplySeconds);
    if (code != 250)
        return (m_out.permanent_failure = refused(code)), false;
    m_out.message_sent = true;
    detail(QStringLiteral("Message sent"));
    return true;
}

}  // namespace twpdial
