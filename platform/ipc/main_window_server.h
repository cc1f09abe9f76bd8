#pragma once
// The main program's end of the main window channel. While started it holds the main-window lock
// and serves the socket; every well-formed record from a process of the same user is handed out
// through recordReceived, and answered once the connected handlers have returned. A malformed
// record (see record.h) is dropped with a log line and its connection closed; the server goes on
// serving the others.
//
// A connection may stay open between records (the engine keeps one), but a record, once begun,
// must be whole within kRecordTimeoutMs, and a new connection must bring its first record within
// the same time; one that does not is closed with a log line. So clients that hang, or connect
// and never send, are let go, and there is no small limit on connections that they could use up.
#include "platform/process/named_lock.h"

#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace platform::ipc {

class MainWindowServer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kRecordTimeoutMs = 10000;
    // Connections the kernel holds for the server while the main window is busy.
    static constexpr int kListenBacklog = 4096;

    explicit MainWindowServer(QObject* parent = nullptr);
    ~MainWindowServer() override;

    // False when another main window of this data folder set lives, or the socket cannot be made.
    bool start();
    void stop();
    bool isListening() const { return m_server.isListening(); }

    // Closes the connections whose record is overdue (on the clock seam). Runs on a timer and at
    // every new connection.
    void closeStalled();
    // Connections being served.
    int connectionCount() const;

signals:
    void recordReceived(quint32 kind, const QString& text);

private:
    void accept();
    class Peer;
    void serve(Peer* p);

    platform::proc::NamedLock m_lock;
    QLocalServer m_server;
    QList<QPointer<QObject>> m_peers;
    QTimer m_sweep;
};

}  // namespace platform::ipc
