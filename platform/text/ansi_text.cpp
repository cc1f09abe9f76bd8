#include "platform/text/ansi_text.h"

#include <QList>
#include <QStringDecoder>
#include <QStringView>
#include <array>

namespace platform {

namespace {

// Bytes 0x80..0x9F; the unassigned ones stand for themselves.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

int ansi_code(char32_t ch)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return int(ch);
    for (int i = 0; i < int(kHigh.size()); ++i)
        if (kHigh[i] == ch)
            return 0x80 + i;
    return -1;
}

QChar ansi_char(unsigned char code)
{
    if (code >= 0x80 && code < 0xA0)
        return QChar(kHigh[code - 0x80]);
    return QChar(char16_t(code));
}

QByteArray to_ansi(const QString& text, bool* ok)
{
    // Written in place, a code unit at a time (the engine converts every line it sends): a
    // surrogate pair is one code point, which has no code; a lone surrogate has none either.
    QByteArray out(text.size(), Qt::Uninitialized);
    char* o = out.data();
    qsizetype n = 0;
    bool all = true;
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = p + text.size();
    for (; p < end; ++p) {
        char32_t cp = *p;
        if (cp >= 0x80 && QChar::isHighSurrogate(cp) && p + 1 < end && QChar::isLowSurrogate(p[1]))
            cp = QChar::surrogateToUcs4(char16_t(cp), *++p);
        const int c = cp < 0x80 ? int(cp) : ansi_code(cp);
        if (c < 0)
            all = false;
        o[n++] = char(c < 0 ? '?' : c);
    }
    out.truncate(n);
    if (ok)
        *ok = all;
    return out;
}

QString from_ansi(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* o = out.data();
    for (const char b : bytes)
        *o++ = ansi_char(static_cast<unsigned char>(b));
    return out;
}

QString decode_text_file(QByteArrayView bytes, bool* utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    const bool valid = !decoder.hasError();
    if (utf8)
        *utf8 = valid;
    return valid ? text : from_ansi(bytes);
}

QByteArray encode_text_file(const QString& text)
{
    // The code page unless its bytes would read back as something else (a text without a code
    // there, or bytes that pass for UTF-8).
    bool ok = false;
    QByteArray bytes = to_ansi(text, &ok);
    if (ok && decode_text_file(bytes) == text)
        return bytes;
    return text.toUtf8();
}

}  // namespace platform
