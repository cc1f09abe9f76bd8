/*
 * Sends a print to the chosen device or, for a QPrinter with an output file name, to a PDF writer
 * over a file opened here. open() sets up file and writer, device() picks the target by whether a
 * writer exists, and commit() or cancel() ends the round. open() drops an unfinished round first.
 */
#include "twp/core/ui/print_file.h"

#include "platform/folders/saved_file.h"

#include <QPdfWriter>
#include <QPrinter>

namespace core {

PrintFile::PrintFile(QPagedPaintDevice& chosen) : m_chosen(chosen)
{
    if (const auto* printer = dynamic_cast<const QPrinter*>(&chosen))
        m_path = printer->outputFileName();
}

PrintFile::~PrintFile() { cancel(); }

void PrintFile::failed(const QString& why)
{
    // Composed before cancel() destroys the file object that supplied the reason.
    m_error = QStringLiteral("%1 could not be written: %2").arg(m_path, why);
    cancel();
}

bool PrintFile::open()
{
    cancel();
    m_error.clear();
    // Past this check the chosen device is a QPrinter, so the reference cast below cannot throw.
    if (m_path.isEmpty())
        return true;
    m_file = std::make_unique<platform::folders::SavedFile>(m_path);
    if (!m_file->open()) {
        failed(m_file->errorString());
        return false;
    }
    // A printer printing to a file writes PDF whatever its output format says; the writer takes
    // what the printer dialog set.
    const auto& printer = dynamic_cast<const QPrinter&>(m_chosen);
    m_writer = std::make_unique<QPdfWriter>(&m_file->device());
    m_writer->setResolution(printer.resolution());
    m_writer->setPageLayout(printer.pageLayout());
    m_writer->setTitle(printer.docName());
    m_writer->setCreator(printer.creator());
    m_writer->setPdfVersion(printer.pdfVersion());
    return true;
}

QPagedPaintDevice& PrintFile::device()
{
    if (m_writer)
        return *m_writer;
    return m_chosen;
}

bool PrintFile::commit()
{
    if (!m_file)
        return true;
    // The writer goes first, as it writes to the file's device.
    m_writer.reset();
    if (!m_file->commit()) {
        failed(m_file->errorString());
        return false;
    }
    m_file.reset();
    return true;
}

void PrintFile::cancel()
{
    m_writer.reset();
    m_file.reset();
}

}  // namespace core
