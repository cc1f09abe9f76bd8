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

// Every file the programs make is made by createFile (through openDataFile, the temporaries below
// and the hook SQLite creates its files through), so that none is ever seen under its name with
// another mode than the one it is to have.

// Creates path, which must not exist (EEXIST when it does; a symbolic link there counts as
// existing and is never followed), with mode from its first moment whatever the umask. A mode that
// gives the group or others anything is given before the file has a name (made unnamed and linked
// in). flags: the access and status flags of the descriptor (O_RDWR or O_WRONLY, O_APPEND,
// O_CLOEXEC). The descriptor, or -1 with errno set.
int createFile(const QString& path, int flags, mode_t mode);

// Opens path with flags (O_CREAT among them or not); a file it creates is made by createFile with
// the mode of a new file in its folder. The descriptor, or -1 with errno set.
//
// A symbolic link in the last part of the path is never followed: the open fails with ELOOP,
// whether the link leads anywhere or not. In a folder that a group shares, any member could put a
// link where the program's own file belongs and have another member's program create, lock or
// write the file it names, in that member's own folders.
int openDataFile(const QString& path, int flags);

// Every temporary the programs make has the leftover form, ".<name>.<purpose>-<pid>-<n>.tmp" beside
// the file or folder <name> it is made for, and is held with an exclusive flock for as long as the
// step that makes it runs (from before it has a name, where the file system has unnamed files):
// whatever a killed step leaves is unheld, and removeLeftovers takes it away.

// A new file beside path for a step that builds a file and renames it into place by its name (a
// database being created, compacted or copied, a hive being rewritten): named in the leftover
// form (made returns the name), with the mode of a new file in that folder, held for as long as
// the descriptor stays open. -1 (errno set) when it cannot be made.
int createTemporaryBeside(const QString& path, const char* purpose, QString* made);

// A new file beside path with mode for a step that writes it whole through its descriptor and then
// puts it in path's place: held as createTemporaryBeside's, and where the file system allows
// without any name until nameHeldTemporary gives it one (made is then empty), so that a step killed
// while it writes leaves nothing; elsewhere named in the leftover form (made). -1 (errno set) when
// it cannot be made.
int createHeldTemporary(const QString& path, const char* purpose, mode_t mode, QString* made);
// Gives the unnamed file of createHeldTemporary its name in the leftover form, for a rename into
// place: 0, or the errno of the failure.
int nameHeldTemporary(int fd, const QString& path, const char* purpose, QString* made);

// A new folder beside path for a step's work files (a fax's pages, a private copy of another
// program's database), the owner's alone (0700): named in the leftover form, and held for as long
// as the descriptor `held` stays open. The name, or empty (errno set) when it cannot be made.
QString createHeldFolder(const QString& path, const char* purpose, int& held);

// Removes from folder what a step killed half-way left: the files and folders (with the files in
// them) of the leftover form that no process holds, only those made for the file or folder `of`
// when given, with the journal, WAL and index SQLite keeps beside a database built in one. One
// another process, of this user or another member of a shared folder, still builds is held, and
// stays; nothing of another name is touched.
void removeLeftovers(const QString& folder, const QString& of = QString());

// Why opening a data file failed with error, as a phrase that follows its name ("... cannot be
// opened: <phrase>."): a symbolic link refused by openDataFile says so and where it leads.
QString openFailure(const QString& path, int error);

// open(2) for a library that creates its files itself (SQLite's database, log, index, journal and
// temporary files): a file it creates is made as openDataFile makes one, with the mode of a new
// file in its folder rather than the one asked; anything else is opened exactly as asked.
int openCreatingWhole(const char* path, int flags, mode_t mode);

}  // namespace platform::folders
