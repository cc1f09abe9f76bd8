#include "twp/reports/report_file.h"

#include "platform/folders/saved_file.h"
#include "platform/text/ansi_text.h"

#include <QDir>
#include <QFileInfo>

namespace reports {

namespace {
// Written a block at a time: a few system calls a second on a fast report.
constexpr qsizetype kBlockBytes = 256 * 1024;
}  // namespace

ReportFile::ReportFile(const QString& path) : m_path(path) { open(); }

ReportFile::~ReportFile() = default;

void ReportFile::open()
{
    const QFileInfo info(m_path);
    if (m_path.trimmed().isEmpty())
        throw ReportFileError{m_path, QStringLiteral("No file name was given.")};
    if (info.isDir())
        throw ReportFileError{m_path, QStringLiteral("It is a folder.")};
    if (!info.absoluteDir().exists())
        throw ReportFileError{m_path, QStringLiteral("The folder does not exist.")};
    // Replacing by rename would get past a file's own protection: honour it.
    if (info.exists() && !info.isWritable())
        throw ReportFileError{m_path, QStringLiteral("The file is read-only.")};
    m_file = std::make_unique<platform::folders::SavedFile>(m_path);
    if (!m_file->open())
        throw ReportFileError{m_path, m_file->errorString()};
}

void ReportFile::write(const Record& record)
{
    const qsizetype before = m_pending.size();
    m_pending += platform::to_ansi(encode_record(record));
    m_pending += "\r\n";
    m_size += m_pending.size() - before;
    if (m_pending.size() >= kBlockBytes)
        flush();
}

void ReportFile::flush()
{
    if (m_pending.isEmpty())
        return;
    const bool written = m_file->write(m_pending);
    m_pending.resize(0);  // its room kept for the next block
    if (!written)
        throw ReportFileError{m_path, m_file->errorString()};
}

void ReportFile::commit()
{
    flush();
    if (!m_file->commit())
        throw ReportFileError{m_path, m_file->errorString()};
}

void ReportFile::discard()
{
    m_pending.resize(0);
    if (m_file)
        m_file->cancel();
}

void ReportFile::restart()
{
    m_pending.clear();
    m_file.reset();
    m_size = 0;
    open();
}

}  // namespace reports
