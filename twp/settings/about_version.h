#pragma once
// The version the About window shows: major, minor and revision of a file version, each without
// leading zeros, joined by "." (the file version 5.01.0002 reads 5.1.2).
#include <QString>
#include <cstdint>

namespace settings {

QString version_text(std::uint32_t fileVersionMS, std::uint32_t fileVersionLS);

// The version of a program file, from the version note built into it; empty when it has none.
QString file_version_text(const QString& file);
// The same for the running program.
QString program_version_text();

}  // namespace settings
