// The version note of an ELF program: found by walking the section headers for note sections and
// each note section's notes for our owner name and type. Both byte orders and both classes.
#include "common/bounded_file.h"
#include "common/version_file.h"
#include "common/version_note.h"

namespace common::versionblock {
namespace {

constexpr std::uint32_t kSectionTypeNote = 7;

std::uint64_t alignUp(std::uint64_t v, std::uint64_t a) { return (v + a - 1) / a * a; }

// Our note among the notes of one section's bytes; the descriptor's place relative to them.
std::optional<Location> findNote(const QByteArray& notes, bool bigEndian, std::uint64_t align)
{
    const Bytes b(notes, bigEndian);
    const std::uint64_t size = static_cast<std::uint64_t>(notes.size());
    const QByteArray owner(common::versionnote::kOwnerName, sizeof common::versionnote::kOwnerName);  // with its zero
    std::uint64_t pos = 0;
    while (pos + 12 <= size) {
        const std::uint64_t nameSize = *b.u32(pos);
        const std::uint64_t descSize = *b.u32(pos + 4);
        const std::uint32_t type = *b.u32(pos + 8);
        const std::uint64_t name = pos + 12;
        const std::uint64_t desc = alignUp(name + nameSize, align);
        if (!fits(name, nameSize, size) || !fits(desc, descSize, size))
            return std::nullopt;
        if (type == common::versionnote::kNoteType
            && notes.mid(static_cast<qsizetype>(name), static_cast<qsizetype>(nameSize)) == owner)
            return Location{desc, descSize};
        pos = alignUp(desc + descSize, align);
    }
    return std::nullopt;
}

}  // namespace

std::optional<Location> locateInElf(BoundedFile& file)
{
    const auto ident = file.read(0, 16);
    if (!ident)
        return std::nullopt;
    const char cls = (*ident)[4];
    const char data = (*ident)[5];
    if ((cls != 1 && cls != 2) || (data != 1 && data != 2))
        return std::nullopt;
    const bool is64 = cls == 2;
    const bool bigEndian = data == 2;

    const auto header = file.read(0, is64 ? 64 : 52);
    if (!header)
        return std::nullopt;
    const Bytes h(*header, bigEndian);
    const auto shoff = is64 ? h.u64(0x28) : h.u(0x20, 4);
    const auto shentsize = h.u16(is64 ? 0x3A : 0x2E);
    const auto shnum = h.u16(is64 ? 0x3C : 0x30);
    const std::uint64_t minEntry = is64 ? 64 : 40;
    if (!shoff || !shentsize || !shnum || *shnum == 0 || *shentsize < minEntry)
        return std::nullopt;

    // A truncated table means a damaged file, not one with fewer sections.
    const auto table = file.read(*shoff, std::uint64_t(*shentsize) * *shnum);
    if (!table)
        return std::nullopt;
    const Bytes t(*table, bigEndian);
    for (std::uint64_t i = 0; i < *shnum; ++i) {
        const std::uint64_t e = i * *shentsize;
        if (*t.u32(e + 4) != kSectionTypeNote)
            continue;
        const std::uint64_t offset = *(is64 ? t.u64(e + 24) : t.u(e + 16, 4));
        const std::uint64_t size = *(is64 ? t.u64(e + 32) : t.u(e + 20, 4));
        const std::uint64_t align = *(is64 ? t.u64(e + 48) : t.u(e + 32, 4)) == 8 ? 8 : 4;
        const auto notes = file.read(offset, size);
        if (!notes)
            continue;
        if (const auto found = findNote(*notes, bigEndian, align))
            return Location{offset + found->offset, found->size};
    }
    return std::nullopt;
}

}  // namespace common::versionblock
