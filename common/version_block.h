#pragma once
// The version block (VS_VERSIONINFO) as Windows publishes it, read from its bytes: a tree of
// nodes, each with its length, value length, type (1 text, 0 binary), a zero-terminated UTF-16
// key, a value and children, every part aligned to 4 bytes from the block's start, all integers
// little-endian. Nothing here trusts a length: a node that does not fit its parent is not a node.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace common::versionblock {

struct Value {
    QByteArray bytes;
    bool text = false;  // a UTF-16 text rather than binary data
};

// The length of the block's root node when `block` begins with a well-formed node whose key is
// VS_VERSION_INFO and that fits in it.
std::optional<std::uint16_t> rootLength(const QByteArray& block);

// The value at `path`, whose parts are keys separated by backslashes and compared without regard
// to case: "\" is the root's own value (the fixed part), "\VarFileInfo\Translation" the
// translation list, "\StringFileInfo\040904B0\CompanyName" one text.
std::optional<Value> query(const QByteArray& block, const QString& path);

// A UTF-16LE value as text (a trailing odd byte is dropped).
QString utf16Text(const QByteArray& bytes);

}  // namespace common::versionblock
