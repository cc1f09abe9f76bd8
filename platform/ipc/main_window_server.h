#pragma once
// The main program's end of the main window channel. While started it holds the main-window lock
// and serves the socket; every well-formed record from a process of the same user is handed out
// through recordReceived, and answered once the connected handlers have returned. A malformed
// record (see record.h) is dropped with a log line and its connection closed; the server goes on
// serving the others.
#include "platform/process/named_lock.h"

#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QPointer>

namespace twipc {

class MainWindowServer : public QObject {
    Q_OBJECT
public:
    explicit MainWindowServer(QObject* parent = nullptr);
    ~MainWindowServer() override;

    // False when another main window of this data folder set lives, or the socket cannot be made.
    bool start();
    void stop();
    bool isListening() const { return m_server.isListening(); }

signals:
    void recordReceived(quint32 kind, const QString& text);

private:
    void accept();
    class Peer;
    void serve(Peer* p);

    twproc::NamedLock m_lock;
    QLocalServer m_server;
    QList<QPointer<QObject>> m_peers;
};

}  // namespace twipc
