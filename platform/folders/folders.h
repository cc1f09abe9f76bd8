#pragma once
// The special folders both programs keep their data in. Each has an environment override, which
// the tests always set, so that no test touches the real folders of the user or the machine.
//
//   user application data       $TWP_USER_APPDATA, else $XDG_DATA_HOME, else ~/.local/share
//   all-users application data  $TWP_COMMON_APPDATA, else /var/lib
//   program folder              $TWP_PROGRAM_DIR, else the folder of the running executable
//
// Paths are absolute where the source is, and carry no trailing slash.
#include <QString>

namespace twfolders {

QString userAppData();
QString commonAppData();
QString programDir();

// The home folder: $HOME, else the password database's entry for this user.
QString home();

}  // namespace twfolders
