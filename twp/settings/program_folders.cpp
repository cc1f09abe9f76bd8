/*
 * Finds the viewer's file inside a given folder and launches it as a process of its own, which
 * goes on when this program ends.
 */
#include "twp/settings/program_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace settings {

QString version_viewer_path(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("stampview"));
}

bool start_version_viewer(const QString& programFolder)
{
    const QString viewer = version_viewer_path(programFolder);
    // A directory, or a file without execute permission, is refused before any launch.
    const QFileInfo info(viewer);
    if (!info.isFile() || !info.isExecutable())
        return false;
    return QProcess::startDetached(viewer, {}, programFolder);
}

}  // namespace settings
