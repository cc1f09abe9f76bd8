#pragma once
// A report text file: records in the Western Windows code page, each line ending in CR LF. The
// records go to a temporary file beside the target, which takes the target's place only when the
// report is complete, so a failed run leaves a file already there as it was.
#include "twp/reports/report_text.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace platform::folders {
class SavedFile;
}

namespace reports {

// Why a report file could not be written, with its path, for the one message the user gets.
struct ReportFileError {
    QString path;
    QString reason;
};

class ReportFile {
public:
    // Opens the temporary file for `path` (used as given); throws ReportFileError when the folder is
    // missing or the place cannot be written (a read-only file included).
    explicit ReportFile(const QString& path);
    ~ReportFile();

    // Records are gathered in memory and written a block at a time (one system call per record
    // made a report of millions of rows spend much of its time in them); what a write could not
    // put on the disk is raised by a later write or by commit.
    void write(const Record& record);
    void blank() { write({QString()}); }
    // Writes what is gathered and puts the file in place once the disk holds it; throws
    // ReportFileError when that fails.
    void commit();
    // The bytes written so far (what commit waits for the disk to take).
    qint64 size() const { return m_size; }
    // Starts over (a build that is run again after a retried database error).
    void restart();
    // Drops what was written: the temporary file is removed (for a large one, a while on a busy
    // disk), a file already in the target's place stays as it was.
    void discard();

private:
    QString m_path;
    std::unique_ptr<platform::folders::SavedFile> m_file;
    QByteArray m_pending;  // records not yet written
    qint64 m_size = 0;
    void open();
    void flush();
};

}  // namespace reports
