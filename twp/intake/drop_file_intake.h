#pragma once
// Takes in the message drop files ("*.asc") of the program folder and the global database folder
// at every heartbeat: each complete file whose recipient the directory holds becomes an intake
// row and is deleted; an incomplete file, one whose text holds a zero character, or one for a name
// not in the directory, gets ".bad" appended to its name (and is deleted when that fails), so it
// is not read again, and the result says why.
//
// A file is taken only once it has stopped changing: its size, modification time and inode must
// be the same as at the previous heartbeat (so every file waits one heartbeat), and the same again
// after it was read. Only regular files are read, never through a symbolic link (a link is named
// once among the problems, until it is gone). Files are named,
// opened and renamed by the bytes of their names, so that a name that is not valid UTF-8 is taken
// like any other.
//
// Each message is queued once, whenever the program may be killed: in the database transaction
// of its row, a file is moved aside to a name of its own ("<name>.<random hex>.taken") and that
// name is recorded with a digest of the file as it was read; a file found again as it was recorded
// is only deleted, and a file left aside without a record (a kill before the commit) is taken like
// any drop file. The records go once their files are gone. As a record names the file moved aside,
// a file a sender puts under the old name later is always a new one, even a hard link of a kept
// copy with the inode, times and bytes of the one taken. A file that cannot be moved is recorded
// under its own name. A file that was queued but cannot be deleted keeps its record, so it is
// not queued again while it stays as it was, even by a later run. Two programs sharing a folder
// queue a file once: the one that finds it recorded only deletes it, and one that finds it gone
// or changed when it queues leaves it to the program that took it.
#include "twp/core/intake_row.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace intake {

class DropFileIntake {
public:
    // folders: the program folder first, then the global database folder (a folder that does not
    // exist is passed over; the same folder given twice is read once).
    DropFileIntake(platform::db::Database& db, core::DrawUnique draw, QStringList folders);

    struct Result {
        QStringList queued;  // files whose message was queued
        QStringList bad;  // files renamed to ".bad" (or deleted when that failed)
        QStringList whyBad;  // for each of bad, in its order: a line that says what was done and why
        QStringList waiting;  // files left for a later heartbeat (new, changing or unreadable)
        // Lines said once: queued files that cannot be deleted, with why (once for a folder and a
        // cause, until a deletion there succeeds).
        QStringList problems;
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
    std::vector<QByteArray> listFiles() const;

    platform::db::Database& m_db;
    core::DrawUnique m_draw;
    QStringList m_folders;
    QHash<QByteArray, Seen> m_seen;  // what each file looked like at the last heartbeat
    QHash<QByteArray, Seen> m_undeletable;  // queued, then could not be deleted
    QSet<QByteArray> m_toldLinks;  // drop files found to be symbolic links, told of once
    QHash<QByteArray, QString> m_toldUndeletable;  // folder: the cause told of its failed deletions
};

}  // namespace intake
