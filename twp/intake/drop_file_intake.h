#pragma once
// Takes in the message drop files ("*.asc") of the program folder and the global database folder
// at every heartbeat: each complete file whose recipient the directory holds becomes an intake
// row and is deleted; an incomplete file, or one for a name not in the directory, gets ".bad"
// appended to its name (and is deleted when that fails), so it is not read again.
//
// A file is taken only once it has stopped changing: its size, modification time and inode must
// be the same as at the previous heartbeat (so every file waits one heartbeat), and the same again
// after it was read. Only regular files are read, never through a symbolic link.
//
// A file that was queued but cannot be deleted is remembered, and not queued again while it stays
// as it was.
#include "twp/core/intake_row.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace mainwin {

class DropFileIntake {
public:
    // folders: the program folder first, then the global database folder (a folder that does not
    // exist is passed over; the same folder given twice is read once).
    DropFileIntake(twdb::Database& db, DrawUnique draw, QStringList folders);

    struct Result {
        QStringList queued;   // files whose message was queued
        QStringList bad;      // files renamed to ".bad" (or deleted when that failed)
        QStringList waiting;  // files left for a later heartbeat (new, changing or unreadable)
    };

    // One heartbeat's look at the folders. Database errors go to the error policy as
    // "Procedure: check_for_files" and the look is made again.
    Result check_for_files();

    // The most a file is read of; longer files are read up to here.
    static constexpr qint64 kMaxReadBytes = 8 << 20;

    struct Seen {
        qint64 size = -1;
        qint64 mtimeNs = 0;
        quint64 inode = 0;
        bool operator==(const Seen&) const = default;
    };

private:
    Result checkOnce();
    QStringList listFiles() const;

    twdb::Database& m_db;
    DrawUnique m_draw;
    QStringList m_folders;
    QHash<QString, Seen> m_seen;        // what each file looked like at the last heartbeat
    QHash<QString, Seen> m_undeletable;  // queued, then could not be deleted
};

}  // namespace mainwin
