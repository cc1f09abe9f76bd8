#include "twpdial/net/smtp_auth.h"

#include "platform/text/ansi_text.h"
#include "twpdial/engine/base64.h"
#include "twpdial/engine/wire_id.h"
#include "twpdial/net/ntlm.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

namespace twpdial {

namespace {

// Credentials go as their UTF-8, as RFC 4616 has it for PLAIN and as servers compare them for
// LOGIN and CRAM-MD5 too; every text has a UTF-8 form, so no credential can stop the log-on
// short of the server's answer.
QString base64_utf8(const QString& text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

// The text of a 334 reply after its code, without line ends.
QString challengeText(const QString& reply)
{
    QString text = reply.mid(4);
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text.trimmed();
}

}  // namespace

QString cram_md5_answer(const QString& user, const QString& password, const QString& challenge)
{
    // The challenge's characters are its bytes as they came (one to one through the code page).
    const QByteArray mac = QMessageAuthenticationCode::hash(platform::to_ansi(challenge), password.toUtf8(),
                                                            QCryptographicHash::Md5);
    return user + QLatin1Char(' ') + QString::fromLatin1(mac.toHex());
}

QStringList offered_mechanisms(const QString& ehloText)
{
    QStringList out;
    for (QString line : ehloText.split(QLatin1Char('\n'))) {
        line = line.trimmed().toUpper();
        if (line.size() < 4)
            continue;
        QString rest = line.mid(4);  // past "250-" or "250 "
        if (!(rest.startsWith(QStringLiteral("AUTH ")) || rest.startsWith(QStringLiteral("AUTH="))))
            continue;
        for (const QString& word : rest.mid(5).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (!out.contains(word))
                out << word;
    }
    return out;
}

bool SmtpAuth::cramMd5()
{
    QString reply;
    if (m_x(QStringLiteral("AUTH CRAM-MD5"), QStringLiteral("AUTH CRAM-MD5"), &reply) != 334)
        return false;
    const QString challenge = twpdial::frmRHSched::DecodeBase64(challengeText(reply));
    const QString answer = base64_utf8(cram_md5_answer(m_user, m_pass, challenge));
    return m_x(answer, kHiddenSecret, nullptr) == 235;
}

bool SmtpAuth::plain()
{
    const QString token = base64_utf8(QChar(0) + m_user + QChar(0) + m_pass);
    return m_x(QStringLiteral("AUTH PLAIN ") + token, QStringLiteral("AUTH PLAIN ") + kHiddenSecret, nullptr) == 235;
}

bool SmtpAuth::login()
{
    if (m_x(QStringLiteral("AUTH LOGIN"), QStringLiteral("AUTH LOGIN"), nullptr) != 334)
        return false;
    if (m_x(base64_utf8(m_user), kHiddenSecret, nullptr) != 334)
        return false;
    return m_x(base64_utf8(m_pass), kHiddenSecret, nullptr) == 235;
}

bool SmtpAuth::ntlm(const QString& workstation, quint64 timestamp, const QByteArray& clientChallenge)
{
    QString reply;
    const QString negotiate = QString::fromLatin1(ntlm_negotiate().toBase64());
    if (m_x(QStringLiteral("AUTH NTLM ") + negotiate, QStringLiteral("AUTH NTLM ") + negotiate, &reply) != 334)
        return false;
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        challengeText(reply).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const std::optional<NtlmChallenge> challenge = decoded ? ntlm_read_challenge(*decoded)
                                                           : std::optional<NtlmChallenge>();
    if (!challenge) {
        // A challenge we cannot read gets the mechanism's cancel, so the server is ready again.
        m_x(QStringLiteral("*"), QStringLiteral("*"), nullptr);
        return false;
    }
    const QByteArray answer = ntlm_authenticate(*challenge, m_user, m_pass, workstation, timestamp, clientChallenge);
    return m_x(QString::fromLatin1(answer.toBase64()), kHiddenSecret, nullptr) == 235;
}

}  // namespace twpdial
