#pragma once
// A test peer run as a child process (a script of tests/support/peers): started with its
// arguments, it prints the TCP port it listens on (127.0.0.1) as its first line. Stopped and
// reaped when the object goes.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace twtest {

class PeerProcess {
public:
    PeerProcess() = default;
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Starts program with args and waits (real time, at most 20 s) for the port line; false with
    // problem() when the peer does not come up.
    bool start(const QString& program, const QStringList& args);
    void stop();
    quint16 port() const { return m_port; }
    QString problem() const { return m_problem; }
    // What the peer wrote to its standard error so far.
    QString errors();

    // The path of a script under tests/support/peers (test programs know the source folder).
#ifdef TW_SOURCE_DIR
    static QString script(const QString& name) { return QStringLiteral(TW_SOURCE_DIR "/tests/support/peers/") + name; }
#endif

private:
    QProcess m_process;
    quint16 m_port = 0;
    QString m_problem;
    QString m_errors;
};

}  // namespace twtest
