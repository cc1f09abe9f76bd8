#pragma once
// Every file the programs write for a user (an export, a report, a printed file, a copied
// database) is written here and nowhere else, so that none of them is ever readable by another
// local user by accident: an export of the carriers holds their passwords.
//
// The file is written as a temporary beside its target, created with its final mode (no moment in
// which another user could open it, whatever the process's umask), and renamed over the target
// only when complete: a failed or stopped run leaves a file already there as it was. Until then
// the temporary has no name where the file system allows, so that a run killed half-way leaves
// nothing; elsewhere it has the leftover form of platform/folders/data_modes.h, held, which the
// next save into the same folder takes away, whatever file it saves.
#include <QByteArray>
#include <QString>
#include <memory>
#include <sys/types.h>

class QIODevice;

namespace platform::folders {

// A file written for the user: the owner's alone, whatever mode a file it replaces had.
constexpr mode_t kUserFileMode = 0600;

class SavedFile {
public:
    explicit SavedFile(const QString& path, mode_t mode = kUserFileMode);
    ~SavedFile();  // a file never committed is removed
    SavedFile(const SavedFile&) = delete;
    SavedFile& operator=(const SavedFile&) = delete;

    // Creates the temporary file; false (see errorString) when the folder cannot be written.
    bool open();
    bool write(const QByteArray& bytes);
    // Flushes the file and puts it in the target's place (through a link there: in the place of
    // the file the link names, as an editor saves, where the kernel would follow that link; open
    // refuses another user's link in a folder every user may write, naming it).
    bool commit();
    // Drops what was written; open() may start again.
    void cancel();

    const QString& path() const { return m_path; }
    // The open file as a device, for a writer that takes one (a printer's file output): what is
    // written there goes in the target's place at commit, as write's does. Only while open.
    QIODevice& device();
    // Why open, write or commit failed: the system's reason for the call that failed first (the
    // file is dropped then, and what is tried after it fails for that same reason).
    QString errorString() const { return m_error; }

private:
    QString m_path;
    mode_t m_mode;
    QString m_place;  // where the file goes, found by open
    QString m_tmp;  // the temporary's name, once it has one
    int m_fd = -1;
    class Device;
    std::unique_ptr<Device> m_device;
    QString m_error;
    bool fail(int error);
    bool notOpen();
};

// Why a save may not replace what is at path, as the system says it (a folder: "Is a directory"; a
// read-only file system: "Read-only file system"; a file the user may not write: "Permission
// denied"); empty when nothing is there or a file the user may write. A save replaces by rename,
// which a file's own protection would not stop: a caller that honours it asks first.
QString replaceRefusal(const QString& path);

// Writes the whole file at once.
bool saveFile(const QString& path, const QByteArray& bytes, QString* error = nullptr, mode_t mode = kUserFileMode);

// Copies source to target with mode (rather than the source's).
bool copyToFile(const QString& source, const QString& target, mode_t mode, QString* error = nullptr);

}  // namespace platform::folders
