#pragma once
// Every file the programs write for a user (an export, a report, a printed file, a copied
// database) is written here and nowhere else, so that none of them is ever readable by another
// local user by accident: an export of the carriers holds their passwords.
//
// The file is written under a temporary name beside its target, created with its final mode (no
// moment in which another user could open it, whatever the process's umask), and renamed over the
// target only when complete: a failed or stopped run leaves a file already there as it was.
#include <QByteArray>
#include <QString>
#include <sys/types.h>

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
    // The temporary file while open, for a writer that opens a file by its name itself (a
    // printer's file output); commit still puts it in the target's place.
    const QString& temporaryPath() const { return m_tmp; }
    QString errorString() const { return m_error; }

private:
    QString m_path;
    mode_t m_mode;
    QString m_place;  // where the file goes, found by open
    QString m_tmp;
    int m_fd = -1;
    QString m_error;
    bool fail(int error);
};

// Why a file saved at path would not be written through the symbolic link in its place (another
// user's link in a folder every user may write, see SavedFile::commit), as a sentence naming the
// link; empty when nothing stands in the way of that kind.
QString linkNotFollowed(const QString& path);

// Writes the whole file at once.
bool saveFile(const QString& path, const QByteArray& bytes, QString* error = nullptr, mode_t mode = kUserFileMode);

// Copies source to target with mode (rather than the source's).
bool copyToFile(const QString& source, const QString& target, mode_t mode, QString* error = nullptr);

// An empty file in path's place, for a writer that opens the path itself (a printer's file
// output) and keeps the mode of the file it finds.
bool claimFile(const QString& path, QString* error = nullptr);

}  // namespace platform::folders
