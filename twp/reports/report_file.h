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
    // Puts the file in place; throws ReportFileError when that fails.
    void commit();
    // Starts over (a build that is run again after a retried database error).
    void restart();

private:
    QString m_path;
    std::unique_ptr<platform::folders::SavedFile> m_file;
    void open();
};

}  // namespace reports
