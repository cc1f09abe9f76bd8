/*
 * Cleans and cuts short texts by single-byte character code, reads templates and turns text into
 * hexadecimal. The functions keep no state and do not call each other, apart from the shared test
 * for a closing delimiter. DeQuote and TrimAll change their argument as well as returning it, so a
 * caller who needs the original must copy it first.
 */
#include "twpdial/engine/engine_text.h"

#include "platform/text/ansi_text.h"
#include "common/delimited_text.h"

#include <QFile>
#include <QStringDecoder>
#include <QList>
#include <QStringView>

namespace twpdial::frmRHSched {

QString StripControlCharacters(const QString& DataIn)
{
    QString out;
    out.reserve(DataIn.size());
    // No real code is -1, so unwanted characters at the very start add no blank.
    int previous = -1;
    for (char32_t cp : QStringView(DataIn).toUcs4()) {
        const int code = platform::ansi_code(cp);
        if (code >= 32 && code <= 126)
            out += QChar(char16_t(code));
        else if (previous >= 33 && previous <= 126)
            out += QLatin1Char(' ');
        // Remembers the input character, not what was written. In "A", CR, LF, "B" the CR follows
        // a visible character and gives a blank, the LF follows code 13 and gives nothing: "A B".
        previous = code;
    }
    qsizetype b = 0;
    qsizetype e = out.size();
    while (b < e && out[b] == QLatin1Char(' '))
        ++b;
    while (e > b && out[e - 1] == QLatin1Char(' '))
        --e;
    return out.mid(b, e - b);
}

namespace {

bool endsWithDelimiter(const QString& text, const QString& delim)
{
    return !text.isEmpty() && !delim.isEmpty() && text.endsWith(delim, Qt::CaseSensitive);
}

}  // namespace

QString RightOfDelimiter(const QString& DataString, const QString& Delimiter, const QString& Default, bool Backwards)
{
    if (!Backwards)
        return common::after_delimiter(DataString, Delimiter, Default);
    return endsWithDelimiter(DataString, Delimiter) ? QString() : Default;
}

QString LeftOfDelimiter(const QString& DataString, const QString& Delimiter, const QString& Default, bool Backwards)
{
    if (!Backwards)
        return common::before_delimiter(DataString, Delimiter, Default);
    // The size test sends a text that is nothing but the delimiter to Default: "a," cut at ","
    // gives "a", but "," alone gives Default.
    if (endsWithDelimiter(DataString, Delimiter) && DataString.size() > Delimiter.size())
        return DataString.left(DataString.size() - Delimiter.size());
    return Default;
}

QString DeQuote(QString& DataIn)
{
    auto isQuote = [](QChar c) { return c == QLatin1Char('\'') || c == QLatin1Char('"'); };
    if (!DataIn.isEmpty() && isQuote(DataIn.front()))
        DataIn.remove(0, 1);
    // Tested for emptiness again because the first removal may have taken the only character, as
    // with a lone quote.
    if (!DataIn.isEmpty() && isQuote(DataIn.back()))
        DataIn.chop(1);
    return DataIn;
}

QString TrimAll(QString& DataIn)
{
    // Every character outside the basic ASCII range has a code of 128 or more (or none at all).
    auto trimmed = [](QChar c) { return c.unicode() <= 32 || c.unicode() >= 128; };
    qsizetype b = 0;
    qsizetype e = DataIn.size();
    while (b < e && trimmed(DataIn[b]))
        ++b;
    while (e > b && trimmed(DataIn[e - 1]))
        --e;
    DataIn = DataIn.mid(b, e - b);
    return DataIn;
}

QString GetTemplate(const QString& TemplateFile)
{
    QFile f(TemplateFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.read(kTemplateMaxBytes);
    if (bytes.isEmpty())
        return {};
    // A multi-byte sequence cut at the size limit stays in the decoder's state and is dropped.
    return platform::decode_text_file(bytes);
}

}  // namespace twpdial::frmRHSched

namespace twpdial::mdlRHSched {

// Upper-casing comes after the conversion, so it touches only the digits a to f and the text keeps
// its case: "hi" gives "6869".
QString to_hex_string(const QString& text) { return QString::fromLatin1(platform::to_ansi(text).toHex().toUpper()); }

}  // namespace twpdial::mdlRHSched
