#include "twpdial/net/smtp_text.h"

#include "twpdial/engine/tcp_lines.h"
#include "twpdial/engine/wire_id.h"

#include <QStringList>
#include <algorithm>
#include <optional>

namespace twpdial {

QString mail_address_problem(const QString& what, const QString& address)
{
    // A blank, "<" or ">" would end the address in its command early or add to it.
    return WireId::encode(what, address, QStringLiteral("a mail command"),
                          WireRule{.unicode = false, .refused = QStringLiteral(" <>"), .required = true})
        .problem();
}

QString header_value(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() < 32 || c.unicode() == 127)
            c = QLatin1Char(' ');
    return out;
}

namespace {

// RFC 5322: a header line should keep to 78 characters and must keep to 998.
constexpr qsizetype kLinePreferred = 78;
constexpr qsizetype kLineLimit = 998;

// The value folded before blanks (the blank begins the next line, so unfolding gives the value
// back), each line filled up to the preferred width; none when a word leaves a line past the
// limit. A line never holds blanks alone: blanks at the end stay with the last word.
std::optional<QString> folded_at_blanks(const QString& value, qsizetype taken)
{
    QStringList pieces;  // each: its blanks, then its word
    for (qsizetype i = 0; i < value.size();) {
        qsizetype j = i;
        while (j < value.size() && value.at(j) == QLatin1Char(' '))
            ++j;
        while (j < value.size() && value.at(j) != QLatin1Char(' '))
            ++j;
        const QString piece = value.mid(i, j - i);
        if (!pieces.isEmpty() && piece.trimmed().isEmpty())
            pieces.last() += piece;
        else
            pieces << piece;
        i = j;
    }
    QStringList lines{QString()};
    qsizetype width = taken;
    for (const QString& piece : pieces) {
        if (!lines.last().isEmpty() && width + piece.size() > kLinePreferred) {
            lines << QString();
            width = 0;
        }
        lines.last() += piece;
        width += piece.size();
        if (width > kLineLimit)
            return std::nullopt;
    }
    return lines.join(QStringLiteral("\r\n"));
}

}  // namespace

QString encoded_header_value(const QString& text, qsizetype taken)
{
    const QString value = header_value(text);
    const bool plain = std::all_of(value.begin(), value.end(), [](QChar c) { return c.unicode() < 127; });
    if (plain && !value.contains(QLatin1String("=?"))) {
        if (const std::optional<QString> folded = folded_at_blanks(value, taken))
            return *folded;
    }

    // RFC 2047: an encoded-word is at most 75 characters, a line holding one at most 76.
    constexpr qsizetype kWordMax = 75;
    constexpr qsizetype kLineMax = 76;
    const QString open = QStringLiteral("=?UTF-8?B?");
    const QString close = QStringLiteral("?=");
    qsizetype room = qMin(kWordMax, kLineMax - taken);
    const auto fits = [&](qsizetype bytes) { return open.size() + (bytes + 2) / 3 * 4 + close.size() <= room; };
    QStringList words;
    QByteArray word;
    for (qsizetype i = 0; i < value.size();) {
        // A character outside the basic plane is two UTF-16 units: never split between words.
        const bool pair = value.at(i).isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate();
        const qsizetype units = pair ? 2 : 1;
        const QByteArray character = value.mid(i, units).toUtf8();
        i += units;
        if (!word.isEmpty() && !fits(word.size() + character.size())) {
            words << open + QString::fromLatin1(word.toBase64()) + close;
            word.clear();
            room = kWordMax;  // a continuation line: a blank, then the word
        }
        word += character;
    }
    words << open + QString::fromLatin1(word.toBase64()) + close;
    return words.join(QStringLiteral("\r\n "));
}

namespace {

QString crlf_lines(const QString& text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            out += QStringLiteral("\r\n");
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            out += QStringLiteral("\r\n");
        } else {
            out += c;
        }
    }
    return out;
}

QString qp_line(const QByteArray& line)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(line.size() + line.size() / 8 + 8);
    int width = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const auto b = static_cast<unsigned char>(line.at(i));
        const bool last = i + 1 == line.size();
        const bool asIs = (b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !last);
        const int pieceSize = asIs ? 1 : 3;
        // Room for a soft break "=" at the end of every line but the last.
        if (width + pieceSize > (last ? 76 : 75)) {
            out += QLatin1String("=\r\n");
            width = 0;
        }
        if (asIs) {
            out += QChar(b);
        } else {
            out += QLatin1Char('=');
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 15]);
        }
        width += pieceSize;
    }
    return out;
}

}  // namespace

QString quoted_printable(const QString& text)
{
    const QStringList lines = crlf_lines(text).split(QStringLiteral("\r\n"));
    QStringList out;
    for (const QString& line : lines)
        out << qp_line(line.toUtf8());
    return out.join(QStringLiteral("\r\n"));
}

QString mail_id(const QDateTime& localNow)
{
    // "ddMMyyHHmmss", written directly: a format through the locale costs several thousand
    // instructions, and a mail takes two of these.
    const QDate d = localNow.date();
    const QTime t = localNow.time();
    if (!localNow.isValid() || d.year() < 0)
        return localNow.toString(QStringLiteral("ddMMyyHHmmss")) + QLatin1Char('0');
    QString out(13, Qt::Uninitialized);
    QChar* o = out.data();
    for (const int field : {d.day(), d.month(), d.year() % 100, t.hour(), t.minute(), t.second()}) {
        *o++ = QLatin1Char(char('0' + field / 10));
        *o++ = QLatin1Char(char('0' + field % 10));
    }
    *o = QLatin1Char('0');
    return out;
}

QString mail_text(const MailHeader& h, const QString& body)
{
    QString qp = quoted_printable(body);
    // The four blanks before "by" and "for" begin a continuation line, or stand inside the one line.
    const QString separator = h.folded_received ? QStringLiteral("\r\n") : QString();
    const QString subjectField = QStringLiteral("Subject: ");
    const QStringList lines{
        QStringLiteral("Received: from localhost (localhost[127.0.0.1])") + separator + QStringLiteral("    by ")
            + h.from_domain + QStringLiteral(" (TidewellPro) with SMTP id ") + h.received_id + separator
            + QStringLiteral("    for <") + h.recipient_address + QStringLiteral(">; ") + h.utc_date,
        QStringLiteral("Message-ID: <") + h.message_id + QLatin1Char('@') + h.from_domain + QLatin1Char('>'),
        QStringLiteral("MIME-Version: 1.0"),
        QStringLiteral("Content-Type: text/plain; charset=utf-8"),
        QStringLiteral("Content-Transfer-Encoding: quoted-printable"),
        QStringLiteral("X-Mailer: Tidewell Pro 5.0"),
        QStringLiteral("Date: ") + h.local_date,
        QStringLiteral("To: <") + h.recipient_address + QLatin1Char('>'),
        QStringLiteral("From: <") + header_value(h.sender_address) + QLatin1Char('>'),
        subjectField + encoded_header_value(h.subject, subjectField.size()),
        QString(),
        twpdial::frmRHSched::DataFormat(qp),
        QStringLiteral("."),
    };
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

}  // namespace twpdial
