/*
 * Turns text into Base64 and back by way of the platform's single-byte code, three bytes to four
 * characters at a time. The coders in mdlRHSched report bad input by throwing a TwError; the
 * wrappers in frmRHSched catch it and return an empty string instead.
 */
#include "twpdial/engine/base64.h"

#include "platform/text/ansi_text.h"
#include "platform/seams/tw_error.h"

namespace twpdial::mdlRHSched {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// One above the highest digit value, 63, so the table can tell '=' from a digit and from the -1 of
// a foreign character.
constexpr int kPad = 64;

[[noreturn]] void invalid(const QString& why)
{
    throw platform::TwError(platform::err::InvalidArgument, QStringLiteral("base64_decode: ") + why);
}

}  // namespace

// Cuts 24 bits into four numbers of 6 bits, each an index into the alphabet: the bytes 77, 97, 110
// give 19, 22, 5, 46, which is "TWFu".
std::array<char, 4> base64_encode_group(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2)
{
    return {kAlphabet[byte_shr2(b0)], kAlphabet[byte_shr2(byte_shl6(b0)) | byte_shr4(b1)],
            kAlphabet[byte_shr2(byte_shl4(b1)) | byte_shr6(b2)], kAlphabet[b2 & 63]};
}

// Expects values from 0 to 63, so the caller must put 0 in place of the padding mark first. 19,
// 22, 5, 46 give back 77, 97, 110.
std::array<std::uint8_t, 3> base64_decode_group(int v0, int v1, int v2, int v3)
{
    const auto a = std::uint8_t(v0), b = std::uint8_t(v1), c = std::uint8_t(v2), d = std::uint8_t(v3);
    return {std::uint8_t(byte_shl2(a) | byte_shr4(b)), std::uint8_t(byte_shl4(b) | byte_shr2(c)),
            std::uint8_t(byte_shl6(c) | (d & 63))};
}

std::array<int, 256> base64_decode_table()
{
    std::array<int, 256> t;
    t.fill(-1);
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(kAlphabet[i])] = i;
    t['='] = kPad;
    return t;
}

QString base64_encode(const QString& text)
{
    bool ok = true;
    const QByteArray in = platform::to_ansi(text, &ok);
    if (!ok)
        throw platform::TwError(platform::err::InvalidArgument,
                                QStringLiteral("base64_encode: a character has no single-byte code"));
    QByteArray out;
    out.reserve((in.size() + 2) / 3 * 4);
    const auto byte = [&](qsizetype i) { return static_cast<std::uint8_t>(in[i]); };
    qsizetype i = 0;
    for (; i + 3 <= in.size(); i += 3) {
        const auto g = base64_encode_group(byte(i), byte(i + 1), byte(i + 2));
        out.append(g.data(), 4);
    }
    // Zero bytes fill up the last group, and '=' replaces the characters that would hold nothing
    // but filling: the byte 77 alone becomes "TQ==", 77 and 97 become "TWE=".
    const qsizetype rest = in.size() - i;
    if (rest == 1) {
        const auto g = base64_encode_group(byte(i), 0, 0);
        out.append(g.data(), 2).append("==");
    } else if (rest == 2) {
        const auto g = base64_encode_group(byte(i), byte(i + 1), 0);
        out.append(g.data(), 3).append('=');
    }
    return QString::fromLatin1(out);
}

QString base64_decode(const QString& text)
{
    // Tested before anything is reserved or decoded. DecodeBase64 has removed the line breaks by
    // then, so they do not count towards the limit.
    if (text.size() > kBase64MaxInput)
        invalid(QStringLiteral("input too long"));
    const std::array<int, 256> table = base64_decode_table();
    QByteArray out;
    out.reserve(text.size() / 4 * 3);
    int group[4];
    int n = 0;
    bool padded = false;
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        // The table has 256 places, so a higher character code must not be used as an index.
        const int v = c < 256 ? table[c] : -1;
        if (v < 0)
            invalid(QStringLiteral("character outside the alphabet"));
        if (padded)
            invalid(QStringLiteral("data after padding"));
        group[n++] = v;
        if (n < 4)
            continue;
        n = 0;
        // Padding may fill only the last place or the last two: "TQ==" passes, "T===" and "TQ=A"
        // are refused.
        if (group[0] == kPad || group[1] == kPad || (group[2] == kPad && group[3] != kPad))
            invalid(QStringLiteral("misplaced padding"));
        const auto bytes = base64_decode_group(group[0], group[1], group[2] == kPad ? 0 : group[2],
                                               group[3] == kPad ? 0 : group[3]);
        // Each '=' takes one byte off the group, so the zeros put in for it never reach the
        // output.
        const int keep = group[2] == kPad ? 1 : group[3] == kPad ? 2 : 3;
        out.append(reinterpret_cast<const char*>(bytes.data()), keep);
        padded = keep < 3;
    }
    return platform::from_ansi(out);
}

}  // namespace twpdial::mdlRHSched

namespace twpdial::frmRHSched {

QString EncodeBase64(const QString& DataIn)
{
    try {
        return twpdial::mdlRHSched::base64_encode(DataIn);
    } catch (const platform::TwError&) {
        // A failure looks the same to the caller as the result of an empty input.
        return {};
    }
}

QString DecodeBase64(const QString& DataIn)
{
    QString clean = DataIn;
    // base64_decode refuses line breaks as foreign characters, so wrapped text has to lose them
    // here; a blank or a tab still makes the whole result empty.
    clean.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    try {
        return twpdial::mdlRHSched::base64_decode(clean);
    } catch (const platform::TwError&) {
        return {};
    }
}

}  // namespace twpdial::frmRHSched
