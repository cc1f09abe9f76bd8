#pragma once
// The one way a print reaches a file. A printer set to print to a file (the PDF the printer dialog
// offers) never opens that name itself: the file is opened first by the writer of the user's
// files (platform/folders/saved_file.h), which refuses another user's link in a folder every user
// may write and makes the file the user's alone, and the pages go into that open file through a PDF
// writer with the printer's page, resolution and title. A refusal is known, naming the file and
// why, before a byte is written; the file takes its name only when whole. Every other device (a
// printer of the system, a test's own PDF writer) is printed on as it is.
#include <QString>
#include <memory>

class QPagedPaintDevice;
class QPdfWriter;

namespace platform::folders {
class SavedFile;
}

namespace core {

class PrintFile {
public:
    explicit PrintFile(QPagedPaintDevice& chosen);
    ~PrintFile();  // a file never committed is dropped
    PrintFile(const PrintFile&) = delete;
    PrintFile& operator=(const PrintFile&) = delete;

    // Opens the file the chosen printer prints to, if any. False when it cannot be written, with
    // errorString naming it and why; nothing is written then.
    bool open();
    // What to paint on once open: the PDF writer over the opened file, or the chosen device.
    QPagedPaintDevice& device();
    // After the painter ended: puts a printed file in its place (flushed to the disk first). False
    // with errorString when that failed.
    bool commit();
    // Drops a printed file's pages; a file already there stays as it was.
    void cancel();

    QString errorString() const { return m_error; }

private:
    QPagedPaintDevice& m_chosen;
    QString m_path;  // the file the printer prints to; empty for a printer of the system
    std::unique_ptr<platform::folders::SavedFile> m_file;
    std::unique_ptr<QPdfWriter> m_writer;
    QString m_error;
    void failed(const QString& why);
};

}  // namespace core
