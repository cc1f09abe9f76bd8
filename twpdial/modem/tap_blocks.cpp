/*
 * Turns a page's text into TAP blocks. The text is escaped first, then cut to the room the pager
 * id leaves, then framed piece by piece with a checksum. Escaping after the cut would lengthen the
 * pieces past their room, and build_block escapes nothing itself.
 */
#include "twpdial/modem/tap_blocks.h"

#include "platform/text/ansi_text.h"

namespace twpdial::tap {

QString escape_controls(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 32) {
            out += QChar(u'\x1a');
            out += QChar(char16_t(c.unicode() + 64));
        } else {
            out += c;
        }
    }
    return out;
}

int block_size(const QString& pagerId) { return kBlockRoom - int(pagerId.size()); }

QStringList split_blocks(const QString& text, int blockSize)
{
    QStringList blocks;
    if (blockSize < 1)
        return blocks;
    QString rest = text;
    while (rest.size() > blockSize) {
        // With a size of 5, "abcd" SUB "M" is cut into "abcd" and SUB "M". The n > 1 test keeps a
        // size of 1 from giving an empty piece and looping forever.
        qsizetype n = blockSize;
        if (n > 1 && rest.at(n - 1) == QChar(u'\x1a'))
            --n;
        blocks << rest.left(n);
        rest = rest.mid(n);
    }
    blocks << rest;
    return blocks;
}

QByteArray checksum(const QByteArray& framed)
{
    unsigned sum = 0;
    for (const char c : framed)
        sum += static_cast<unsigned char>(c);
    // Only the low 12 bits of the sum are written: 379 is 0x17B and gives "17;".
    QByteArray digits;
    digits += kChecksumDigits[(sum >> 8) & 0xF];
    digits += kChecksumDigits[(sum >> 4) & 0xF];
    digits += kChecksumDigits[sum & 0xF];
    return digits;
}

WireId pager_id(const QString& pagerId)
{
    return WireId::encode(QStringLiteral("pager ID"), pagerId, QStringLiteral("a TAP block"));
}

QByteArray build_block(const WireId& pagerId, const QString& text, bool first, bool last)
{
    QByteArray block(1, STX);
    if (first)
        block += pagerId.bytes() + CR;
    block += platform::to_ansi(text);
    if (last) {
        block += CR;
        block += ETX;
    } else {
        block += US;
    }
    // Taken after ETX or US and before the closing CR, since the sum covers the terminator but not
    // that CR.
    block += checksum(block);
    block += CR;
    return block;
}

}  // namespace twpdial::tap
