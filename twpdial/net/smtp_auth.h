#pragma once
// The SMTP log-on mechanisms (CRAM-MD5, PLAIN, LOGIN, NTLM), each a short exchange of commands
// and 334 challenges ending in 235, over whatever sends a command and reads its reply. Both mail
// sessions (plain and encrypted) use them. User names and passwords go as UTF-8. What goes on the
// wire for a secret is shown as "****".
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace twpdial {

// Sends line (traced as shown) and returns the reply's code; the reply's text goes into *reply
// when reply is given.
using SmtpExchange = std::function<qint32(const QString& line, const QString& shown, QString* reply)>;

// The CRAM-MD5 answer (RFC 2195): the user, a blank and the hexadecimal HMAC-MD5 of the
// challenge (its characters are its bytes) keyed with the password's UTF-8, before Base64.
QString cram_md5_answer(const QString& user, const QString& password, const QString& challenge);

// The mechanisms an EHLO reply offers on its AUTH lines, upper-cased ("AUTH=" lines included).
QStringList offered_mechanisms(const QString& ehloText);

class SmtpAuth {
public:
    SmtpAuth(SmtpExchange exchange, QString user, QString password)
        : m_x(std::move(exchange)), m_user(std::move(user)), m_pass(std::move(password))
    {
    }

    // Each: true when the server accepted the log-on (235).
    bool cramMd5();
    bool plain();
    bool login();
    // NTLMv2 for the workstation name, with the client's time (100 ns ticks since 1601) and an
    // 8-byte client challenge.
    bool ntlm(const QString& workstation, quint64 timestamp, const QByteArray& clientChallenge);

private:
    SmtpExchange m_x;
    QString m_user;
    QString m_pass;
};

}  // namespace twpdial
