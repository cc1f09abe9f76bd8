#pragma once
// The older version's preset file: records of three comma-separated fields (description, message,
// recipient's short name), a field in double quotes may hold commas (a doubled quote inside is one
// quote), an unquoted field loses its outer blanks. Fields run on across line ends, so a record
// spread over lines still reads whole and a short last record keeps what it has.
#include <QString>
#include <array>
#include <vector>

namespace upgrade {

using PresetEntry = std::array<QString, 3>;  // description, message, recipient

// At most the first 100 records, from at most the first megabyte of the file, as UTF-8 when that
// is valid and Windows-1252 otherwise. A missing or unreadable file gives none.
std::vector<PresetEntry> read_preset_file(const QString& path);
// The same over the file's bytes.
std::vector<PresetEntry> parse_preset_text(const QString& text);

}  // namespace upgrade
