/*
 * Reads a program file's version resource and formats three of its four 16-bit parts for display.
 */
#include "twp/settings/about_version.h"

#include "common/version_info.h"

#include <QCoreApplication>

namespace settings {

QString version_text(std::uint32_t fileVersionMS, std::uint32_t fileVersionLS)
{
    // 0x00050001 and 0x00020000 give "5.1.2"; the low half of fileVersionLS is left out.
    return QStringLiteral("%1.%2.%3").arg(fileVersionMS >> 16).arg(fileVersionMS & 0xFFFF).arg(fileVersionLS >> 16);
}

QString program_version_text() { return file_version_text(QCoreApplication::applicationFilePath()); }

QString file_version_text(const QString& file)
{
    common::VersionInfo vi(common::VersionInfo::OnFailure::Continue);
    vi.setFileName(file);
    const common::FixedFileInfo& f = vi.fixed_info();
    // A zero signature is taken to mean that no version was read.
    if (f.signature == 0)
        return {};
    return version_text(f.fileVersionMS, f.fileVersionLS);
}

}  // namespace settings
