/*
 * Makes a FAT file system in an image file and mounts it through FUSE for the object's lifetime.
 * The constructor stops at the first step that fails and leaves the reason in m_why, which ends
 * empty only if the mount was confirmed. The destructor then unmounts.
 */
#include "tests/support/lib/fat_mount.h"

#include "tests/support/lib/system_tools.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sys/vfs.h>

namespace twtest {

namespace {

constexpr long kFuseMagic = 0x65735546;

// Runs a tool to its end: empty, or what went wrong.
QString run(const QString& tool, const QStringList& args)
{
    QProcess p;
    // Error output is merged in so that the failure text below carries it too.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(systemTool(tool), args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return tool + QStringLiteral(" did not end");
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return tool + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll()).trimmed();
    return {};
}

}  // namespace

FatMount::FatMount()
{
    m_why = missingTools({QStringLiteral("mkfs.vfat"), QStringLiteral("fusefat"), QStringLiteral("fusermount")});
    if (!m_why.isEmpty())
        return;
    if (!QFile::exists(QStringLiteral("/dev/fuse"))) {
        m_why = QStringLiteral("this machine has no FUSE (/dev/fuse)");
        return;
    }
    const QString image = m_dir.filePath(QStringLiteral("fat.img"));
    QFile file(image);
    // The file needs its full length (8 << 20 = 8388608 bytes) before mkfs.vfat, which is given no
    // size.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(8) << 20)) {
        m_why = QStringLiteral("no image file could be made: ") + file.errorString();
        return;
    }
    file.close();
    QDir().mkdir(path());
    m_why = run(QStringLiteral("mkfs.vfat"), {image});
    if (m_why.isEmpty())
        m_why = run(QStringLiteral("fusefat"), {QStringLiteral("-o"), QStringLiteral("rw+"), image, path()});
    if (!m_why.isEmpty())
        return;
    // Set before the check, so the destructor tries to unmount even if the check fails.
    m_mounted = true;
    struct statfs fs {};
    // A plain directory answers statfs too, with the type of the file system holding it, so
    // success alone proves no mount.
    if (::statfs(QFile::encodeName(path()).constData(), &fs) != 0 || fs.f_type != kFuseMagic)
        m_why = QStringLiteral("fusefat ended without a mount at ") + path();
}

FatMount::~FatMount()
{
    if (m_mounted)
        run(QStringLiteral("fusermount"), {QStringLiteral("-u"), path()});
}

}  // namespace twtest
