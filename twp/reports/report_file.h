#pragma once
// A report text file: records in the Western Windows code page, each line ending in CR LF. The
// records go to a temporary file beside the target, which takes the target's place only when the
// report is complete, so a failed run leaves a file already there as it was.
#include "twp/reports/report_text.h"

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

    void write(const Record& record);
    void blank() { write({QString()}); }
    // Puts the file in place once the disk holds it; throws ReportFileError when that fails.
    void commit();
    // The bytes written so far (what commit waits for the disk to take).
    qint64 size() const { return m_size; }
    // Starts over (a build that is run again after a retried database error).
    void restart();

private:
    QString m_path;
    std::unique_ptr<platform::folders::SavedFile> m_file;
    qint64 m_size = 0;
    void open();
};

}  // namespace reports
