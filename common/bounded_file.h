#pragma once
// Reads byte ranges of a file whose layout nobody vouches for: every range is checked against the
// file's size before it is read, so offsets and lengths taken from the file itself can never
// point a read outside it. Plus checked little/big-endian integer reads from a byte array.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <optional>

namespace common::versionblock {

class BoundedFile {
public:
    explicit BoundedFile(const QString& path);
    bool isOpen() const { return m_open; }
    std::uint64_t size() const { return m_size; }
    // Exactly `length` bytes from `offset`, or nothing when the range is not wholly inside the
    // file, longer than `maxLength`, or the read comes up short.
    std::optional<QByteArray> read(std::uint64_t offset, std::uint64_t length, std::uint64_t maxLength = 16u << 20);

private:
    QFile m_file;
    bool m_open = false;
    std::uint64_t m_size = 0;
};

// True when [offset, offset + length) lies within a space of `size` bytes, without overflow.
inline bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t size)
{
    return offset <= size && length <= size - offset;
}

// Unsigned integers of 1, 2, 4 or 8 bytes at `offset` of `b`; nothing when they would run past
// its end.
class Bytes {
public:
    Bytes(const QByteArray& b, bool bigEndian = false) : m_b(b), m_bigEndian(bigEndian) {}
    std::optional<std::uint64_t> u(std::uint64_t offset, int width) const;
    std::optional<std::uint16_t> u16(std::uint64_t offset) const;
    std::optional<std::uint32_t> u32(std::uint64_t offset) const;
    std::optional<std::uint64_t> u64(std::uint64_t offset) const { return u(offset, 8); }

private:
    QByteArray m_b;  // shared, not copied
    bool m_bigEndian;
};

}  // namespace common::versionblock
