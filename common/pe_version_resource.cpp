// The version resource of a Windows PE file (32- or 64-bit): the resource directory named by the
// optional header, walked type (RT_VERSION), then name, then language, taking the first entry at
// the last two levels, to the data entry that gives the block's address and size.
#include "common/bounded_file.h"
#include "common/version_file.h"

#include <vector>

namespace common::versionblock {
namespace {

constexpr std::uint32_t kResourceTypeVersion = 16;
constexpr std::uint32_t kHighBit = 0x80000000u;

struct Section {
    std::uint64_t virtualAddress;
    std::uint64_t rawSize;
    std::uint64_t rawOffset;
};

class PeImage {
public:
    PeImage(BoundedFile& file, std::vector<Section> sections) : m_file(file), m_sections(std::move(sections)) {}

    // The bytes at an address of the loaded image, when they all lie in one section's file data.
    std::optional<QByteArray> readAt(std::uint64_t rva, std::uint64_t length)
    {
        for (const Section& s : m_sections) {
            if (rva < s.virtualAddress)
                continue;
            const std::uint64_t inSection = rva - s.virtualAddress;
            if (fits(inSection, length, s.rawSize))
                return m_file.read(s.rawOffset + inSection, length);
        }
        return std::nullopt;
    }

    std::optional<Location> locationOf(std::uint64_t rva, std::uint64_t length)
    {
        for (const Section& s : m_sections) {
            if (rva < s.virtualAddress)
                continue;
            const std::uint64_t inSection = rva - s.virtualAddress;
            if (fits(inSection, length, s.rawSize) && fits(s.rawOffset + inSection, length, m_file.size()))
                return Location{s.rawOffset + inSection, length};
        }
        return std::nullopt;
    }

private:
    BoundedFile& m_file;
    std::vector<Section> m_sections;
};

struct Entry {
    std::uint32_t name;  // an id, or (high bit) the offset of a name
    std::uint32_t target;  // a subdirectory (high bit) or a data entry, from the resource start
};

std::optional<std::vector<Entry>> directory(PeImage& image, std::uint64_t resources, std::uint32_t offset)
{
    const auto header = image.readAt(resources + offset, 16);
    if (!header)
        return std::nullopt;
    const Bytes h(*header);
    const std::uint64_t count = std::uint64_t(*h.u16(12)) + *h.u16(14);
    const auto raw = image.readAt(resources + offset + 16, count * 8);
    if (!raw)
        return std::nullopt;
    const Bytes r(*raw);
    std::vector<Entry> entries;
    for (std::uint64_t i = 0; i < count; ++i)
        entries.push_back({*r.u32(i * 8), *r.u32(i * 8 + 4)});
    return entries;
}

}  // namespace

std::optional<Location> locateInPe(BoundedFile& file)
{
    const auto dos = file.read(0, 64);
    if (!dos)
        return std::nullopt;
    const std::uint64_t pe = *Bytes(*dos).u32(0x3C);
    const auto coff = file.read(pe, 24);
    if (!coff || !coff->startsWith(QByteArray("PE\0\0", 4)))
        return std::nullopt;
    const Bytes c(*coff);
    const std::uint64_t sectionCount = *c.u16(4 + 2);
    const std::uint64_t optionalSize = *c.u16(4 + 16);

    const auto opt = file.read(pe + 24, optionalSize);
    if (!opt)
        return std::nullopt;
    const Bytes o(*opt);
    const auto magic = o.u16(0);
    if (!magic || (*magic != 0x10B && *magic != 0x20B))
        return std::nullopt;
    const std::uint64_t dirs = *magic == 0x10B ? 96 : 112;
    const auto dirCount = o.u32(dirs - 4);
    const auto resources = o.u32(dirs + 2 * 8);
    if (!dirCount || *dirCount < 3 || !resources || *resources == 0)
        return std::nullopt;

    const auto table = file.read(pe + 24 + optionalSize, sectionCount * 40);
    if (!table)
        return std::nullopt;
    const Bytes t(*table);
    std::vector<Section> sections;
    for (std::uint64_t i = 0; i < sectionCount; ++i) {
        const std::uint64_t e = i * 40;
        sections.push_back({*t.u32(e + 12), *t.u32(e + 16), *t.u32(e + 20)});
    }
    PeImage image(file, std::move(sections));

    // Type level: the RT_VERSION entry; name and language levels: the first entry.
    std::uint32_t offset = 0;
    for (int level = 0; level < 3; ++level) {
        const auto entries = directory(image, *resources, offset);
        if (!entries || entries->empty())
            return std::nullopt;
        const Entry* chosen = &entries->front();
        if (level == 0) {
            chosen = nullptr;
            for (const Entry& e : *entries)
                if (e.name == kResourceTypeVersion) {
                    chosen = &e;
                    break;
                }
            if (!chosen)
                return std::nullopt;
        }
        const bool isDirectory = chosen->target & kHighBit;
        if (isDirectory != (level < 2))
            return std::nullopt;
        offset = chosen->target & ~kHighBit;
    }

    const auto dataEntry = image.readAt(std::uint64_t(*resources) + offset, 16);
    if (!dataEntry)
        return std::nullopt;
    const Bytes d(*dataEntry);
    return image.locationOf(*d.u32(0), *d.u32(4));
}

}  // namespace common::versionblock
