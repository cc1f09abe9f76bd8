/*
 * Walks a version block as a tree whose nodes hold offsets into the caller's bytes rather than
 * copies of their values. query starts at root and lets findChild go down one level for each path
 * part, copying out only the value finally reached. parseNode checks every node against its
 * parent's end, and a malformed one met on the way ends the lookup with no result.
 */
#include "common/version_block.h"

#include "common/bounded_file.h"

#include <QStringList>

#include <algorithm>

namespace common::versionblock {
namespace {

constexpr std::uint64_t align4(std::uint64_t v) { return (v + 3) & ~std::uint64_t(3); }

struct Node {
    QString key;
    bool text = false;
    std::uint64_t valueOffset = 0;
    std::uint64_t valueSize = 0;
    std::uint64_t childrenOffset = 0;
    std::uint64_t end = 0;
};

// The node at `offset`, which must lie wholly before `limit` (its parent's end).
std::optional<Node> parseNode(const QByteArray& block, std::uint64_t offset, std::uint64_t limit)
{
    const Bytes b(block);
    const auto length = b.u16(offset);
    const auto valueLength = b.u16(offset + 2);
    const auto type = b.u16(offset + 4);
    // Six bytes is the header of three 16-bit numbers. Refusing shorter lengths also keeps
    // findChild moving forward, since a zero length would leave it on the same node.
    if (!length || !valueLength || !type || *length < 6 || !fits(offset, *length, limit))
        return std::nullopt;

    Node n;
    n.end = offset + *length;
    n.text = *type == 1;
    std::uint64_t p = offset + 6;
    for (;; p += 2) {
        if (p + 2 > n.end)
            return std::nullopt;  // the key never ends inside the node
        const std::uint16_t c = *b.u16(p);
        if (c == 0)
            break;
        n.key.append(QChar(c));
    }
    // Rounding up can pass the node's end when the final padding is absent; without the clamp the
    // unsigned subtraction below would wrap around. In a root with a 52-byte value, the key's zero
    // is at byte 36, so the value starts at align4(38) = 40 and the children at 92.
    n.valueOffset = std::min(align4(p + 2), n.end);
    // Text nodes count their value in 16-bit characters, binary ones in bytes.
    const std::uint64_t declared = n.text ? 2ull * *valueLength : *valueLength;
    n.valueSize = std::min(declared, n.end - n.valueOffset);
    n.childrenOffset = std::min(align4(n.valueOffset + n.valueSize), n.end);
    return n;
}

std::optional<Node> findChild(const QByteArray& block, const Node& parent, const QString& key)
{
    std::uint64_t pos = parent.childrenOffset;
    while (pos + 6 <= parent.end) {
        const auto child = parseNode(block, pos, parent.end);
        if (!child)
            return std::nullopt;  // the rest of the list cannot be trusted
        if (child->key.compare(key, Qt::CaseInsensitive) == 0)
            return child;
        // The next sibling starts on a 4-byte boundary, so after a child ending at 70 the search
        // goes on at 72.
        pos = align4(child->end);
    }
    return std::nullopt;
}

std::optional<Node> root(const QByteArray& block)
{
    auto n = parseNode(block, 0, static_cast<std::uint64_t>(block.size()));
    if (!n || n->key != QLatin1String("VS_VERSION_INFO"))
        return std::nullopt;
    return n;
}

}  // namespace

std::optional<std::uint16_t> rootLength(const QByteArray& block)
{
    const auto n = root(block);
    if (!n)
        return std::nullopt;
    return static_cast<std::uint16_t>(n->end);
}

std::optional<Value> query(const QByteArray& block, const QString& path)
{
    auto node = root(block);
    for (const QString& key : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        if (!node)
            break;
        node = findChild(block, *node, key);
    }
    if (!node)
        return std::nullopt;
    return Value{block.mid(static_cast<qsizetype>(node->valueOffset), static_cast<qsizetype>(node->valueSize)),
                 node->text};
}

QString utf16Text(const QByteArray& bytes)
{
    QString s;
    s.reserve(bytes.size() / 2);
    // The unsigned casts keep a low byte of 0x80 or above from sign-extending over the high one.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        s.append(QChar(static_cast<char16_t>(static_cast<unsigned char>(bytes[i])
                                             | (static_cast<unsigned char>(bytes[i + 1]) << 8))));
    return s;
}

}  // namespace common::versionblock
