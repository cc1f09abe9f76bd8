#include "platform/registry/reg_format.h"

#include "platform/text/ansi_text.h"

#include <optional>

namespace twreg {

namespace {

const QString kHeader = QStringLiteral("REGEDIT4");

// A quoted text starting at s[pos] == '"'; pos moves past the closing quote.
std::optional<QString> readQuoted(const QString& s, int& pos)
{
    if (pos >= s.size() || s[pos] != QLatin1Char('"'))
        return std::nullopt;
    QString out;
    for (int i = pos + 1; i < s.size(); ++i) {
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
        default: out += QLatin1Char('\\'); out += e; break;  // hand-written "C:\dir"
        }
    }
    return std::nullopt;
}

void skipBlanks(const QString& s, int& pos)
{
    while (pos < s.size() && (s[pos] == QLatin1Char(' ') || s[pos] == QLatin1Char('\t')))
        ++pos;
}

bool onlyBlanksFrom(const QString& s, int pos)
{
    skipBlanks(s, pos);
    return pos >= s.size();
}

std::optional<quint32> readDword(const QString& digits)
{
    const QString d = digits.trimmed();
    if (d.isEmpty() || d.size() > 8)
        return std::nullopt;
    bool ok = false;
    const uint v = d.toUInt(&ok, 16);
    if (!ok || d.startsWith(QLatin1Char('+')) || d.startsWith(QLatin1Char('-')))
        return std::nullopt;
    return quint32(v);
}

// "type:data" of another value type; the type is letters, digits and parentheses.
bool isOtherType(const QString& data)
{
    const int colon = data.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    for (int i = 0; i < colon; ++i) {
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

std::optional<ValueLine> readValueLine(const QString& line)
{
    ValueLine out;
    int pos = 0;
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
    const QString data = line.mid(pos);
    if (data.startsWith(QLatin1Char('"'))) {
        int p = pos;
        const auto text = readQuoted(line, p);
        if (!text || !onlyBlanksFrom(line, p))
            return std::nullopt;
        out.value = Value::ofText(*text);
        return out;
    }
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const auto d = readDword(data.mid(6));
        if (!d)
            return std::nullopt;
        out.value = Value::ofDword(*d);
        return out;
    }
    if (!isOtherType(data))
        return std::nullopt;  // "-" (an import file's deletion) and anything else
    QString raw = data.trimmed();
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

void appendLine(QByteArray& out, const QString& line)
{
    out += tw::encode_text_file(line);
    out += '\n';
}

void appendForeign(QByteArray& out, const std::vector<QByteArray>& lines)
{
    if (lines.empty())
        return;
    for (const QByteArray& l : lines) {
        out += l;
        out += '\n';
    }
    out += '\n';
}

void writeSection(const KeyNode& k, const QString& path, bool isRoot, QByteArray& out)
{
    appendForeign(out, k.foreignBefore());
    const bool needed = isRoot ? !k.entries().empty()
                               : !k.implied() || !k.entries().empty() || !k.hasChildren();
    if (needed) {
        appendLine(out, QLatin1Char('[') + path + QLatin1Char(']'));
        for (const KeyNode::Entry& e : k.entries()) {
            if (e.isForeign()) {
                out += e.foreign;
                out += '\n';
                continue;
            }
            QString line = e.name.isEmpty() ? QStringLiteral("@") : quote(e.name);
            line += QLatin1Char('=');
            switch (e.value.type) {
            case Type::Text: line += quote(e.value.text); break;
            case Type::Dword:
                line += QStringLiteral("dword:%1").arg(e.value.dword, 8, 16, QLatin1Char('0'));
                break;
            case Type::Other: line += e.value.text; break;
            case Type::Missing: break;
            }
            appendLine(out, line);
        }
        out += '\n';
    }
    appendForeign(out, k.foreignAfter());
}

// Each key's section, then its subkeys' in name order, walked with a stack of its own: one path
// grows and shrinks with the walk, so the cost is that of the text written.
void writeTree(const KeyNode& top, const QString& rootText, QByteArray& out)
{
    struct Level {
        std::vector<const KeyNode*> children;
        size_t next = 0;
        qsizetype pathSize = 0;  // the path of the key whose subkeys these are
    };
    QString path = rootText;
    writeSection(top, path, true, out);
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
        writeSection(*k, path, false, out);
        levels.push_back({k->children(), 0, path.size()});
    }
}

}  // namespace

QString quote(const QString& s)
{
    return QLatin1Char('"') + escape(s) + QLatin1Char('"');
}

ParsedHive parseHive(const QByteArray& text, Root root)
{
    ParsedHive out;
    QByteArrayView bytes = text;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    const QString rootText = rootName(root);
    KeyNode* current = nullptr;             // the key whose section the lines belong to
    // Where text not read goes: among the values of the current key, or after the section of the
    // last key read (then under a damaged or foreign section), or before the first section.
    std::vector<QByteArray>* foreignBlock = &out.root.foreignBefore();
    std::optional<ValueLine> continued;     // another type's data still continuing
    bool sawHeader = false;

    auto finishContinued = [&] {
        if (continued && current)
            current->setValue(continued->name, continued->value);
        continued.reset();
    };
    auto keep = [&](QByteArrayView raw) {
        ++out.foreignLines;
        if (current)
            current->addForeignLine(raw.toByteArray());
        else
            foreignBlock->push_back(raw.toByteArray());
    };

    qsizetype pos = 0;
    while (pos < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', pos);
        if (end < 0)
            end = bytes.size();
        QByteArrayView raw = bytes.sliced(pos, end - pos);
        pos = end + 1;
        while (raw.endsWith('\r'))
            raw.chop(1);
        // Line by line: a Windows program's lines in the code page and lines in UTF-8 (as the
        // text form was once written, and is still written for a text the code page cannot hold)
        // may stand in one file.
        const QString line = tw::decode_text_file(raw).trimmed();
        if (continued) {
            QString part = line;
            const bool more = part.endsWith(QLatin1Char('\\'));
            if (more)
                part.chop(1);
            continued->value.text += part;
            if (!more)
                finishContinued();
            continue;
        }
        if (line.isEmpty())
            continue;
        if (!sawHeader && !current && foreignBlock == &out.root.foreignBefore()
            && (line.compare(kHeader, Qt::CaseInsensitive) == 0
                || line.startsWith(QLatin1String("Windows Registry Editor"), Qt::CaseInsensitive))) {
            sawHeader = true;
            continue;
        }
        sawHeader = true;
        if (line.startsWith(QLatin1Char('['))) {
            const QString inner = line.mid(1, line.size() - 2);
            QStringList path = splitKeyPath(inner);
            const bool ours = line.endsWith(QLatin1Char(']')) && !inner.startsWith(QLatin1Char('\\'))
                && !path.isEmpty() && path.first().compare(rootText, Qt::CaseInsensitive) == 0;
            if (!ours) {
                // A damaged or foreign section keeps its lines with it rather than passing them to
                // the section before.
                if (current)
                    foreignBlock = &current->foreignAfter();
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
                    foreignBlock = &current->foreignAfter();
                current = nullptr;
                keep(raw);
                continue;
            }
            current = &out.root;
            for (const QString& name : path) {
                bool created = false;
                current = &current->ensureChild(name, &created);
                if (created)
                    current->setImplied(true);
            }
            current->setImplied(false);
            foreignBlock = &current->foreignAfter();
            continue;
        }
        if (!current) {
            keep(raw);
            continue;
        }
        auto v = readValueLine(line);
        if (!v) {
            keep(raw);
            continue;
        }
        if (v->continues)
            continued = std::move(v);
        else
            current->setValue(v->name, v->value);
    }
    finishContinued();
    return out;
}

QByteArray writeHive(const KeyNode& top, Root root)
{
    QByteArray out = kHeader.toUtf8() + "\n\n";
    writeTree(top, rootName(root), out);
    return out;
}

}  // namespace twreg
