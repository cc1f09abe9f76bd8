#pragma once
// A small tmpfs mounted for the life of the object, as a nearly full or read-only stick is to a
// program that saves onto it: only root may mount one, so elsewhere why() says so and the test
// skips.
#include <QString>
#include <QTemporaryDir>

namespace twtest {

class SmallMount {
public:
    explicit SmallMount(qint64 bytes = qint64(1) << 20);
    ~SmallMount();  // unmounted, whatever is still open on it
    SmallMount(const SmallMount&) = delete;
    SmallMount& operator=(const SmallMount&) = delete;

    // Why there is no mount; empty when there is one.
    const QString& why() const { return m_why; }
    // The mounted folder.
    QString path() const { return m_dir.path() + QStringLiteral("/mnt"); }
    // Fills it until no more than `left` bytes (a whole number of pages) are free, with a file of no
    // name held for the life of the object; false when that could not be done.
    bool fill(qint64 left = 0);
    // Mounts it again read-only (what fill took is given back first); false when that failed.
    bool makeReadOnly();

private:
    QTemporaryDir m_dir;
    QString m_why;
    bool m_mounted = false;
    int m_filler = -1;
};

}  // namespace twtest

// Skips the running test when no small file system can be mounted here.
#define TWTEST_NEED_SMALL_MOUNT(mount)                                                                                 \
    do {                                                                                                               \
        if (!(mount).why().isEmpty())                                                                                  \
            GTEST_SKIP() << (mount).why().toStdString();                                                               \
    } while (false)
