#pragma once
// Finds the version block inside a program file: the note our own ELF programs carry (see
// version_note.h), or the RT_VERSION resource of a Windows PE file. A file that is missing,
// unreadable, of another kind, truncated or malformed has no block.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace common::versionblock {

class BoundedFile;

struct Location {
    std::uint64_t offset = 0;  // in the file
    std::uint64_t size = 0;
};

// The largest block we accept; a real one is at most 64 KiB (its length is a 16-bit number).
inline constexpr std::uint64_t kMaxBlockSize = 1u << 20;

std::optional<Location> locate(const QString& path);

// The block's bytes at `where`, when they can still be read and form a version block (trimmed to
// the root node's length).
std::optional<QByteArray> readBlock(const QString& path, const Location& where);

std::optional<Location> locateInElf(BoundedFile& file);
std::optional<Location> locateInPe(BoundedFile& file);

}  // namespace common::versionblock
