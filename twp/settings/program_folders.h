#pragma once
// What "Application Folders" shows and starts: the three folders chosen at start-up, and the
// version viewer in the program folder.
#include <QString>

namespace settings {

// The viewer's file in a program folder ("stampview").
QString version_viewer_path(const QString& programFolder);

// Starts the viewer when its file exists in the program folder, without waiting, with the program
// folder as the viewer's working folder (this program's own stays as it is). False when there is
// no viewer or it could not start; nothing is shown either way.
bool start_version_viewer(const QString& programFolder);

}  // namespace settings
