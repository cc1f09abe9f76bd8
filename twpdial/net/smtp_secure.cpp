/*
 * Holds one mail conversation on a socket whose encryption is there from the connection on or is
 * switched on by STARTTLS. run() drives it: open() connects, reads the greeting, sends EHLO and
 * logs on through authenticate(), sendPacket() then sends one mail per packet, and the socket is
 * closed at the end. Commands go through exchange(), which writes both sides into m_log and keeps
 * the latest reply code in m_out; handOver() empties that log into the engine log. m_mayQuit
 * carries from open() to run() whether a QUIT may still be sent.
 */
#include "twpdial/net/smtp_secure.h"

#include "common/log_excerpt.h"
#include "platform/ipc/record.h"
#include "platform/seams/clock.h"
#include "platform/seams/wait.h"
#include "twpdial/engine/engine_log.h"
#include "twpdial/engine/run_report.h"
#include "twpdial/engine/status_lines.h"
#include "twpdial/engine/tcp_control.h"
#include "twpdial/engine/tcp_lines.h"
#include "twpdial/engine/time_zone.h"
#include "twpdial/net/net_text.h"
#include "twpdial/net/ntlm.h"
#include "twpdial/net/smtp_auth.h"

#include <QHostInfo>
#include <QRandomGenerator>

namespace twpdial {

namespace {

// With TLS from the first byte this one wait lasts until the socket reports Connected after
// ConnectEncrypted(); the longer wait below is for the STARTTLS step alone.
constexpr qint32 kConnectSeconds = 15;
constexpr qint32 kHandshakeSeconds = 30;

using report::detail;

// Looks for a keyword in an EHLO reply, one line at a time. The lines are put in upper case and
// the keyword is not, so callers must pass it in upper case.
bool offers(const QString& ehloText, const QString& keyword)
{
    for (QString line : ehloText.split(QLatin1Char('\n'))) {
        line = line.trimmed().toUpper();
        // The first four characters are the code and its separator: "250-starttls" becomes
        // "250-STARTTLS" and leaves "STARTTLS". The rest must be the keyword alone or go on with a
        // blank, so "STARTTLSX" does not match.
        if (line.size() >= 4 && (line.mid(4) == keyword || line.mid(4).startsWith(keyword + QLatin1Char(' '))))
            return true;
    }
    return false;
}

}  // namespace

// The socket and the message are held by reference and must outlive the session. m_lines is still
// null here, so the other methods work only from within run().
SmtpSecureSession::SmtpSecureSession(common::TcpControl& tcp, const SmtpMessage& message, SmtpMode mode, QString host,
                                     quint16 port)
    : m_tcp(tcp), m_msg(message), m_mode(mode), m_host(std::move(host)), m_port(port)
{
}

void SmtpSecureSession::note(const QString& line) { m_log += line + QStringLiteral("\r\n"); }

// The log is emptied before it is passed on, so the next hand-over brings only lines written
// since; an empty log makes no call.
void SmtpSecureSession::handOver()
{
    const QString text = m_log;
    m_log.clear();
    if (!text.isEmpty())
        twpdial::frmRHSched::LogCKMail(text);
}

void SmtpSecureSession::noteReply(qint32 code, const QString& text)
{
    // However long the reply, the log keeps a bounded part of it.
    QString rest = common::log_excerpt(text);
    // Brings all line ends to "\n", so that each line of the reply gets its own "S: " and no
    // carriage return stays inside a log line.
    rest.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    rest.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = rest.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines)
        note(QStringLiteral("S: ") + line);
    // With no text to show, the code picks the wording: -2 is a lost connection, anything else
    // counts as no reply.
    if (lines.isEmpty())
        note(code == -2 ? QStringLiteral("S: (connection lost)") : QStringLiteral("S: (no reply)"));
}

// Sends one command and waits for its answer. The conversation log gets shown instead of line, so
// a caller with a secret must pass a masked text there. The text of the answer is copied out only
// when reply is not null.
qint32 SmtpSecureSession::exchange(const QString& line, const QString& shown, QString* reply, qint32 timeout)
{
    m_lines->SendTCPData(line + QStringLiteral("\r\n"), shown);
    note(QStringLiteral("C: ") + shown);
    QString text;
    const qint32 code = m_lines->GetTCPResponseAndText(timeout, text);
    noteReply(code, text);
    if (reply)
        *reply = text;
    return m_out.last_reply = code;
}

SmtpOutcome SmtpSecureSession::run()
{
    // Starting from an empty outcome means a session that fails in open() returns with opened
    // false, which deliver() reads as no change to its own connected flag.
    m_out = {};
    TcpLines lines(m_tcp);
    // Points to a local object, so it is set back to null before the return.
    m_lines = &lines;
    // A greeting without a domain says nothing about who is sending; the host name does.
    m_domain = m_msg.from_domain.isEmpty() ? QHostInfo::localHostName() : m_msg.from_domain;

    if (!open()) {
        handOver();
        detail(m_reason.isEmpty() ? QStringLiteral("Unable to connect")
                                  : QStringLiteral("Unable to connect - ") + m_reason);
    } else {
        m_out.opened = true;
        m_out.connected = true;
        // Packets go in order and the first refused one ends the loop. As sendPacket() sets
        // message_sent anew each time, the value after the loop is true only if the last packet
        // tried, and so each one before it, was accepted.
        for (int n = 1; n <= m_msg.packets.size(); ++n) {
            if (!sendPacket(n))
                break;
        }
        // Called before QUIT, so the delivery is recorded even when the closing takes its time or
        // fails.
        if (m_out.message_sent && m_msg.on_sent)
            m_msg.on_sent();
    }

    QString disconnecting = QStringLiteral("Disconnecting");
    twpdial::frmRHSched::SendToClient(disconnecting, int(platform::ipc::COPYDATA_STATUS));
    if (m_mayQuit && m_tcp.State() == common::TcpControl::Connected)
        exchange(QStringLiteral("QUIT"), QStringLiteral("QUIT"), nullptr, 10);
    m_tcp.Close();
    handOver();
    if (m_tcp.State() == common::TcpControl::Closed)
        detail(QStringLiteral("Disconnected"));
    m_lines = nullptr;
    return m_out;
}

// Returns true once mail may be sent. Each way to false sets m_reason first, as run() logs it.
bool SmtpSecureSession::open()
{
    const QString where = m_host + QLatin1Char(':') + QString::number(m_port);
    platform::beforeSend();
    if (m_mode == SmtpMode::Tls)
        m_tcp.ConnectEncrypted(m_host, m_port);
    else
        m_tcp.Connect(m_host, m_port);
    if (m_lines->WaitForConnection(kConnectSeconds) != common::TcpControl::Connected) {
        if (m_tcp.NoNetwork())
            log_no_network();
        m_reason = m_tcp.ErrorText();
        if (m_reason.isEmpty())
            m_reason = QStringLiteral("no connection to %1").arg(where);
        note(QStringLiteral("Connection to %1 failed: %2").arg(where, m_reason));
        return false;
    }
    note(m_mode == SmtpMode::Tls ? QStringLiteral("Connected to %1 with TLS").arg(where)
                                 : QStringLiteral("Connected to %1").arg(where));

    QString text;
    const qint32 greeting = m_out.last_reply = m_lines->GetTCPResponseAndText(30, text);
    noteReply(greeting, text);
    if (greeting != 220) {
        m_reason = QStringLiteral("the server did not greet");
        // A server that answered with another code, such as 554, still gets a QUIT; one that sent
        // no positive code does not.
        m_mayQuit = greeting > 0;
        return false;
    }
    m_mayQuit = true;

    QString ehlo;
    if (exchange(QStringLiteral("EHLO ") + m_domain, QStringLiteral("EHLO ") + m_domain, &ehlo) != 250) {
        m_reason = QStringLiteral("the server refused EHLO");
        return false;
    }
    if (m_mode == SmtpMode::StartTls) {
        if (!offers(ehlo, QStringLiteral("STARTTLS"))) {
            m_reason = QStringLiteral("the server does not offer STARTTLS");
            return false;
        }
        if (exchange(QStringLiteral("STARTTLS"), QStringLiteral("STARTTLS")) != 220) {
            m_reason = QStringLiteral("the server refused STARTTLS");
            return false;
        }
        // From here on nothing may go out in the clear, not even QUIT.
        m_mayQuit = false;
        // The order matters: a refused StartTls() skips the wait, and Encrypted() is asked last
        // because the socket was already Connected before the handshake, so that state alone
        // proves nothing about encryption.
        if (!m_tcp.StartTls() || m_lines->WaitForConnection(kHandshakeSeconds) != common::TcpControl::Connected
            || !m_tcp.Encrypted()) {
            m_reason = m_tcp.ErrorText();
            if (m_reason.isEmpty())
                m_reason = QStringLiteral("the encryption could not be set up");
            note(QStringLiteral("TLS failed: ") + m_reason);
            return false;
        }
        m_mayQuit = true;
        note(QStringLiteral("TLS established"));
        // Overwrites the first reply, so authenticate() chooses among the mechanisms named inside
        // the encryption, not those read in the clear.
        if (exchange(QStringLiteral("EHLO ") + m_domain, QStringLiteral("EHLO ") + m_domain, &ehlo) != 250) {
            m_reason = QStringLiteral("the server refused EHLO");
            return false;
        }
    }
    if (!authenticate(ehlo)) {
        m_reason = QStringLiteral("the server did not accept the log-on");
        return false;
    }
    return true;
}

bool SmtpSecureSession::authenticate(const QString& ehloText)
{
    const qint64 type = m_msg.auth_type;
    // Neither type logs on; with 2 the user name serves as the sender's address instead
    // (from_address in the sender).
    if (type == 0 || type == 2)
        return true;
    // The log-on runs through exchange(), so its steps land in the same log, each with the text
    // given as shown.
    SmtpAuth auth(
        [this](const QString& line, const QString& shown, QString* reply) { return exchange(line, shown, reply); },
        m_msg.auth_user, m_msg.auth_pass);
    // Types 3 to 6 fix the mechanism without a look at what the server offers; other values fall
    // through to the choice below.
    switch (type) {
    case 3: return auth.cramMd5();
    case 4: return auth.plain();
    case 5: return auth.login();
    case 6: {
        // Eight fresh random bytes for each log-on, filled as two 32-bit numbers.
        QByteArray challenge(8, '\0');
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(challenge.data()), 2);
        return auth.ntlm(QHostInfo::localHostName(), ntlm_time(platform::clock().now().toMSecsSinceEpoch()), challenge);
    }
    default: break;
    }
    // The best mechanism the server offers: CRAM-MD5 keeps the password off the wire even
    // inside the encryption.
    const QStringList offered = offered_mechanisms(ehloText);
    if (offered.contains(QStringLiteral("CRAM-MD5")))
        return auth.cramMd5();
    if (offered.contains(QStringLiteral("PLAIN")))
        return auth.plain();
    if (offered.contains(QStringLiteral("LOGIN")))
        return auth.login();
    note(QStringLiteral("No log-on mechanism offered; going on without"));
    return true;
}

bool SmtpSecureSession::sendPacket(int number)
{
    const qsizetype count = m_msg.packets.size();
    if (count > 1)
        detail(QStringLiteral("Working on packet %1 of %2").arg(number).arg(count));

    // Each command waits for the one before it: if MAIL FROM is not answered with 250, neither
    // RCPT TO nor DATA is sent, and the mail text follows only a 354.
    bool accepted = exchange(QStringLiteral("MAIL FROM:<") + m_msg.sender_address + QLatin1Char('>'),
                             QStringLiteral("MAIL FROM:<") + m_msg.sender_address + QLatin1Char('>'))
            == 250
        && recipient_taken(exchange(QStringLiteral("RCPT TO:<") + m_msg.recipient_address + QLatin1Char('>'),
                                    QStringLiteral("RCPT TO:<") + m_msg.recipient_address + QLatin1Char('>')))
        && exchange(QStringLiteral("DATA"), QStringLiteral("DATA")) == 354;
    if (accepted) {
        const QString text = mail_packet_text(m_msg, m_domain, m_msg.subject, number, false);
        // Sent without exchange(), so the log shows the number of lines in place of the mail, and
        // the wait for the answer has its own length.
        m_lines->SendTCPData(text);
        note(QStringLiteral("C: (the mail, %1 lines)").arg(text.count(QStringLiteral("\r\n"))));
        QString reply;
        const qint32 code = m_out.last_reply = m_lines->GetTCPResponseAndText(kMailTextReplySeconds, reply);
        noteReply(code, reply);
        accepted = code == 250;
    }
    // Read after refusals too: a server that says no but keeps the line open still counts as
    // connected.
    m_out.connected = m_tcp.State() == common::TcpControl::Connected;
    handOver();
    m_out.message_sent = accepted;
    if (accepted)
        detail(QStringLiteral("Message sent"));
    return accepted;
}

}  // namespace twpdial
