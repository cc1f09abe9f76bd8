/*
 * Works out what a mail session needs from settings and text: the port and encryption mode, the
 * subject, the recipient's address and the packets. The functions keep no state and do not call
 * each other. smtp_port and mail_packets report bad input as a problem text, whereas cut_subject
 * returns an empty text when it finds no subject.
 */
#include "twpdial/net/smtp_mail.h"

#include "twpdial/engine/dispatcher.h"
#include "twpdial/engine/message_format.h"

#include <QRegularExpression>

namespace twpdial {

SmtpPort smtp_port(const QString& portText)
{
    SmtpPort p;
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d*)\\s*(.*?)\\s*$"));
    const QRegularExpressionMatch m = form.match(portText);
    const QString digits = m.captured(1);
    const QString rest = m.captured(2);
    bool ok = true;
    // Six digits are enough to exceed 65535, so cutting there keeps a long run of digits from
    // overflowing and still lets the range check refuse it.
    const qint64 n = digits.isEmpty() ? 0 : digits.left(6).toLongLong(&ok);
    if (!ok || n > 65535) {
        p.problem = QStringLiteral("The port \"%1\" is not a port number (1 to 65535)").arg(portText);
        return p;
    }
    p.port = n == 0 ? 25 : int(n);
    const bool startTls = rest.compare(QStringLiteral("STARTTLS"), Qt::CaseInsensitive) == 0;
    const bool tls = rest.compare(QStringLiteral("SSL/TLS"), Qt::CaseInsensitive) == 0;
    const QString port = QString::number(p.port);
    // A written mode beats the port's usual one: "465 STARTTLS" gives STARTTLS and "587 SSL/TLS"
    // gives TLS. Bare 465 means TLS and bare 587 means STARTTLS.
    if (tls || (p.port == 465 && !startTls)) {
        p.mode = SmtpMode::Tls;
        p.line = QStringLiteral("Sending via SMTP using SSL/TLS on port ") + port;
    } else if (p.port == 587 || startTls) {
        p.mode = SmtpMode::StartTls;
        p.line = p.port == 587 ? QStringLiteral("Sending via SMTP using STARTTLS on port 587")
                               : QStringLiteral("Sending via SMTP use STARTTLS on port ") + port;
    } else {
        p.line = QStringLiteral("Sending via SMTP on port ") + port;
    }
    return p;
}

QString cut_subject(const QString& text, QString delimiter, qint64 searchLength, qint64 carrierMax, qint64 recipientMax)
{
    if (delimiter.isEmpty())
        delimiter = QStringLiteral("\r");
    qint64 length = searchLength == 0 ? 40 : searchLength;
    if (length > text.size())
        length = text.size();
    if (length > carrierMax)
        length = carrierMax;
    if (length > recipientMax)
        length = recipientMax;
    if (text.size() <= 1 || delimiter.size() != 1)
        return {};
    // i is a position counted from 1, and starting at 2 keeps a leading delimiter from giving an
    // empty subject. For "Disk full\rServer" the match is at i = 10, and the 9 characters before
    // it are returned.
    for (qint64 i = 2; i <= length; ++i)
        if (text.at(i - 1) == delimiter.at(0))
            return text.left(i - 1);
    return {};
}

QString mail_recipient_address(bool adHoc, const QString& pin, const QString& recipientId, const QString& domain)
{
    QString address;
    if (adHoc) {
        if (pin.contains(QLatin1Char('@')))
            address = pin;
        else
            address = pin + QLatin1Char('@') + (recipientId.isEmpty() ? domain : recipientId);
    } else {
        address = recipientId;
    }
    if (!domain.isEmpty() && !address.contains(QLatin1Char('@')))
        address += QLatin1Char('@') + domain;
    return address;
}

namespace {
bool breaks(QChar c)
{
    return c == u' ' || c == u'-' || c == u',' || c == u'.' || c == u'\r' || c == u'\n' || c == u'\t';
}
}  // namespace

std::optional<QStringList> mail_packets(QString text, const QString& subjectText, qint64 carrierMax, QString* problem)
{
    qint64 size = carrierMax;
    if (text.size() > size)
        size -= kPacketPrefixRoom;
    QStringList packets;
    // The search for a break looks back to index size - 11, so splitting needs a size of at least
    // 11.
    if (text.size() > size && size <= 10) {
        *problem = QStringLiteral("The carrier's maximum message length is too small to split the message");
        return std::nullopt;
    }
    bool first = true;
    // The subject counts towards the first packet only when it leaves room for some text.
    const bool subjectCounts = subjectText.size() < size - 10;
    while (text.size() > size) {
        if (packets.size() >= kMaxPackets - 1) {
            *problem = QStringLiteral("The message needs more packets than a message may have");
            return std::nullopt;
        }
        // The subject is put in front only to take up room and is removed again after the cut.
        // With size 100 and a 20-character subject, the first packet holds at most 80 characters
        // of text.
        if (first && subjectCounts)
            text = subjectText + text;
        qint64 cut = size;
        // Looks at the last 11 characters that fit and cuts after the nearest break, which stays
        // in this packet. With size 20 and a blank at index 17, the cut is 18; without a break the
        // cut is at size, even inside a word.
        for (int i = 0; i <= 10; ++i) {
            if (breaks(text.at(size - i - 1))) {
                cut = size - i;
                break;
            }
        }
        packets << text.left(cut);
        text = trim_blanks(text.mid(cut));
        if (first && subjectCounts)
            packets[0] = packets[0].mid(subjectText.size());
        first = false;
    }
    // The rest always becomes the last packet, so even an empty text yields one. The limit in the
    // loop keeps a place free for it.
    packets << text;
    return packets;
}

}  // namespace twpdial
