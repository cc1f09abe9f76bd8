/*
 * Ties the version values of a file to their places in a details window. The index is the key both
 * sides share: the field table gives each index a caption and a place, and the value array holds
 * its text at the same index. Reading a file yields either the whole set or nothing.
 */
#include "stampview/file_details.h"

#include "common/version_info.h"

namespace stampview {

const std::array<DetailField, kDetailCount>& detail_fields()
{
    // Listed in window order, not by index: Comments has index 2 but stands in row 6. The wide
    // fields begin at row 6 because the right column ends at row 5, so their boxes cover no other
    // field.
    static const std::array<DetailField, kDetailCount> fields{{
        {0, "Language", 0, 0, false},
        {1, "Code Page", 0, 1, false},
        {3, "File Flags", 0, 2, false},
        {4, "File OS", 0, 3, false},
        {5, "File Type", 0, 4, false},
        {6, "File Sub Type", 0, 5, false},
        {2, "Comments", 0, 6, true},
        {7, "Product Name", 0, 7, true},
        {10, "Company Name", 0, 8, true},
        {11, "Legal Copyright", 0, 9, true},
        {12, "Legal Trademarks", 0, 10, true},
        {13, "Legal Trademarks1", 0, 11, true},
        {14, "Legal Trademarks2", 0, 12, true},
        {15, "File Description", 0, 13, true},
        {8, "Original File Name", 1, 0, false},
        {9, "Internal Name", 1, 1, false},
        {16, "File Version", 1, 2, false},
        {17, "Product Version", 1, 3, false},
        {18, "Private Build", 1, 4, false},
        {19, "Special Build", 1, 5, false},
    }};
    return fields;
}

DetailValues detail_values(const common::VersionInfo& info)
{
    // The position is the index, so the order matters: Comments must stay third to match index 2
    // in the table.
    return {
        QString::number(info.Language()),
        QString::number(info.CodePage()),
        info.Comments(),
        info.FileFlags(),
        info.FileOS(),
        info.FileType(),
        info.FileSubType(),
        info.ProductName(),
        info.OriginalFileName(),
        info.InternalName(),
        info.CompanyName(),
        info.LegalCopyright(),
        info.LegalTrademarks(),
        info.LegalTrademarks1(),
        info.LegalTrademarks2(),
        info.FileDescription(),
        info.FileVersion(),
        info.ProductVersion(),
        info.PrivateBuild(),
        info.SpecialBuild(),
    };
}

std::optional<DetailValues> read_details(const QString& fileName)
{
    common::VersionInfo info(common::VersionInfo::OnFailure::Raise);
    try {
        info.setFileName(fileName);
    } catch (const common::VersionInfoError&) {
        return std::nullopt;
    }
    return detail_values(info);
}

}  // namespace stampview
