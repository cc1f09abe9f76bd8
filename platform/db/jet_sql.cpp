/*
 * Turns a statement in the desktop dialect into SQLite text by cutting it into tokens and writing
 * it out again in one pass. translateJet first takes off a leading PARAMETERS clause, whose names
 * then decide which later words become numbered placeholders. Two pieces cannot be written where
 * they are met: a TOP count waits, filed by parenthesis depth, until its SELECT ends, and the
 * ESCAPE clause waits until the LIKE pattern ends. jetDateLiteral and likePattern convert the
 * inside of single literals. topLevelWords runs the same tokenizer over finished SQLite text,
 * where double quotes hold names.
 */
#include "platform/db/jet_sql.h"

#include "platform/db/db_error.h"

#include <QDate>
#include <QMap>
#include <QRegularExpression>
#include <QTime>
#include <vector>

namespace platform::db {

namespace {

enum class Kind { Space, String, Ident, Bracket, Number, Date, Question, Symbol, LParen, RParen, Comma, Semi, Dot };

struct Token {
    Kind kind;
    QString text;  // raw text; for String/Bracket/Date the inside, unescaped
    QChar quote = {};  // for String: ' or "
};

[[noreturn]] void syntaxError(const QString& what)
{
    throw DbError(Condition::Other, QStringLiteral("Syntax error in query: %1.").arg(what));
}

bool isIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
// A $ may follow but not start a word, so Mid$ is read as one token.
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// Blanks are kept as tokens so that the output can repeat the spacing of the input. Each branch
// moves i forward by at least one character, which is what ends the loop.
std::vector<Token> tokenize(const QString& s)
{
    std::vector<Token> out;
    const int n = int(s.size());
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            int j = i;
            while (j < n && s[j].isSpace())
                ++j;
            out.push_back({Kind::Space, s.mid(i, j - i)});
            i = j;
        } else if (c == u'\'' || c == u'"') {
            QString v;
            int j = i + 1;
            bool closed = false;
            while (j < n) {
                if (s[j] == c) {
                    // A doubled quote stands for one quote and does not close the text: 'it''s'
                    // gives it's. The other kind of quote is an ordinary character here.
                    if (j + 1 < n && s[j + 1] == c) {
                        v += c;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                v += s[j++];
            }
            if (!closed)
                syntaxError(QStringLiteral("unterminated text"));
            out.push_back({Kind::String, v, c});
            i = j;
        } else if (c == u'[' || c == u'#') {
            const QChar close = c == u'[' ? u']' : u'#';
            // No escape exists inside these two forms: the first closing character ends the token.
            const int j = int(s.indexOf(close, i + 1));
            if (j < 0)
                syntaxError(c == u'[' ? QStringLiteral("missing ]") : QStringLiteral("unterminated date"));
            out.push_back({c == u'[' ? Kind::Bracket : Kind::Date, s.mid(i + 1, j - i - 1)});
            i = j + 1;
        } else if (isIdentStart(c)) {
            int j = i;
            while (j < n && isIdentChar(s[j]))
                ++j;
            out.push_back({Kind::Ident, s.mid(i, j - i)});
            i = j;
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            int j = i;
            while (j < n && s[j].isDigit())
                ++j;
            if (j < n && s[j] == u'.') {
                ++j;
                while (j < n && s[j].isDigit())
                    ++j;
            }
            // The exponent is taken only if a digit follows it, so 1e5 and 1e-5 are one number,
            // while 1em is the number 1 and the word em.
            if (j < n && (s[j] == u'e' || s[j] == u'E')) {
                int k = j + 1;
                if (k < n && (s[k] == u'+' || s[k] == u'-'))
                    ++k;
                if (k < n && s[k].isDigit()) {
                    while (k < n && s[k].isDigit())
                        ++k;
                    j = k;
                }
            }
            out.push_back({Kind::Number, s.mid(i, j - i)});
            i = j;
        } else {
            Kind k = Kind::Symbol;
            QString t(c);
            if (c == u'?')
                k = Kind::Question;
            else if (c == u'(')
                k = Kind::LParen;
            else if (c == u')')
                k = Kind::RParen;
            else if (c == u',')
                k = Kind::Comma;
            else if (c == u';')
                k = Kind::Semi;
            else if (c == u'.')
                k = Kind::Dot;
            else if (i + 1 < n) {
                // Operators of two characters stay in one token, so that no blank can come between
                // them and endsLikePattern can compare them whole.
                const QString two = s.mid(i, 2);
                if (two == u"<>" || two == u"<=" || two == u">=" || two == u"!=" || two == u"||" || two == u"==")
                    t = two;
            }
            out.push_back({k, t});
            i += int(t.size());
        }
    }
    return out;
}

QString quoteText(const QString& v)
{
    QString r = v;
    r.replace(u'\'', QStringLiteral("''"));
    return u'\'' + r + u'\'';
}

QString quoteName(const QString& v)
{
    QString r = v;
    r.replace(u'"', QStringLiteral("\"\""));
    return u'"' + r + u'"';
}

// Only bare words match. A bracketed name such as [Top] has another kind and is never taken for a
// keyword.
bool isWord(const Token& t, const char* w)
{
    return t.kind == Kind::Ident && t.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
}

// Does this token end the pattern expression that follows LIKE?
bool endsLikePattern(const Token& t, int likeDepth)
{
    // Inside parentheses opened by the pattern itself nothing ends it, so the comma in LIKE
    // Left(a, 2) is part of the pattern. At depth 0 a closing parenthesis belongs to something
    // that was opened before LIKE.
    switch (t.kind) {
    case Kind::RParen: return likeDepth == 0;
    case Kind::Comma:
    case Kind::Semi: return likeDepth == 0;
    case Kind::Symbol: {
        // Joining operators such as & and + are left out on purpose: 'A' & x & '*' is one pattern.
        static const QStringList ops = {"=", "<", ">", "<>", "<=", ">=", "!=", "=="};
        return likeDepth == 0 && ops.contains(t.text);
    }
    case Kind::Ident: {
        static const char* words[] = {"AND",   "OR",    "NOT",    "IS",    "IN",    "BETWEEN", "LIKE",
                                      "ORDER", "GROUP", "HAVING", "UNION", "WHERE", "FROM",    "THEN",
                                      "ELSE",  "END",   "WHEN",   "AS",    "LIMIT", "ESCAPE"};
        if (likeDepth != 0)
            return false;
        for (const char* w : words)
            if (isWord(t, w))
                return true;
        return false;
    }
    default: return false;
    }
}

// Names and types run in parallel: the index of a name is also its 0-based parameter position.
// Lookup ignores case.
struct Declared {
    QStringList names;
    QStringList types;
    int indexOf(const QString& name) const
    {
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
};

// Reads "PARAMETERS a type, b type;" starting at tokens[i] (the PARAMETERS word); returns the index
// after the semicolon.
size_t readParameters(const std::vector<Token>& t, size_t i, Declared& d)
{
    ++i;
    for (;;) {
        while (i < t.size() && t[i].kind == Kind::Space)
            ++i;
        if (i >= t.size())
            syntaxError(QStringLiteral("PARAMETERS clause without ;"));
        const Token& name = t[i];
        // A parameter named by a bare number can be used later only in brackets, as [1], because
        // number tokens are copied without a lookup.
        if (name.kind != Kind::Bracket && name.kind != Kind::Ident && name.kind != Kind::Number)
            syntaxError(QStringLiteral("bad name in PARAMETERS clause"));
        if (d.indexOf(name.text) >= 0)
            syntaxError(QStringLiteral("parameter declared twice: %1").arg(name.text));
        ++i;
        QString type;
        int depth = 0;
        // Collects the words of the type up to the comma or semicolon. Whatever stands in
        // parentheses is skipped, so Text(50) gives "text" and the comma in Decimal(10, 2) does
        // not start a new parameter.
        for (; i < t.size(); ++i) {
            const Token& k = t[i];
            if (k.kind == Kind::LParen)
                ++depth;
            else if (k.kind == Kind::RParen)
                --depth;
            else if (depth == 0 && (k.kind == Kind::Comma || k.kind == Kind::Semi))
                break;
            else if (depth == 0 && k.kind == Kind::Ident)
                type += (type.isEmpty() ? QString() : QStringLiteral(" ")) + k.text.toLower();
        }
        if (i >= t.size())
            syntaxError(QStringLiteral("PARAMETERS clause without ;"));
        d.names << name.text;
        d.types << type;
        // The index moves past the separator in either case; a comma leads to the next name, a
        // semicolon ends the clause.
        if (t[i++].kind == Kind::Semi)
            return i;
    }
}

}  // namespace

// Tries month/day/year, then year-month-day, then a time alone. An empty result means no valid
// date, and translateJet turns it into a syntax error. Example: 3/5/29 1:05 PM gives 2029-03-05
// 13:05:00.
QString jetDateLiteral(const QString& inside)
{
    static const QString timePart = QStringLiteral(R"((\d{1,2}):(\d{1,2})(?::(\d{1,2}))?(?:\s*([AaPp])[Mm]?)?)");
    static const QRegularExpression us(
        QStringLiteral(R"(^(\d{1,2})/(\d{1,2})/(\d{4}|\d{2})(?:\s+%1)?$)").arg(timePart));
    static const QRegularExpression iso(QStringLiteral(R"(^(\d{4})-(\d{1,2})-(\d{1,2})(?:\s+%1)?$)").arg(timePart));
    static const QRegularExpression timeOnly(QStringLiteral("^%1$").arg(timePart));

    const QString s = inside.trimmed();
    // Stays in force when only a time is given: day zero of the desktop date count.
    QDate date(1899, 12, 30);
    // Number of the capture group that holds the hour; minute, second and the A or P follow it. It
    // is 4 after the three groups of a date and 1 for a time alone.
    int timeCap = 0;
    QRegularExpressionMatch m;
    if ((m = us.match(s)).hasMatch()) {
        int y = m.captured(3).toInt();
        // Two-digit years 00 to 29 fall in 2000 to 2029, and 30 to 99 in 1930 to 1999.
        if (m.captured(3).size() == 2)
            y += y < 30 ? 2000 : 1900;
        date = QDate(y, m.captured(1).toInt(), m.captured(2).toInt());
        timeCap = 4;
    } else if ((m = iso.match(s)).hasMatch()) {
        date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        timeCap = 4;
    } else if ((m = timeOnly.match(s)).hasMatch()) {
        timeCap = 1;
    } else {
        return {};
    }
    if (!date.isValid())
        return {};
    QTime time(0, 0, 0);
    // A date without a time keeps midnight. Seconds that were not written are captured as empty
    // text, which toInt() reads as 0.
    if (m.hasCaptured(timeCap)) {
        int h = m.captured(timeCap).toInt();
        const int mi = m.captured(timeCap + 1).toInt();
        const int se = m.captured(timeCap + 2).toInt();
        const QString ampm = m.captured(timeCap + 3).toUpper();
        if (!ampm.isEmpty()) {
            if (h < 1 || h > 12)
                return {};
            // 12 AM is hour 0 and 12 PM stays 12; the other PM hours gain 12, so 1 PM is 13.
            if (ampm == u"A" && h == 12)
                h = 0;
            if (ampm == u"P" && h != 12)
                h += 12;
        }
        time = QTime(h, mi, se);
        if (!time.isValid())
            return {};
    }
    return date.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + time.toString(QStringLiteral("HH:mm:ss"));
}

// Works character by character, so each wildcard is replaced once and nothing already written is
// looked at again. Example: A*5%[?] becomes A%5\%?.
QString likePattern(const QString& p)
{
    QString r;
    r.reserve(p.size() + 4);
    const int n = int(p.size());
    for (int i = 0; i < n; ++i) {
        QChar c = p[i];
        if (c == u'*') {
            r += u'%';
            continue;
        }
        if (c == u'?') {
            r += u'_';
            continue;
        }
        // One character in brackets stands for itself. It skips the wildcard tests above but still
        // passes the escape test below, so [%] becomes \%.
        if (c == u'[' && i + 2 < n && p[i + 2] == u']') {
            c = p[i + 1];
            i += 2;
        }
        // These three are plain characters in the source pattern but special in SQLite under
        // ESCAPE '\', so they need the backslash.
        if (c == u'%' || c == u'_' || c == u'\\')
            r += u'\\';
        r += c;
    }
    return r;
}

// Walks the tokens once, appending to tr.sql. Where LIKE and TOP are involved, the order of the
// steps inside the loop decides where the late pieces land.
Translation translateJet(const QString& jetSql)
{
    const std::vector<Token> t = tokenize(jetSql);
    Translation tr;
    Declared d;
    size_t i = 0;
    while (i < t.size() && t[i].kind == Kind::Space)
        ++i;
    if (i < t.size() && isWord(t[i], "PARAMETERS")) {
        i = readParameters(t, i, d);
        while (i < t.size() && t[i].kind == Kind::Space)
            ++i;
    }
    tr.parameterNames = d.names;
    tr.parameterTypes = d.types;

    QString& out = tr.sql;
    int depth = 0;
    QMap<int, QString> limits;  // TOP n of the SELECT at each open parenthesis depth
    int positional = 0;
    bool inLike = false;
    int likeDepth = 0;
    // Points into t, which is const and does not grow, so the pointer stays valid for the whole
    // walk.
    const Token* prevSig = nullptr;  // last token that was not a space

    auto nextSig = [&](size_t from) -> size_t {
        while (from < t.size() && t[from].kind == Kind::Space)
            ++from;
        return from;
    };
    // Used where a minus may be written: x-True would otherwise become x--1, and SQLite would drop
    // the rest of the line. It comes out as x- -1.
    auto put = [&](const QString& s) {
        if (s.startsWith(u'-') && out.endsWith(u'-'))
            out += u' ';  // never a -- comment
        out += s;
    };
    // Numbered placeholders let one parameter appear several times and still be bound once: the
    // second declared name is ?2 wherever it stands.
    auto placeholder = [&](int index) {
        if (inLike)
            tr.likeParameters.insert(index);
        out += u'?' + QString::number(index + 1);
    };
    // Puts the clause before blanks already written, so "a LIKE 'x*' AND b" becomes "a LIKE 'x%'
    // ESCAPE '\' AND b". Does nothing outside a pattern.
    auto closeLike = [&] {
        if (inLike) {
            int end = int(out.size());
            while (end > 0 && out[end - 1].isSpace())
                --end;
            out.insert(end, QStringLiteral(" ESCAPE '\\'"));
        }
        inLike = false;
    };
    // Each entry is erased when written, so a SELECT ended by a semicolon gets no second LIMIT at
    // the end of the text.
    auto emitLimit = [&](int atDepth) {
        auto it = limits.find(atDepth);
        if (it != limits.end()) {
            out += QStringLiteral(" LIMIT ") + it.value();
            limits.erase(it);
        }
    };

    for (; i < t.size(); ++i) {
        const Token& k = t[i];
        if (k.kind == Kind::Space) {
            out += k.text;
            continue;
        }
        // Must come before the token is written, so that ESCAPE lands in front of it. For a
        // closing parenthesis it also clears inLike before likeDepth would be lowered below zero.
        if (inLike && endsLikePattern(k, likeDepth))
            closeLike();

        switch (k.kind) {
        case Kind::String: out += quoteText(inLike ? likePattern(k.text) : k.text); break;
        case Kind::Date: {
            const QString v = jetDateLiteral(k.text);
            if (v.isEmpty())
                syntaxError(QStringLiteral("bad date #%1#").arg(k.text));
            out += quoteText(v);
            break;
        }
        case Kind::Bracket: {
            // After a dot the name is a column of the table before it, even if a parameter has the
            // same name.
            const bool qualified = (prevSig && prevSig->kind == Kind::Dot);
            const int p = qualified ? -1 : d.indexOf(k.text);
            if (p >= 0)
                placeholder(p);
            else
                out += quoteName(k.text);
            break;
        }
        case Kind::Question:
            // SQLite numbers a bare ? from the highest number used so far, so mixing it with ?1,
            // ?2 would shift the bindings.
            if (!d.names.isEmpty())
                syntaxError(QStringLiteral("? together with a PARAMETERS clause"));
            if (inLike)
                tr.likeParameters.insert(positional);
            ++positional;
            out += u'?';
            break;
        case Kind::Ident: {
            const bool qualified = prevSig && prevSig->kind == Kind::Dot;
            const size_t nx = nextSig(i + 1);
            // A word followed by a dot or an opening parenthesis names a table or function, so it
            // is not looked up as a parameter.
            const bool qualifier = nx < t.size() && (t[nx].kind == Kind::Dot || t[nx].kind == Kind::LParen);
            // Tested before the keywords, so a column written t.Top or t.True keeps its name.
            if (qualified) {
                out += k.text;
                break;
            }
            if (isWord(k, "TRUE")) {
                put(QStringLiteral("-1"));
                break;
            }
            if (isWord(k, "FALSE")) {
                out += u'0';
                break;
            }
            if (isWord(k, "MOD")) {
                out += u'%';
                break;
            }
            if (isWord(k, "LIKE")) {
                out += k.text;
                inLike = true;
                likeDepth = 0;
                break;
            }
            if (isWord(k, "TOP") && prevSig
                && (isWord(*prevSig, "SELECT") || isWord(*prevSig, "DISTINCT") || isWord(*prevSig, "ALL"))) {
                if (nx >= t.size() || t[nx].kind != Kind::Number)
                    syntaxError(QStringLiteral("TOP without a number"));
                const size_t after = nextSig(nx + 1);
                if (after < t.size() && isWord(t[after], "PERCENT"))
                    syntaxError(QStringLiteral("TOP n PERCENT"));
                // Filed under the current depth: in "IN (SELECT TOP 1 x FROM t)" the count is kept
                // at depth 1 and written before the parenthesis that closes the subquery.
                limits[depth] = t[nx].text;
                i = nx;  // the number and one run of blanks after it are consumed
                if (i + 1 < t.size() && t[i + 1].kind == Kind::Space)
                    ++i;
                // The continue skips the assignment at the foot of the loop, so the previous token
                // is set here.
                prevSig = &k;
                continue;
            }
            const int p = qualifier ? -1 : d.indexOf(k.text);
            if (p >= 0)
                placeholder(p);
            else if (nx < t.size() && t[nx].kind == Kind::LParen
                     && (isWord(k, "LEFT") || isWord(k, "RIGHT") || isWord(k, "ISNULL")))
                out += quoteName(k.text);  // SQLite keywords; quoted, they name the functions
            else
                out += k.text;
            break;
        }
        case Kind::Symbol:
            if (k.text == u"&")
                out += QStringLiteral("||");
            else
                put(k.text);
            break;
        case Kind::LParen:
            ++depth;
            if (inLike)
                ++likeDepth;
            out += u'(';
            break;
        case Kind::RParen:
            if (inLike)
                --likeDepth;
            // The limit has to be written while depth still names the SELECT that is ending, and
            // before its parenthesis.
            emitLimit(depth);
            --depth;
            out += u')';
            break;
        case Kind::Semi:
            emitLimit(0);
            out += u';';
            break;
        default: out += k.text; break;
        }
        prevSig = &k;
    }
    // A pattern that runs to the end of the text meets no token that would close it. This goes
    // before the LIMIT, which must follow the whole condition.
    closeLike();
    // Trailing blanks stay after the LIMIT so "... ; " and "... " both end cleanly.
    int end = int(out.size());
    while (end > 0 && out[end - 1].isSpace())
        --end;
    const QString tail = out.mid(end);
    out.truncate(end);
    emitLimit(0);
    out += tail;
    // A limit still waiting belongs to a parenthesis that was never closed.
    if (!limits.isEmpty())
        syntaxError(QStringLiteral("unbalanced parentheses"));
    return tr;
}

// Expects SQLite text, in which translateJet has left double quotes around names only; these count
// as words, while text in single quotes does not. Example: SELECT a, "b" FROM t gives SELECT A , B
// FROM T.
QStringList topLevelWords(const QString& sql)
{
    QStringList words;
    int depth = 0;
    const std::vector<Token> t = tokenize(sql);
    for (const Token& k : t) {
        if (k.kind == Kind::LParen)
            ++depth;
        else if (k.kind == Kind::RParen)
            --depth;
        else if (depth != 0)
            continue;
        else if (k.kind == Kind::Ident)
            words << k.text.toUpper();
        else if (k.kind == Kind::String && k.quote == u'"')
            words << k.text.toUpper();
        else if (k.kind == Kind::Comma)
            words << QStringLiteral(",");
        else if (k.kind == Kind::Dot)
            words << QStringLiteral(".");
    }
    return words;
}

}  // namespace platform::db
