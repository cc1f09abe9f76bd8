/*
 * Takes a file's size once at opening and checks each requested range against it, while Bytes
 * applies the same fits test to an array in memory before decoding an integer; a failure in either
 * gives an empty optional, not an exception.
 */
#include "common/bounded_file.h"

namespace common::versionblock {

BoundedFile::BoundedFile(const QString& path) : m_file(path)
{
    if (m_file.open(QIODevice::ReadOnly)) {
        // A pipe or other sequential device has no size to check ranges against, so it counts as
        // not open and every read returns nothing.
        m_open = !m_file.isSequential();
        m_size = m_open ? static_cast<std::uint64_t>(m_file.size()) : 0;
    }
}

std::optional<QByteArray> BoundedFile::read(std::uint64_t offset, std::uint64_t length, std::uint64_t maxLength)
{
    // These tests precede the seek and the read, so an oversized length is refused before a buffer
    // is made for it.
    if (!m_open || length > maxLength || !fits(offset, length, m_size))
        return std::nullopt;
    if (!m_file.seek(static_cast<qint64>(offset)))
        return std::nullopt;
    QByteArray data = m_file.read(static_cast<qint64>(length));
    // The file may have shrunk since it was opened.
    if (static_cast<std::uint64_t>(data.size()) != length)
        return std::nullopt;
    return data;
}

std::optional<std::uint64_t> Bytes::u(std::uint64_t offset, int width) const
{
    if (!fits(offset, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(m_b.size())))
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(m_b.constData()) + offset;
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) {
        // Picks the most significant byte first in either order: little-endian bytes 34 12 are
        // taken as p[1], p[0] and give 0x1234.
        const int k = m_bigEndian ? i : width - 1 - i;
        v = (v << 8) | p[k];
    }
    return v;
}

std::optional<std::uint16_t> Bytes::u16(std::uint64_t offset) const
{
    const auto v = u(offset, 2);
    if (!v)
        return std::nullopt;
    return static_cast<std::uint16_t>(*v);
}

std::optional<std::uint32_t> Bytes::u32(std::uint64_t offset) const
{
    const auto v = u(offset, 4);
    if (!v)
        return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

}  // namespace common::versionblock
