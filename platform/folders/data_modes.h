#pragma once
// What the programs create in their data folders is closed to other local users: the global
// database holds carrier passwords. A file gets 0600 and a folder 0700, owner only; inside a folder
// that an administrator prepared for several users (its group, the set-group-id bit, no access for
// others) the group shares them: files 0660, folders 02770 (the new folder keeps the group and the
// bit, so every level below stays shared). The mode follows the folder a thing is created in, and
// is set explicitly, whatever the process's umask (which is left as the user has it: files the
// programs make elsewhere keep to it).
//
// In a shared folder a file or folder appears under its name with the group's mode already: made
// under no name (or a temporary one), given its mode, then linked in. Another member's program may
// open it the moment it exists (SQLite's log beside the global database, say), and a file still
// closed to the group at that moment would be opened read-only for good, failing every later write.
#include <QString>
#include <sys/types.h>

namespace platform::folders {

// Whether folder is set-group-id (a prepared shared folder or a level below one).
bool sharedFolder(const QString& folder);
// The mode of a new file, or a new folder, made inside folder.
mode_t fileModeIn(const QString& folder);
mode_t folderModeIn(const QString& folder);

// Makes one folder level with folderModeIn its parent. False when it existed already or could not
// be made (as mkdir).
bool makeDataFolder(const QString& path);
// Makes every missing level of path that way (existing levels are left as they are); true when
// path is a folder afterwards.
bool makeDataPath(const QString& path);

// Opens path with flags (O_CREAT among them or not); a file it creates gets the mode of a new file
// in its folder. The descriptor, or -1 with errno set.
//
// A symbolic link in the last part of the path is never followed: the open fails with ELOOP,
// whether the link leads anywhere or not. In a folder that a group shares, any member could put a
// link where the program's own file belongs and have another member's program create, lock or
// write the file it names, in that member's own folders.
int openDataFile(const QString& path, int flags);

// Why opening a data file failed with error, as a phrase that follows its name ("... cannot be
// opened: <phrase>."): a symbolic link refused by openDataFile says so and where it leads.
QString openFailure(const QString& path, int error);

// open(2) for a library that creates its files itself (SQLite's log, index and journal): a file it
// creates in a shared folder appears whole, with the group's mode, as openDataFile makes one;
// anything else is opened exactly as asked.
int openCreatingWhole(const char* path, int flags, mode_t mode);

// Gives a file the mode of a new file in its folder (by its descriptor when fd >= 0). False when
// that failed.
bool protectFile(const QString& path, int fd = -1);

}  // namespace platform::folders
