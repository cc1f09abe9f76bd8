#include "platform/registry/reg_format.h"

#include "platform/text/ansi_text.h"

#include <optional>
#include <utility>

namespace platform::reg {

namespace {

const QString kHeader = QStringLiteral("REGEDIT4");

// A quoted text starting at s[pos] == '"'; pos moves past the closing quote.
std::optional<QString> readQuoted(QStringView s, qsizetype& pos)
{
    if (pos >= s.size() || s[pos] != QLatin1Char('"'))
        return std::nullopt;
    QString out;
    for (qsizetype i = pos + 1; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('"')) {
            pos = i + 1;
            return out;
        }
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        if (i + 1 >= s.size())
            return std::nullopt;
        const QChar e = s[++i];
        switch (e.unicode()) {
        case '\\': out += QLatin1Char('\\'); break;
        case '"': out += QLatin1Char('"'); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '0': out += QChar(0); break;
        default:
            out += QLatin1Char('\\');
            out += e;
            break;  // hand-written "C:\dir"
        }
    }
    return std::nullopt;
}

bool onlyBlanksFrom(QStringView s, qsizetype pos);

// The quoted text at line[pos] == '"' that ends the line, read as readQuoted reads it but in the
// line's own buffer, which it then becomes: a value of any size costs no second copy.
std::optional<QString> readQuotedToEnd(QString&& line, qsizetype pos)
{
    QChar* d = line.data();
    const qsizetype n = line.size();
    qsizetype w = 0;  // never passes the character read
    for (qsizetype i = pos + 1; i < n; ++i) {
        const QChar c = d[i];
        if (c == QLatin1Char('"')) {
            if (!onlyBlanksFrom(line, i + 1))
                return std::nullopt;
            line.truncate(w);
            return std::move(line);
        }
        if (c != QLatin1Char('\\')) {
            d[w++] = c;
            continue;
        }
        if (i + 1 >= n)
            return std::nullopt;
        const QChar e = d[++i];
        switch (e.unicode()) {
        case '\\': d[w++] = QLatin1Char('\\'); break;
        case '"': d[w++] = QLatin1Char('"'); break;
        case 'n': d[w++] = QLatin1Char('\n'); break;
        case 'r': d[w++] = QLatin1Char('\r'); break;
        case '0': d[w++] = QChar(0); break;
        default:
            d[w++] = QLatin1Char('\\');
            d[w++] = e;
            break;
        }
    }
    return std::nullopt;
}

void skipBlanks(QStringView s, qsizetype& pos)
{
    while (pos < s.size() && (s[pos] == QLatin1Char(' ') || s[pos] == QLatin1Char('\t')))
        ++pos;
}

bool onlyBlanksFrom(QStringView s, qsizetype pos)
{
    skipBlanks(s, pos);
    return pos >= s.size();
}

std::optional<quint32> readDword(QStringView digits)
{
    const QStringView d = digits.trimmed();
    if (d.isEmpty() || d.size() > 8)
        return std::nullopt;
    bool ok = false;
    const uint v = d.toUInt(&ok, 16);
    if (!ok || d.startsWith(QLatin1Char('+')) || d.startsWith(QLatin1Char('-')))
        return std::nullopt;
    return quint32(v);
}

// "type:data" of another value type; the type is letters, digits and parentheses.
bool isOtherType(QStringView data)
{
    const qsizetype colon = data.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = data[i];
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('(') && c != QLatin1Char(')'))
            return false;
    }
    return true;
}

struct ValueLine {
    QString name;
    Value value;
    bool continues = false;  // another type's data continued on the next line
};

std::optional<ValueLine> readValueLine(QString&& line)
{
    ValueLine out;
    qsizetype pos = 0;
    if (line.startsWith(QLatin1Char('@'))) {
        pos = 1;
    } else {
        const auto name = readQuoted(line, pos);
        if (!name)
            return std::nullopt;
        out.name = *name;
    }
    skipBlanks(line, pos);
    if (pos >= line.size() || line[pos] != QLatin1Char('='))
        return std::nullopt;
    ++pos;
    skipBlanks(line, pos);
    const QStringView data = QStringView(line).sliced(pos);
    if (data.startsWith(QLatin1Char('"'))) {
        auto text = readQuotedToEnd(std::move(line), pos);
        if (!text)
            return std::nullopt;
        out.value = Value::ofText(std::move(*text));
        return out;
    }
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const auto d = readDword(data.sliced(6));
        if (!d)
            return std::nullopt;
        out.value = Value::ofDword(*d);
        return out;
    }
    if (!isOtherType(data))
        return std::nullopt;  // "-" (an import file's deletion) and anything else
    QString raw = data.trimmed().toString();
    if (raw.endsWith(QLatin1Char('\\'))) {
        raw.chop(1);
        out.continues = true;
    }
    out.value = {Type::Other, raw, 0};
    return out;
}

QString escape(const QString& s)
{
    QString out;
    out.reserve(s.size() + 8);
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case 0: out += QLatin1String("\\0"); break;
        default: out += c; break;
        }
    }
    return out;
}

// Puts lines into the text of a rewrite: kept bytes as they stand, new lines in the file's form.
class HiveWriter {
public:
    HiveWriter(QByteArray& out, const HiveLayout& layout) : m_out(out), m_layout(layout) {}

    // Kept text; a line that ended the file without a line end gets one when text follows.
    void put(const QByteArray& bytes)
    {
        if (bytes.isEmpty())
            return;
        endLine();
        m_out += bytes;
    }
    // A value's lines as read. One cut short in its continuation (its last line ends in a
    // backslash) is closed by a blank line before anything follows it, so that no reader takes
    // the next line, a value or another key's section, for its data.
    void putValue(const QByteArray& raw)
    {
        put(raw);
        m_open = !raw.isEmpty() && opensContinuation(raw);
    }
    void line(const QString& text)
    {
        endLine();
        m_out += m_layout.utf8 ? text.toUtf8() : platform::encode_text_file(text);
        m_out += m_layout.lineEnd;
    }
    void blankLine()
    {
        endLine();
        m_out += m_layout.lineEnd;
    }
    // Before a new section: a blank line after the text before it.
    void separate()
    {
        endLine();
        qsizetype end = m_out.size() - 1;  // the last line's line feed
        if (end < 0)
            return;
        qsizetype start = end;
        while (start > 0 && m_out[start - 1] != '\n')
            --start;
        for (qsizetype i = start; i < end; ++i)
            if (m_out[i] != '\r' && m_out[i] != ' ' && m_out[i] != '\t')
                return blankLine();
    }

private:
    void endLine()
    {
        if (!m_out.isEmpty() && !m_out.endsWith('\n'))
            m_out += m_layout.lineEnd;
        if (m_open) {
            m_open = false;
            m_out += m_layout.lineEnd;
        }
    }
    static bool opensContinuation(QByteArrayView raw)
    {
        if (raw.endsWith('\n'))
            raw.chop(1);
        return raw.sliced(raw.lastIndexOf('\n') + 1).trimmed().endsWith('\\');
    }

    QByteArray& m_out;
    const HiveLayout& m_layout;
    bool m_open = false;  // the last text put is a value whose continuation is still open
};

QString valueLine(const KeyNode::Entry& e)
{
    QString line = e.name.isEmpty() ? QStringLiteral("@") : quote(e.name);
    line += QLatin1Char('=');
    switch (e.value.type) {
    case Type::Text: line += quote(e.value.text); break;
    case Type::Dword: line += QStringLiteral("dword:%1").arg(e.value.dword, 8, 16, QLatin1Char('0')); break;
    case Type::Other: line += e.value.text; break;
    case Type::Missing: break;
    }
    return line;
}

void writeSection(const KeyNode& k, const QString& path, bool isRoot, HiveWriter& w)
{
    for (const QByteArray& l : k.foreignBefore())
        w.put(l);
    const bool read = k.sectionRead();
    const bool needed = read
        || (isRoot ? !k.entries().empty() : !k.implied() || !k.entries().empty() || !k.hasChildren());
    if (needed) {
        if (!k.sectionLine().isEmpty()) {
            w.put(k.sectionLine());
        } else {
            if (!read)
                w.separate();
            w.line(QLatin1Char('[') + path + QLatin1Char(']'));
        }
        for (const KeyNode::Entry& e : k.entries()) {
            if (e.isForeign())
                w.put(e.foreign);
            else if (!e.raw.isEmpty())
                w.putValue(e.raw);
            else
                w.line(valueLine(e));
            w.put(e.after);
        }
        if (read)
            w.put(k.sectionEnd());
        else
            w.blankLine();
    }
    for (const QByteArray& l : k.foreignAfter())
        w.put(l);
}

// Each key's section, then its subkeys' in name order, walked with a stack of its own: one path
// grows and shrinks with the walk, so the cost is that of the text written.
void writeTree(const KeyNode& top, const QString& rootText, HiveWriter& w)
{
    struct Level {
        std::vector<const KeyNode*> children;
        size_t next = 0;
        qsizetype pathSize = 0;  // the path of the key whose subkeys these are
    };
    QString path = rootText;
    writeSection(top, path, true, w);
    std::vector<Level> levels;
    levels.push_back({top.children(), 0, path.size()});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.children.size()) {
            levels.pop_back();
            continue;
        }
        const KeyNode* k = level.children[level.next++];
        path.truncate(level.pathSize);
        path += QLatin1Char('\\');
        path += k->name();
        writeSection(*k, path, false, w);
        levels.push_back({k->children(), 0, path.size()});
    }
}

bool beyondAscii(QByteArrayView bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

}  // namespace

QString quote(const QString& s) { return QLatin1Char('"') + escape(s) + QLatin1Char('"'); }

ParsedHive parseHive(const QByteArray& text, Root root)
{
    ParsedHive out;
    HiveLayout& layout = out.layout;
    layout.sizeHint = text.size();
    QByteArrayView bytes = text;
    QByteArray head;  // the text before the first line that is neither blank nor the header
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        head = "\xEF\xBB\xBF";
        bytes = bytes.sliced(3);
    }
    if (const qsizetype lf = bytes.indexOf('\n'); lf > 0 && bytes[lf - 1] == '\r')
        layout.lineEnd = "\r\n";
    const QString rootText = rootName(root);
    KeyNode* current = nullptr;  // the key whose section the lines belong to
    // Where text not read goes: among the values of the current key, or after the section of the
    // last key read (then under a damaged or foreign section), or before the first section.
    // (The key whose text follows its section; none: the text before the first section.)
    KeyNode* foreignOwner = nullptr;
    auto foreignBlock = [&]() -> std::vector<QByteArray>& {
        return foreignOwner ? foreignOwner->foreignAfter() : out.root.foreignBefore();
    };
    auto foreignBlockEmpty = [&] {
        return foreignOwner ? std::as_const(*foreignOwner).foreignAfter().empty()
                            : std::as_const(out.root).foreignBefore().empty();
    };
    std::optional<ValueLine> continued;  // another type's data still continuing
    QByteArray continuedRaw;
    bool inHead = true;
    bool sawHeader = false;
    QByteArray blanks;  // blank lines not yet placed
    bool sawUtf8 = false, sawCodePage = false;

    auto finishContinued = [&] {
        if (continued && current)
            current->readValue(continued->name, continued->value, continuedRaw);
        continued.reset();
        continuedRaw.clear();
    };
    auto keep = [&](QByteArrayView raw) {
        ++out.foreignLines;
        if (current)
            current->addForeignLine(raw.toByteArray());
        else
            foreignBlock().push_back(raw.toByteArray());
    };
    // One blank line, the most common text between sections, is shared rather than kept by each.
    const QByteArray oneBlank = layout.lineEnd;
    auto shared = [&](const QByteArray& b) { return b == oneBlank ? oneBlank : b; };
    QByteArrayView sectionRaw;  // the current key's section line
    // Blank lines before a section or the end: they end what stood before them.
    auto placeBlanks = [&] {
        if (blanks.isEmpty())
            return;
        if (current && current->sectionEnd().isEmpty())
            current->sectionEnd() = shared(blanks);
        else if (current)
            current->sectionEnd() += blanks;
        else if (!foreignBlockEmpty())
            foreignBlock().back() += blanks;
        else
            head += blanks;
        blanks.clear();
    };
    auto endHead = [&] {
        if (!sawHeader)
            head.insert(head.startsWith("\xEF\xBB\xBF") ? 3 : 0, "REGEDIT4" + layout.lineEnd + layout.lineEnd);
        inHead = false;
    };

    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', pos);
        const qsizetype next = lf < 0 ? bytes.size() : lf + 1;
        const QByteArrayView raw = bytes.sliced(pos, next - pos);  // with its line end
        QByteArrayView body = raw;
        pos = next;
        if (body.endsWith('\n'))
            body.chop(1);
        while (body.endsWith('\r'))
            body.chop(1);
        // Line by line: a Windows program's lines in the code page and lines in UTF-8 (as the
        // text form was once written, and is still written for a text the code page cannot hold)
        // may stand in one file.
        bool utf8 = false;
        QString line = platform::decode_text_file(body, &utf8).trimmed();
        if (beyondAscii(body))
            (utf8 ? sawUtf8 : sawCodePage) = true;
        // A section line ends a continuation that is still open (a value cut short by a write
        // that never finished): its key is read as ever, not taken for the value's data.
        if (continued && line.startsWith(QLatin1Char('[')))
            finishContinued();
        if (continued) {
            continuedRaw += raw;
            QString part = line;
            const bool more = part.endsWith(QLatin1Char('\\'));
            if (more)
                part.chop(1);
            continued->value.text += part;
            if (!more)
                finishContinued();
            continue;
        }
        if (line.isEmpty()) {
            blanks += raw;
            continue;
        }
        if (inHead) {
            if (!sawHeader
                && (line.compare(kHeader, Qt::CaseInsensitive) == 0
                    || line.startsWith(QLatin1String("Windows Registry Editor"), Qt::CaseInsensitive))) {
                sawHeader = true;
                head += blanks;
                head += raw;
                blanks.clear();
                continue;
            }
            endHead();
        }
        if (line.startsWith(QLatin1Char('['))) {
            placeBlanks();
            const QString inner = line.mid(1, line.size() - 2);
            QStringList path = splitKeyPath(inner);
            const bool ours = line.endsWith(QLatin1Char(']')) && !inner.startsWith(QLatin1Char('\\')) && !path.isEmpty()
                && path.first().compare(rootText, Qt::CaseInsensitive) == 0;
            if (!ours) {
                // A damaged or foreign section keeps its lines with it rather than passing them to
                // the section before.
                if (current)
                    foreignOwner = current;
                current = nullptr;
                keep(raw);
                continue;
            }
            path.removeFirst();
            if (path.size() > kMaxKeyDepth) {
                // Kept with its lines as a damaged section is: the rest of the hive reads and
                // writes as ever.
                if (out.tooDeep.isEmpty())
                    out.tooDeep = inner.size() > 120 ? inner.left(120) + QStringLiteral("...") : inner;
                if (current)
                    foreignOwner = current;
                current = nullptr;
                keep(raw);
                continue;
            }
            current = &out.root;
            QString written = QLatin1Char('[') + rootText;  // the line a rewrite would write
            for (const QString& name : path) {
                bool created = false;
                current = &current->ensureChild(name, &created);
                if (created)
                    current->setImplied(true);
                written += QLatin1Char('\\') + current->name();
            }
            written += QLatin1Char(']');
            current->setImplied(false);
            if (!current->sectionRead()) {
                // A large hive is mostly section lines: one that a rewrite writes the same is not kept.
                const bool same = !beyondAscii(raw) && raw == written.toLatin1() + layout.lineEnd;
                current->setSectionRead(same ? QByteArray() : raw.toByteArray());
            }
            sectionRaw = raw;
            foreignOwner = current;
            continue;
        }
        if (!current) {
            placeBlanks();
            keep(raw);
            continue;
        }
        if (!blanks.isEmpty()) {
            if (current->entries().empty() && current->sectionLine().isEmpty())
                current->setSectionRead(sectionRaw.toByteArray());  // it keeps the blank lines after it
            current->addBlankLines(blanks);
            blanks.clear();
        }
        auto v = readValueLine(std::move(line));
        if (!v) {
            keep(raw);
            continue;
        }
        if (v->continues) {
            continued = std::move(v);
            continuedRaw = raw.toByteArray();
        } else {
            current->readValue(v->name, v->value, raw.toByteArray());
        }
    }
    finishContinued();
    placeBlanks();
    if (inHead)
        endHead();
    layout.head = std::move(head);
    layout.utf8 = sawUtf8 && !sawCodePage;
    return out;
}

QByteArray writeHive(const KeyNode& top, Root root, const HiveLayout& layout)
{
    QByteArray out;
    // About the size of the text read: a rewrite of a large hive grows its buffer seldom, if ever.
    out.reserve(layout.sizeHint + layout.sizeHint / 64 + 4096);
    out += layout.head.isEmpty() ? "REGEDIT4" + layout.lineEnd + layout.lineEnd : layout.head;
    HiveWriter w(out, layout);
    writeTree(top, rootName(root), w);
    return out;
}

}  // namespace platform::reg
