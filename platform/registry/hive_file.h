#pragma once
// One hive file that this process shares with other programs, and what this process last read or
// wrote of it.
//
// The lock protocol, which other programs follow too:
// - A change takes an exclusive flock on the lock file beside the hive (the hive's name followed by
//   ".lock", made on first use and never replaced), reads the hive, writes the new text to a
//   temporary file in the same folder and renames it over the hive, and only then lets the lock go.
//   As long as programs may be about that lock only the hive itself, a change also takes an
//   exclusive flock on the hive file (checking after the lock that the name still leads to the file
//   it locked), after the lock file's.
// - A read takes a shared flock on the lock file (when there is one; reading creates nothing) and
//   on the hive file while it reads.
// A lock on the hive file alone is not enough for programs that rename a new file over it: a writer
// waiting for that lock gets it on a file that is no longer the hive.
//
// A rewrite gives the new file the old one's group, and the mode of a file of its folder: in a folder
// shared by a group, the hive must stay readable and writable for every member.
//
// The parsed tree is kept with the identity of the file it came from (device, inode, size,
// modification and change times), whose descriptor stays open so that no other file can take its
// inode number: a read or a change that finds the same file uses the tree again and parses nothing.
#include "platform/registry/reg_format.h"
#include "platform/registry/reg_tree.h"
#include "platform/registry/registry.h"

#include <sys/stat.h>

namespace platform::reg {

// The most a hive file may hold. Any member of a shared folder's group can write the machine hive,
// and a hive costs several times its size while it is read, so a larger one is neither read nor
// written: it is left as it stands, and the reason is the problem the hive reports. (A hive of
// 100,000 message keys holds about 6.5 MB.)
constexpr qint64 kMaxHiveBytes = qint64(16) << 20;

class HiveFile {
public:
    explicit HiveFile(Root root) : m_root(root) {}
    ~HiveFile();
    HiveFile(const HiveFile&) = delete;
    HiveFile& operator=(const HiveFile&) = delete;

    // The hive at path as it is now (an empty tree when there is no file), or nullptr when the file
    // cannot be read. Valid until the next call.
    const KeyNode* read(const QString& path);
    // Makes the changes under the locks and rewrites the file once when its text changed. Answers
    // one status per change; all Failed when the file cannot be read or written.
    std::vector<Status> apply(const QString& path, const Batch& batch);

    static QString lockPath(const QString& hivePath) { return hivePath + QStringLiteral(".lock"); }

    // Why the file could not be read at the last read or change, naming it (a file larger than
    // kMaxHiveBytes is not read); empty once it was. Written to stderr when it first comes (not
    // at every try).
    const QString& problem() const { return m_problem; }
    // The key of the file last read that lies too deep to be read (kMaxKeyDepth), naming the file;
    // empty when there is none. Written to stderr when it first comes.
    const QString& tooDeep() const { return m_tooDeep; }

private:
    bool holds(const QString& path, const struct stat& st) const;
    // Takes the text read from fd (whose stat is st) as the tree held.
    void take(const QString& path, int fd, const struct stat& st, QByteArray text);
    void forget();
    void setProblem(const QString& path, const char* what, int error);
    // The lock file beside the hive at path cannot be opened.
    void setLockProblem(const QString& path, int error);
    void setTooDeep(const QString& path, const QString& section);
    // The hive at path holds (or a change would make it hold) size bytes, more than kMaxHiveBytes:
    // the tree held is let go.
    void refuseTooLarge(const QString& path, qint64 size, bool written);

    Root m_root;
    QString m_path;  // the file the tree came from; empty when no tree is held
    int m_fd = -1;  // that file, kept open
    struct stat m_stat {};
    KeyNode m_tree;
    HiveLayout m_layout;  // the file's form beyond its keys
    KeyNode m_empty;
    QString m_problem;
    QString m_tooDeep;
    bool m_swept = false;  // the folder was cleared of what killed rewrites left
};

}  // namespace platform::reg
