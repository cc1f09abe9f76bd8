#include "platform/folders/saved_file.h"

#include "platform/folders/data_modes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::folders {

namespace {

QByteArray native(const QString& p) { return QFile::encodeName(p); }

QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// What the temporary of a saved file is called beside it: ".<name>.save-<pid>-<n>.tmp".
constexpr const char* kPurpose = "save";

// Where the file goes: through a link in the target's place to the file it names, as an editor
// saves, but only where the kernel would follow that link when opening the file itself
// (fs.protected_symlinks): in a folder every user may write that keeps its files to their owners
// (such as /tmp), a link is followed only when its owner is the user or the folder's owner.
// Another user's link there, leading anywhere or nowhere, would decide where the user's file (an
// export of passwords, say) is written. Empty, with why, when a link is not followed.
QString placeOf(const QString& path, QString& why)
{
    QString place = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (int links = 0; links < 40; ++links) {
        struct stat link {};
        if (::lstat(native(place).constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            return place;
        const QString folder = QFileInfo(place).absolutePath();
        struct stat dir {};
        if (::stat(native(folder).constData(), &dir) != 0)
            return place;  // the rename fails and says why
        const bool openToAll = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
        if (openToAll && link.st_uid != ::geteuid() && link.st_uid != dir.st_uid) {
            why = QStringLiteral("%1 is a symbolic link that another user made in %2, a folder every user may "
                                 "write; it is not followed. Remove the link or choose another name.")
                      .arg(place, folder);
            return {};
        }
        char target[4096];
        const ssize_t n = ::readlink(native(place).constData(), target, sizeof target - 1);
        if (n <= 0)
            return place;
        const QString to = QFile::decodeName(QByteArray(target, int(n)));
        place = QDir::cleanPath(QDir::isAbsolutePath(to) ? to : folder + QLatin1Char('/') + to);
    }
    why = QStringLiteral("%1 leads through too many symbolic links.").arg(path);
    return {};
}

}  // namespace

// The open file as a device: what a writer hands it is gathered and written in blocks through
// SavedFile::write, so that a failure is known by the errno of the failing call (a QFile over the
// descriptor loses it on a short write, and says "Unknown error" of a nearly full disk).
class SavedFile::Device : public QIODevice {
public:
    explicit Device(SavedFile& file) : m_file(file) { QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    // Writes what is gathered; false (the file says why) when the disk refused it.
    bool flush()
    {
        const QByteArray block = std::exchange(m_pending, {});
        return block.isEmpty() || m_file.write(block);
    }
    // Forgets what is gathered (the file was dropped).
    void drop() { m_pending.clear(); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        m_pending.append(data, qsizetype(size));
        if (m_pending.size() >= kBlock && !flush())
            return -1;
        return size;
    }

private:
    static constexpr qsizetype kBlock = 256 * 1024;
    SavedFile& m_file;
    QByteArray m_pending;
};

SavedFile::SavedFile(const QString& path, mode_t mode) : m_path(path), m_mode(mode) {}

SavedFile::~SavedFile() { cancel(); }

QIODevice& SavedFile::device()
{
    if (!m_device)
        m_device = std::make_unique<Device>(*this);
    return *m_device;
}

bool SavedFile::fail(int error)
{
    m_error = reason(error);
    cancel();
    return false;
}

bool SavedFile::open()
{
    cancel();
    m_device.reset();
    m_error.clear();
    m_place = placeOf(m_path, m_error);
    if (m_place.isEmpty())
        return false;
    // What a save killed half-way left in this folder (held by none), of whatever file, goes first:
    // on a stick without unnamed files it is a whole copy of what was saved (an export's passwords),
    // with the mode the mount gives every file, and a save of the same name may never come.
    removeLeftovers(QFileInfo(m_place).absolutePath());
    // Made with the mode it is to have from its first moment, held, and without a name until it
    // is whole where the file system allows: a run killed while it writes leaves nothing.
    m_fd = createHeldTemporary(m_place, kPurpose, m_mode, &m_tmp);
    return m_fd >= 0 || fail(errno);
}

bool SavedFile::notOpen()
{
    // After a failure the file is closed, and what failed first is what the user is told.
    if (m_error.isEmpty())
        m_error = QStringLiteral("The file is not open.");
    return false;
}

bool SavedFile::write(const QByteArray& bytes)
{
    if (m_fd < 0)
        return notOpen();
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
    if (m_device && !m_device->flush())
        return false;
    m_device.reset();
    if (m_fd < 0)
        return notOpen();
    if (::fsync(m_fd) != 0)
        return fail(errno);
    // Named only now, in the leftover form and still held, for the one rename into place: a run
    // killed between the two leaves a file the next save of this one takes away.
    if (m_tmp.isEmpty()) {
        if (const int e = nameHeldTemporary(m_fd, m_place, kPurpose, &m_tmp))
            return fail(e);
    }
    if (::rename(native(m_tmp).constData(), native(m_place).constData()) != 0)
        return fail(errno);
    m_tmp.clear();
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(errno);
    return true;
}

void SavedFile::cancel()
{
    // The device stays, for a writer that still holds it: what it is handed now fails.
    if (m_device)
        m_device->drop();
    // The name goes while the file is still held: no clean-up meets it unheld.
    if (!m_tmp.isEmpty())
        ::unlink(native(m_tmp).constData());
    m_tmp.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

QString replaceRefusal(const QString& path)
{
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0)
        return {};  // nothing there (or nothing to be seen): the save itself says why it fails
    if (S_ISDIR(st.st_mode))
        return reason(EISDIR);
    if (!S_ISREG(st.st_mode))
        return reason(EEXIST);
    if (::faccessat(AT_FDCWD, native(path).constData(), W_OK, AT_EACCESS) != 0)
        return reason(errno);
    return {};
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

}  // namespace platform::folders
