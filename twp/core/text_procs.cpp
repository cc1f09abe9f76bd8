/*
 * Builds new strings from the caller's text, which stays untouched. The two splitting functions
 * share a position check that runs first, then leave the cut to the common helpers. Arguments
 * refused here end in a TwError, so no partial result comes back.
 */
#include "twp/core/text_procs.h"

#include "common/delimited_text.h"
#include "platform/seams/tw_error.h"

namespace core {

namespace {

// A position of exactly 32767 still passes; proc only names the caller in the message.
void checkPosition(const QString& text, const QString& delim, const char* proc)
{
    if (common::delimiter_position(text, delim) > 32767)
        throw platform::TwError(platform::err::Overflow,
                                QStringLiteral("%1: delimiter beyond character 32767").arg(QLatin1String(proc)));
}

}  // namespace

QString text_before(const QString& text, const QString& delim, const QString& dflt)
{
    checkPosition(text, delim, "text_before");
    return common::before_delimiter(text, delim, dflt);
}

QString text_after(const QString& text, const QString& delim, const QString& dflt)
{
    checkPosition(text, delim, "text_after");
    return common::after_delimiter(text, delim, dflt);
}

QString pad_to(const QString& text, int width)
{
    if (width < 0)
        throw platform::TwError(platform::err::InvalidArgument, QStringLiteral("pad_to: negative width"));
    // "abc" at width 5 skips this and gets 5 - 3 = 2 blanks.
    if (text.size() >= width)
        return text.left(width);
    return text + QString(width - text.size(), QLatin1Char(' '));
}

QString make_identifier(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // For "Smith, John (Sales)" the loop yields "smith__john__sales": comma and blank each give
    // "_", ")" gives nothing.
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_')
            out += qc;
        else if (c >= u'A' && c <= u'Z')
            out += QChar(char16_t(c + 32));
        else if (c == u' ' || c == u'(' || c == u',' || c == u'.')
            out += QLatin1Char('_');
    }
    // One replace pass only halves a run, so it repeats: "----" becomes "--", then "-". A mixed
    // "-_" stays.
    while (out.contains(QLatin1String("--")))
        out.replace(QLatin1String("--"), QLatin1String("-"));
    while (out.contains(QLatin1String("__")))
        out.replace(QLatin1String("__"), QLatin1String("_"));
    return out;
}

QString controls_to_spaces(const QString& text)
{
    QString out = text;
    // Tabs and line breaks become blanks too; code 127 stays.
    for (QChar& c : out)
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
    return out;
}

QString strip_last_char(const QString& text)
{
    if (text.isEmpty())
        throw platform::TwError(platform::err::InvalidArgument, QStringLiteral("strip_last_char: empty text"));
    qsizetype n = 1;
    // Dropping only the low half of a surrogate pair would leave a broken character.
    if (text.size() >= 2 && text.back().isLowSurrogate() && text[text.size() - 2].isHighSurrogate())
        n = 2;  // one character outside the basic plane
    return text.left(text.size() - n);
}

QString bool_text(bool flag) { return flag ? QStringLiteral("True") : QStringLiteral("False"); }

}  // namespace core
