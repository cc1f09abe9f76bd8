#pragma once
// Where both programs keep their databases. In local mode the folders "UserDB" and "GlobalDB" lie
// beside the program; otherwise "Corvane/Tidewell Pro/5.0" below the user's application data
// (user database) and below the all-users application data (global database, log, templates).
// Every missing level is created without access for others (platform/folders/data_modes.h); an
// existing folder is left as it is.
#include <QString>
#include <QStringList>

namespace common {

struct DataFolders {
    QString user_db_folder;  // with a trailing "/"
    QString global_db_folder;  // with a trailing "/"
};

// Chooses and creates the folders. appFolder is the program's folder (with or without a trailing
// separator); the application-data folders come from platform/folders. The creation results are
// not looked at: a folder that cannot be made shows up later, when its database cannot be opened.
DataFolders make_data_folders(const QString& appFolder, bool localMode);

// The engine's switch: "/localdb" anywhere in the command line (the arguments joined by blanks),
// matched exactly, so "/LOCALDB" does not count and "x/localdby" does.
bool has_localdb_switch(const QStringList& arguments);

}  // namespace common
