/*
 * Finds the words of a text that are worth a spell check. The text is cut at blanks into chunks,
 * chunks that look like addresses are dropped whole, and words are picked out of the rest by code
 * point. Each finished word goes through worthChecking before it is listed. Spans refer to the
 * original text, so callers can cut or replace the word in place.
 */
#include "twp/spell/spell_words.h"

namespace spell {

namespace {

// The code point at i and the number of code units it takes (a surrogate pair takes two).
char32_t codePointAt(const QString& text, qsizetype i, int* units)
{
    const QChar c = text.at(i);
    // The size test keeps a high surrogate at the very end from reading past the text. A lone
    // surrogate comes back as itself with one unit and, not being a letter, is passed over.
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    *units = 1;
    return c.unicode();
}

// Digits count here so that "2nd" is taken as one word and then rejected as a whole; otherwise
// "nd" would be left over and checked.
bool startsWord(char32_t cp) { return QChar::isLetterOrNumber(cp); }
bool continuesWord(char32_t cp) { return QChar::isLetterOrNumber(cp) || QChar::isMark(cp); }
// Both the typewriter and the typographic forms: the apostrophe and U+2019, the hyphen-minus and
// U+2010.
bool isJoiner(char32_t cp) { return cp == u'\'' || cp == 0x2019 || cp == u'-' || cp == 0x2010; }

// A chunk between blanks that is an internet or file address is not prose.
bool isAddress(QStringView chunk)
{
    return chunk.contains(u'@') || chunk.contains(u"://") || chunk.contains(u'\\')
        || chunk.startsWith(u"www.", Qt::CaseInsensitive);
}

// Turns away words that hold a number or have capitals but no small letter. A single capital such
// as "I" is therefore not checked either.
bool worthChecking(QStringView word)
{
    bool upper = false;
    bool lower = false;
    for (qsizetype i = 0; i < word.size();) {
        int units = 1;
        const QChar c = word.at(i);
        char32_t cp = c.unicode();
        if (c.isHighSurrogate() && i + 1 < word.size() && word.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(c, word.at(i + 1));
            units = 2;
        }
        if (QChar::isNumber(cp))
            return false;
        upper = upper || QChar::isUpper(cp) || QChar::isTitleCase(cp);
        lower = lower || QChar::isLower(cp);
        i += units;
    }
    // Capitals only is an abbreviation or a code; a script without case is checked.
    return lower || !upper;
}

}  // namespace

bool is_line_break(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

QList<WordSpan> checkable_words(const QString& text)
{
    QList<WordSpan> words;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // One chunk of characters between blanks.
        while (i < n && text.at(i).isSpace())
            ++i;
        const qsizetype chunkStart = i;
        while (i < n && !text.at(i).isSpace())
            ++i;
        const qsizetype chunkEnd = i;
        // An empty chunk arises when the text ends in blanks.
        if (chunkStart == chunkEnd || isAddress(QStringView(text).sliced(chunkStart, chunkEnd - chunkStart)))
            continue;

        qsizetype j = chunkStart;
        while (j < chunkEnd) {
            int units = 1;
            if (!startsWord(codePointAt(text, j, &units))) {
                j += units;
                continue;
            }
            const qsizetype start = j;
            j += units;
            while (j < chunkEnd) {
                const char32_t cp = codePointAt(text, j, &units);
                if (continuesWord(cp)) {
                    j += units;
                    continue;
                }
                int nextUnits = 1;
                // A joiner is kept only if a letter or digit follows within the chunk. In
                // "well-known" the hyphen at 4 is followed by "k", so j goes to 6; in "dogs'" the
                // word ends before the apostrophe.
                if (isJoiner(cp) && j + units < chunkEnd && startsWord(codePointAt(text, j + units, &nextUnits))) {
                    j += units + nextUnits;
                    continue;
                }
                break;
            }
            const WordSpan w{start, j - start};
            if (worthChecking(QStringView(text).sliced(w.start, w.length)))
                words.append(w);
        }
    }
    return words;
}

}  // namespace spell
