#pragma once
// Where our own executables carry their version block: an ELF note with this owner name and type,
// in a section of this name. Plain C++ with no Qt, because the build-time generator that writes
// the note includes it as well as the reader.
#include <cstdint>

namespace common::versionnote {

inline constexpr char kSectionName[] = ".note.twp.version";
inline constexpr char kOwnerName[] = "Corvane";  // stored with its terminating zero
inline constexpr std::uint32_t kNoteType = 1;

// The first translation every block we write declares: U.S. English, Unicode (UTF-16) texts.
inline constexpr std::uint16_t kLanguage = 0x0409;
inline constexpr std::uint16_t kCodePage = 0x04B0;

}  // namespace common::versionnote
