#pragma once
// One plain SMTP conversation on a connected TCP control: greeting, "Ehlo" (or "Helo"), the
// log-on the carrier asks for, then one mail transaction per packet and "Quit". The caller opens
// and closes the connection; the outcome is in the flags it gets back.
//
// A message counts as sent only when every packet was accepted: the first packet that is not
// ends the message on this host (the conversation then quits). A refusal of 500 or more to the
// sender, the recipient or the mail text is a permanent failure.
#include "twpdial/net/smtp_auth.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace twpdial {

class TcpLines;

struct SmtpMessage {
    QString from_domain;  // the sender address's domain; empty: this machine's host name
    QString from_address;  // envelope sender
    QString recipient_address;  // envelope and "To" recipient
    QString sender_address;  // the "From" address
    QString full_name;  // the recipient's name, for the status text
    QString subject_text;
    QString subject;  // the same trimmed: the encrypted session's subject
    QStringList packets;  // at least one
    qint64 auth_type = 0;  // 0 none, 1 best offered, 2 sender override, 3..5 forced, 6 NTLM
    QString auth_user;
    QString auth_pass;
    // A number that makes each Message-ID unique; none: 0.
    std::function<qint32()> unique_number;
    // Called once the server has taken the last packet, before the closing exchange: the message
    // is written as sent then, so that a stop while the server takes its time to say goodbye
    // cannot send it again.
    std::function<void()> on_sent;
};

struct SmtpOutcome {
    bool connected = false;  // the server greeted with 220 (encrypted: the connection is up)
    bool opened = false;  // encrypted: the session got as far as its first mail
    bool message_sent = false;
    bool permanent_failure = false;
    qint32 last_reply = 0;
};

// The whole text of packet `number` (from 1) as it follows DATA, in the plain and the encrypted
// session alike: the header for the greeting's domain with the subject given (" <n>of<count>"
// added when there is more than one packet), the ids and dates of this moment, then the body.
QString mail_packet_text(const SmtpMessage& message, const QString& domain, const QString& subject, int number,
                         bool foldedReceived);

// How long the server may take to answer the end of a mail's text: it may be delivering it
// meanwhile, and a mail it already holds must not be sent again because we stopped waiting.
inline constexpr qint32 kMailTextReplySeconds = 600;

// The server took the recipient: 251 forwards to another address, which is a success as well.
inline bool recipient_taken(qint32 code) { return code == 250 || code == 251; }

class SmtpDialogue {
public:
    SmtpDialogue(TcpLines& lines, const SmtpMessage& message) : m_lines(lines), m_msg(message) {}
    SmtpOutcome run();

private:
    void authenticate(const QString& ehloText);
    // One packet's transaction: true when the server took it.
    bool sendPacket(int number);
    qint32 command(const QString& line, qint32 timeout = 30);
    qint32 secret(const QString& line, const QString& shown, QString* text = nullptr);

    TcpLines& m_lines;
    const SmtpMessage& m_msg;
    QString m_domain;
    SmtpOutcome m_out;
};

}  // namespace twpdial
