#include "twpdial/fax/fax_work_files.h"

#include "platform/folders/data_modes.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace twpdial {

namespace {

QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool writeAll(int fd, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        done += n;
    }
    return true;
}

}  // namespace

FaxWorkFiles::~FaxWorkFiles() { remove(nullptr); }

bool FaxWorkFiles::create(const QString& folder, const QByteArray& text, bool pageFolder, QString* problem)
{
    // Both are held while the call runs and named as leftovers: what an engine killed during the
    // call leaves, the next clean-up of the folder (a start's) takes away.
    const QString beside = QDir(folder).filePath(QStringLiteral("fax"));
    m_text_fd = platform::folders::createTemporaryBeside(beside, "text", &m_text);
    if (m_text_fd < 0) {
        if (problem)
            *problem = QStringLiteral("Unable to create the fax file: ") + reason(errno);
        return false;
    }
    if (!writeAll(m_text_fd, text)) {
        if (problem)
            *problem = QStringLiteral("Unable to write the fax file: ") + reason(errno);
        remove(nullptr);
        return false;
    }
    if (pageFolder) {
        m_pages = platform::folders::createHeldFolder(beside, "pages", m_pages_fd);
        if (m_pages.isEmpty()) {
            if (problem)
                *problem = QStringLiteral("Unable to create the fax page folder: ") + reason(errno);
            remove(nullptr);
            return false;
        }
    }
    return true;
}

bool FaxWorkFiles::remove(QString* problem)
{
    bool ok = true;
    // Each goes while still held, so that no clean-up meets it unheld.
    if (!m_text.isEmpty()) {
        if (QFile::exists(m_text) && !QFile::remove(m_text))
            ok = false;
        else
            m_text.clear();
    }
    if (m_text.isEmpty() && m_text_fd >= 0) {
        ::close(m_text_fd);
        m_text_fd = -1;
    }
    if (!m_pages.isEmpty()) {
        QDir dir(m_pages);
        if (dir.exists() && !dir.removeRecursively())
            ok = false;
        else
            m_pages.clear();
    }
    if (m_pages.isEmpty() && m_pages_fd >= 0) {
        ::close(m_pages_fd);
        m_pages_fd = -1;
    }
    if (!ok && problem)
        *problem = QStringLiteral("Unable to remove the fax work files");
    return ok;
}

}  // namespace twpdial
