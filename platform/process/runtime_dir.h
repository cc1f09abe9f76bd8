#pragma once
// Where the programs keep their lock files and the main window's socket.
//
// The folder is "tidewell" in $XDG_RUNTIME_DIR, or when that is not set in /run/user/<uid> if this
// user has one, and otherwise /tmp/tidewell-<uid>. It is created mode 0700 and refused unless it is
// a real folder owned by this user and closed to everyone else. Names inside carry a tag derived from the data folder set
// (user and all-users application data and $TWP_REGISTRY), so programs started on other data
// folders - every test has its own - never meet:
//
//   <folder>/<name>-<tag>.lock     a named lock (NamedLock)
//   <folder>/<name>-<tag>.sock     a socket (the main window's, in platform/ipc)
#include <QString>

namespace platform::proc {

// The folder, created when missing; empty (with a logged warning) when it is unsafe or cannot
// be made.
QString runtimeDir();
// Why runtimeDir() is empty, as a sentence that names the folder (another user's folder, one open
// to other users, not a folder, or an error); empty when the folder can be used.
QString runtimeDirProblem();

// Sixteen hex digits that name the data folder set in use now.
QString dataSetTag();

// <runtimeDir>/<name>-<tag><suffix>; empty when runtimeDir() is.
QString runtimePath(const QString& name, const QString& suffix);

}  // namespace platform::proc
