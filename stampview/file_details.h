#pragma once
// What the details window shows of one file: twenty captioned values, each with its index, its
// place (column and row) and whether its box is wide.
#include <QString>
#include <array>
#include <optional>

namespace common {
class VersionInfo;
}

namespace stampview {

inline constexpr int kDetailCount = 20;
using DetailValues = std::array<QString, kDetailCount>;  // by index

struct DetailField {
    int index;
    const char* caption;
    int column;  // 0 left, 1 right
    int row;  // from 0
    bool wide;  // the value box reaches across the right column
};

// In the order of the window: the left column top to bottom, then the right one.
const std::array<DetailField, kDetailCount>& detail_fields();

// The values of a file that was read, by index: language and code page as decimal numbers, the
// rest as the texts VersionInfo gives.
DetailValues detail_values(const common::VersionInfo& info);

// The values of a file, or nothing when its version information cannot be read.
std::optional<DetailValues> read_details(const QString& fileName);

}  // namespace stampview
