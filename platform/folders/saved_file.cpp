#include "platform/folders/saved_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::folders {

namespace {

QByteArray native(const QString& p) { return QFile::encodeName(p); }

QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Where the file goes: through a link in the target's place to the file it names.
QString placeOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString target = info.symLinkTarget();
    return target.isEmpty() ? path : target;
}

}  // namespace

SavedFile::SavedFile(const QString& path, mode_t mode) : m_path(path), m_mode(mode) {}

SavedFile::~SavedFile() { cancel(); }

bool SavedFile::fail(int error)
{
    m_error = reason(error);
    cancel();
    return false;
}

bool SavedFile::open()
{
    cancel();
    m_error.clear();
    const QFileInfo place(placeOf(m_path));
    QByteArray name = native(place.absolutePath() + QStringLiteral("/.") + place.fileName()
                             + QStringLiteral(".XXXXXX"));
    // mkostemp makes the file the owner's alone from its first moment; the mode it is to have is
    // given before anything is written.
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0)
        return fail(errno);
    m_tmp = QFile::decodeName(name);
    if (::fchmod(m_fd, m_mode) != 0)
        return fail(errno);
    return true;
}

bool SavedFile::write(const QByteArray& bytes)
{
    if (m_fd < 0) {
        m_error = QStringLiteral("The file is not open.");
        return false;
    }
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        done += n;
    }
    return true;
}

bool SavedFile::commit()
{
    if (m_fd < 0) {
        m_error = QStringLiteral("The file is not open.");
        return false;
    }
    if (::fsync(m_fd) != 0)
        return fail(errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(errno);
    if (::rename(native(m_tmp).constData(), native(placeOf(m_path)).constData()) != 0)
        return fail(errno);
    m_tmp.clear();
    return true;
}

void SavedFile::cancel()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_tmp.isEmpty())
        ::unlink(native(m_tmp).constData());
    m_tmp.clear();
}

bool saveFile(const QString& path, const QByteArray& bytes, QString* error, mode_t mode)
{
    SavedFile file(path, mode);
    const bool ok = file.open() && file.write(bytes) && file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

bool copyToFile(const QString& source, const QString& target, mode_t mode, QString* error)
{
    QFile in(source);
    SavedFile out(target, mode);
    bool ok = in.open(QIODevice::ReadOnly);
    if (!ok && error)
        *error = in.errorString();
    if (ok && !out.open()) {
        ok = false;
        if (error)
            *error = out.errorString();
    }
    while (ok && !in.atEnd()) {
        const QByteArray block = in.read(qint64(1) << 20);
        if (block.isEmpty() && in.error() != QFileDevice::NoError) {
            ok = false;
            if (error)
                *error = in.errorString();
        } else if (!out.write(block)) {
            ok = false;
            if (error)
                *error = out.errorString();
        }
    }
    if (ok && !out.commit()) {
        ok = false;
        if (error)
            *error = out.errorString();
    }
    return ok;
}

bool claimFile(const QString& path, QString* error) { return saveFile(path, QByteArray(), error); }

}  // namespace platform::folders
