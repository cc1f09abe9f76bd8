#pragma once
// A kept connection to the main window for a program that sends it many records (the engine's
// status texts and monitor lines). A record is queued and the call returns at once: a main window
// that is busy for a while (a view loading, a modal box) holds the records, never the sender.
// Records go out in order over one connection, each answered by the main window (record.h); an
// unanswered record stays queued and is sent again over a new connection when the main window
// has restarted.
//
// The queue is bounded. A record that finds it full is left out and counted; once there is room
// again a monitor line says how many were left out, followed by the last status text left out,
// so the status label does not keep a stale text.
#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QtGlobal>

#include <deque>

class QLocalSocket;

namespace platform::ipc {

class MainWindowLink : public QObject {
public:
    static constexpr int kDefaultCapacity = 2000;
    // How soon a lost or refused connection is tried again while records wait.
    static constexpr int kRetryMs = 250;

    explicit MainWindowLink(int capacity = kDefaultCapacity, QObject* parent = nullptr);
    ~MainWindowLink() override;

    // Queues the record (the text cut as cutToRecord does) and sends what it can without waiting.
    void post(quint32 kind, const QString& text);
    // While held, a posted record only joins the queue, and a status record not yet written
    // replaces the one before it that is not written either (the main window shows the latest
    // status only). sendHeld() writes what waits in one go, as do the end of the hold, a queue
    // of kHeldRecords unwritten records and kHeldMs after the first of them was posted (so a
    // long wait of the sender does not keep them from the main window).
    static constexpr int kHeldRecords = 64;
    static constexpr int kHeldMs = 50;
    void setHeld(bool held);
    void sendHeld();
    // How long a held record waits at most (kHeldMs unless changed).
    void setHeldDelay(int ms) { m_heldMs = ms; }
    // Lets events run (the wait seam) until every queued record has been answered, at most ms
    // milliseconds; true when none is left. Returns at once when no main window lives.
    bool flush(qint64 ms);
    // Records queued and not yet answered.
    int pending() const { return int(m_queue.size()); }
    // Records queued and not yet written to the connection.
    int unwritten() const { return int(m_queue.size()) - m_written; }
    bool connected() const;

    // The monitor line that stands for `count` records left out.
    static QString leftOutLine(qint64 count);

private:
    void connectNow();
    void sendQueued();
    // Sends what waits unless the hold keeps it back for now.
    void sendDue();
    void writeNow(const QByteArray& record);
    void takeAnswers();
    void lost();
    void noteLeftOut();

    QLocalSocket* m_socket = nullptr;
    std::deque<QByteArray> m_queue;  // encoded records, oldest first
    int m_written = 0;  // the first m_written of m_queue are on the connection
    int m_capacity;
    bool m_held = false;
    int m_heldMs = kHeldMs;
    qint64 m_leftOut = 0;
    QByteArray m_statusLeftOut;  // the last status record left out, when any
    QTimer m_retry;
    QTimer m_heldTimer;
};

}  // namespace platform::ipc
