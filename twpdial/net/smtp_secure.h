#pragma once
// One encrypted mail session on one host: TLS from the first byte or STARTTLS after the
// greeting, the log-on (the best mechanism offered, or the carrier's own, NTLMv2 included), then
// one mail per packet. Nothing goes out in the clear once encryption is asked for: a failed
// certificate check, a failed handshake or a server without STARTTLS ends the session before
// any log-on or mail, with the reason logged.
//
// The conversation (commands sent, replies read; secrets as "****") is gathered as a log of its
// own and handed over after opening, after each packet and at the end, line by line to the
// engine log. A refusal here is never a permanent failure: the message waits for another try.
#include "twpdial/net/smtp_dialogue.h"
#include "twpdial/net/smtp_mail.h"
#include "twpdial/net/smtp_text.h"

#include <QString>

namespace common {
class TcpControl;
}
namespace twpdial {

class TcpLines;

class SmtpSecureSession {
public:
    SmtpSecureSession(common::TcpControl& tcp, const SmtpMessage& message, SmtpMode mode, QString host, quint16 port);
    // Opens, sends the packets and closes; connected follows the socket after each packet.
    SmtpOutcome run();

private:
    bool open();
    bool authenticate(const QString& ehloText);
    bool sendPacket(int number);
    qint32 exchange(const QString& line, const QString& shown, QString* reply = nullptr, qint32 timeout = 30);
    void noteReply(qint32 code, const QString& text);
    void note(const QString& line);
    void handOver();

    common::TcpControl& m_tcp;
    TcpLines* m_lines = nullptr;
    const SmtpMessage& m_msg;
    SmtpMode m_mode;
    QString m_host;
    quint16 m_port;
    QString m_domain;
    QString m_log;  // the conversation since the last hand-over
    QString m_reason;  // why the session could not be opened
    bool m_mayQuit = false;
    SmtpOutcome m_out;
};

}  // namespace twpdial
