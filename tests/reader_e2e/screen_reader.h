#pragma once
// The Debian screen reader (Orca) running on an accessible desktop, as a user of it runs it, with
// no speech server: what it would say is read back from its debug output, one utterance a line
// ("SPEECH OUTPUT: '...'"), in the order it said them. Its settings and home are a folder of the
// test's; it is one process group of the test's, ended with it.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace groups_e2e {

class AccessibleDesktop;

class ScreenReader {
public:
    // Starts the reader on the desktop and waits until it listens; not ready (and why, in error())
    // when it is not installed or does not start.
    explicit ScreenReader(const AccessibleDesktop& desktop, int timeoutMs = 120000);
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    bool ready() const { return m_ready; }
    QString error() const { return m_error; }

    // Everything it said so far, in order (keys it echoes too: "space ", "tab ").
    QStringList spoken() const;
    // How long a test waits for the answer to a key. A user hears it within a second or two; beside
    // busy loops the reader itself falls seconds behind (its key events time out on the bus), and a
    // test that timed it would judge the machine: it judges what is said, and in what order.
    static constexpr int kHeardMs = 20000;

    // Waits until it says something after the first `from` utterances that `wanted` takes; its
    // index, or -1 when nothing such was said within timeoutMs.
    int wait_for(const std::function<bool(const QString&)>& wanted, int from, int timeoutMs = kHeardMs) const;
    // The same for an utterance holding that text.
    int wait_for(const QString& part, int from, int timeoutMs = kHeardMs) const;

private:
    QByteArray output() const;

    QTemporaryDir m_dir;
    QProcess m_orca;
    // The reader writes its debug output through a file buffer it never flushes, but for a
    // terminal it writes each line at once: it is given one, read by a thread of the test's. The
    // test holds the terminal's own end open too, so that its side never hangs up (a hung-up
    // terminal is always ready, with nothing to read), before the reader opens it or after it ends.
    int m_terminal = -1;
    int m_terminal_end = -1;
    std::thread m_reading;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    QByteArray m_output;
    bool m_ready = false;
    QString m_error;
};

}  // namespace groups_e2e
