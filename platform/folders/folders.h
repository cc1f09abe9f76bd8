#pragma once
// The special folders both programs keep their data in. Each has an environment override, which
// the tests always set, so that no test touches the real folders of the user or the machine.
//
//   user application data       $TWP_USER_APPDATA, else $XDG_DATA_HOME, else ~/.local/share
//   all-users application data  $TWP_COMMON_APPDATA, else /var/lib when an administrator has
//                               prepared /var/lib/Corvane for this user (it exists and this user may
//                               write it), else "Corvane/All Users" in the user application data
//   program folder              $TWP_PROGRAM_DIR, else the folder of the running executable
//
// A normal user on a machine nobody prepared thus keeps the "all users" data (the global database,
// the engine's log, the machine hive) in a folder of their own, and the first start works. Every
// program takes the choice from commonAppData(), so they always agree.
//
// Paths are absolute where the source is, and carry no trailing slash.
#include <QString>

namespace platform::folders {

QString userAppData();
QString commonAppData();
// The choice of commonAppData() without the override: sharedBase when sharedBase/Corvane is a
// folder this user may write, else userData + "/Corvane/All Users".
QString chooseCommonAppData(const QString& sharedBase, const QString& userData);
QString programDir();

// The home folder: $HOME, else the password database's entry for this user.
QString home();

}  // namespace platform::folders
