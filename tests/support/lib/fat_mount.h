#pragma once
// A small FAT file system mounted through FUSE for the life of the object, as a desktop mounts a
// USB stick: it keeps no mode for each file (changing one fails with ENOSYS), and has no unnamed
// files and no hard links. Made with the tools of scripts/setup (mkfs.vfat, fusefat); where they
// or FUSE are missing, why() says so and the test skips.
#include <QString>
#include <QTemporaryDir>

namespace twtest {

class FatMount {
public:
    FatMount();
    ~FatMount();  // unmounted; the FUSE process ends with its mount
    FatMount(const FatMount&) = delete;
    FatMount& operator=(const FatMount&) = delete;

    // Why there is no mount; empty when there is one.
    const QString& why() const { return m_why; }
    // The mounted folder.
    QString path() const { return m_dir.path() + QStringLiteral("/mnt"); }

private:
    QTemporaryDir m_dir;
    QString m_why;
    bool m_mounted = false;
};

}  // namespace twtest

// Skips the running test when no FAT file system can be mounted here.
#define TWTEST_NEED_FAT_MOUNT(mount)                                                                                   \
    do {                                                                                                               \
        if (!(mount).why().isEmpty())                                                                                  \
            GTEST_SKIP() << (mount).why().toStdString();                                                               \
    } while (false)
