#include "twp/reports/report_file.h"

#include "platform/folders/saved_file.h"
#include "platform/text/ansi_text.h"

#include <QDir>
#include <QFileInfo>

namespace reports {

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
    QByteArray line = platform::to_ansi(encode_record(record));
    line += "\r\n";
    if (!m_file->write(line))
        throw ReportFileError{m_path, m_file->errorString()};
    m_size += line.size();
}

void ReportFile::commit()
{
    if (!m_file->commit())
        throw ReportFileError{m_path, m_file->errorString()};
}

void ReportFile::restart()
{
    m_file.reset();
    m_size = 0;
    open();
}

}  // namespace reports
