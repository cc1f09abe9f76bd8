/*
 * Writes and reads small XML texts by plain string searches, without a parser. For writing,
 * XMLText escapes a value and xml_element puts a node together from texts already escaped. For
 * reading, xml_find_element flattens the white space, drops the "<!" parts by way of the wildcard
 * search, and returns the first matching tag with its content as text, which the caller can search
 * again for the next level. Entities in a reply are not turned back into characters. The wildcard
 * functions return positions counted from 1, with 0 for no match.
 */
#include "twpdial/net/xml_text.h"

namespace twpdial::frmRHSched {

// Apply it once only: a second pass would escape the "&" of the first. Both kinds of quotes are
// escaped, so the result fits an attribute as well as element text.
QString XMLText(const QString& DataIn)
{
    QString out;
    out.reserve(DataIn.size());
    for (qsizetype i = 0; i < DataIn.size(); ++i) {
        const QChar c = DataIn.at(i);
        const char16_t u = c.unicode();
        // A whole pair is copied before the next test, which drops any surrogate and is meant for
        // lone halves.
        if (c.isHighSurrogate() && i + 1 < DataIn.size() && DataIn.at(i + 1).isLowSurrogate()) {
            out += c;
            out += DataIn.at(++i);
            continue;
        }
        // XML 1.0 has no place for these characters, even escaped; of the control characters below
        // 0x20 it allows tab, LF and CR.
        if (c.isSurrogate() || u == 0xfffe || u == 0xffff || (u < 0x20 && u != 9 && u != 10 && u != 13))
            continue;
        switch (u) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        case u'\'': out += QStringLiteral("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace twpdial::frmRHSched

namespace twpdial::mdlRHSched {

namespace {

// Only spaces count, so an empty text is blank but a single line feed is content.
bool blank(const QString& text)
{
    for (const QChar c : text)
        if (c != u' ')
            return false;
    return true;
}

// Turns "<" inside double-quoted runs into NUL (guard) or back (unguard).
void guardQuoted(QString& text, QChar from, QChar to)
{
    // The quotes themselves stay, and between the two calls xml_find_element only cuts the text at
    // its end, so the second call meets the same quoted runs and restores them.
    bool inside = false;
    for (QChar& c : text) {
        if (c == u'"')
            inside = !inside;
        else if (inside && c == from)
            c = to;
    }
}

QString trimBlanks(const QString& text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text.at(b) == u' ')
        ++b;
    while (e > b && text.at(e - 1) == u' ')
        --e;
    return text.mid(b, e - b);
}

}  // namespace

// Content gives a start tag, the content and an end tag; blank content with attributes gives a tag
// closed by " />"; blank content without attributes gives the start tag alone. newLine adds an LF
// after the first tag only, as an end tag has its own.
QString xml_element(const twpdial::xml_node& node, bool newLine)
{
    QString out = QStringLiteral("<") + node.name;
    const qsizetype count = qMin(node.attr_names.size(), node.attr_values.size());
    for (qsizetype i = 0; i < count; ++i)
        out += QLatin1Char(' ') + node.attr_names.at(i) + QStringLiteral("=\"") + node.attr_values.at(i)
            + QLatin1Char('"');
    const bool empty = blank(node.content);
    out += empty && count > 0 ? QStringLiteral(" />") : QStringLiteral(">");
    if (newLine)
        out += QLatin1Char('\n');
    if (!empty)
        out += node.content + QStringLiteral("</") + node.name + QStringLiteral(">\n");
    return out;
}

// The text carries no zone, so the time is made UTC first: 14:30 at two hours ahead of UTC is
// written as 12:30.
QString wctp_timestamp(const QDateTime& utc)
{
    const QDateTime t = utc.toUTC();
    return QString::number(t.date().year()) + t.toString(QStringLiteral("-MM-ddTHH:mm:ss"));
}

QString collapse_whitespace(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    t.replace(QLatin1Char('\t'), QLatin1Char(' '));
    // One pass only: a CRLF becomes one blank, but four blanks become two. Readers therefore trim
    // with trimBlanks.
    t.replace(QStringLiteral("  "), QStringLiteral(" "));
    return t;
}

// Takes out whatever starts with "<!", up to the next ">", so a DOCTYPE goes as well as a comment.
// Each round removes at least one such start, which ends the loop.
QString strip_xml_comments(const QString& text)
{
    QString t = text;
    for (;;) {
        QString matched;
        const int p = wildcard_find(QStringLiteral("<!*>"), t, matched);
        if (p == 0)
            return t;
        const qsizetype end = t.indexOf(QLatin1Char('>'), p - 1);
        t.replace(t.mid(p - 1, end - (p - 1) + 1), QStringLiteral(" "));
    }
}

// The search looks anywhere in the text, so outer stars add nothing. As tails are trimmed too,
// "a**b" acts as "a*b".
QString wildcard_trim_stars(const QString& pattern)
{
    qsizetype b = 0;
    qsizetype e = pattern.size();
    while (b < e && pattern.at(b) == u'*')
        ++b;
    while (e > b && pattern.at(e - 1) == u'*')
        --e;
    return pattern.mid(b, e - b);
}

// An empty text never matches, while an empty pattern matches any other text at 1 with nothing
// matched. "a?c" in "xabc" returns 2 and sets matched to "abc".
int wildcard_match_here(const QString& pattern, const QString& text, QString& matched)
{
    matched.clear();
    if (text.isEmpty())
        return 0;
    if (pattern.isEmpty())
        return 1;
    if (pattern.size() > text.size())
        return 0;
    if (!pattern.contains(QLatin1Char('?'))) {
        const qsizetype at = text.indexOf(pattern);
        if (at < 0)
            return 0;
        matched = pattern;
        return int(at + 1);
    }
    for (qsizetype start = 0; start + pattern.size() <= text.size(); ++start) {
        if (pattern.at(0) != u'?' && text.at(start) != pattern.at(0))
            continue;
        bool all = true;
        for (qsizetype k = 1; k < pattern.size() && all; ++k)
            all = pattern.at(k) == u'?' || pattern.at(k) == text.at(start + k);
        if (all) {
            matched = text.mid(start, pattern.size());
            return int(start + 1);
        }
    }
    return 0;
}

// Splits at the first star, finds the head, then searches for the tail in what follows; only the
// head's first place is tried. For "<!*>" in "ab<!x>c" the head is at 3, the rest from index 5 is
// ">c", and the tail is at 1.
int wildcard_find(const QString& pattern, const QString& text, QString& matched)
{
    matched.clear();
    const QString p = wildcard_trim_stars(pattern);
    const qsizetype star = p.indexOf(QLatin1Char('*'));
    if (star < 0)
        return wildcard_match_here(p, text, matched);
    const QString head = p.left(star);
    const QString tail = p.mid(star + 1);
    QString headMatch;
    const int at = wildcard_find(head, text, headMatch);
    if (at == 0)
        return 0;
    // A "*" stands for at least one character.
    const qsizetype restStart = at - 1 + headMatch.size() + 1;
    if (restStart > text.size())
        return 0;
    const QString rest = text.mid(restStart);
    QString tailMatch;
    const int tailAt = wildcard_find(tail, rest, tailMatch);
    if (tailAt == 0)
        return 0;
    // tailAt already counts the one character skipped for the star: 2 + 1 + 1 gives the four
    // characters of "<!x>".
    matched = text.mid(at - 1, headMatch.size() + tailAt + tailMatch.size());
    return at;
}

twpdial::xml_node xml_find_element(const QString& text, const QString& name)
{
    twpdial::xml_node node;
    const QString t = strip_xml_comments(collapse_whitespace(text));
    // The name is compared as a prefix and without regard to case; an empty name takes the first
    // "<".
    const qsizetype a = t.indexOf(QLatin1Char('<') + name, 0, Qt::CaseInsensitive);
    if (a < 0 || a == t.size() - 1)
        return node;
    const qsizetype b = t.indexOf(QLatin1Char('>'), a);
    if (b < 0)
        return node;
    const QString g = trimBlanks(t.mid(a + 1, b - a - 1));
    const qsizetype space = g.indexOf(QLatin1Char(' '));
    QString r;
    if (space < 0) {
        node.name = g;
        r = g;
    } else {
        node.name = g.left(space);
        r = trimBlanks(g.mid(space + 1));
    }
    while (r.contains(QLatin1Char('='))) {
        const qsizetype d = r.indexOf(QLatin1Char('='));
        if (d == 0 || d == r.size() - 1) {
            r.replace(QLatin1Char('='), QLatin1Char(' '));
            break;
        }
        // One attribute over the limit ends the reading, and the node returns without content.
        if (node.attr_names.size() >= twpdial::kMaxXmlAttributes)
            return node;
        node.attr_names << r.left(d);
        // Added empty first, so names and values stay equal in number when a value has no quotes.
        node.attr_values << QString();
        r = trimBlanks(r.mid(d + 1));
        if (r.startsWith(QLatin1Char('"'))) {
            const qsizetype close = r.indexOf(QLatin1Char('"'), 1);
            if (close > 0) {
                node.attr_values.last() = r.mid(1, close - 1);
                r = trimBlanks(r.mid(close + 1));
            }
        }
    }
    if (b == t.size() - 1)
        return node;
    QString u = t.mid(b + 1);
    guardQuoted(u, QLatin1Char('<'), QChar(u'\0'));
    // The content ends at the first "/" with the name as the start tag spells it, cut back to the
    // "<" before it. Without an end tag it is all the remaining text, which wctp_judge needs for
    // the XML declaration.
    const qsizetype end = u.indexOf(QLatin1Char('/') + node.name);
    if (end >= 0) {
        u = u.left(end);
        const qsizetype open = u.lastIndexOf(QLatin1Char('<'));
        if (open >= 0)
            u = u.left(open);
    }
    guardQuoted(u, QChar(u'\0'), QLatin1Char('<'));
    node.content = u;
    return node;
}

}  // namespace twpdial::mdlRHSched
