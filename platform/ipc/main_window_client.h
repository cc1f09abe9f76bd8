#pragma once
// The sending end of the main window channel, for the engine and any other program: is there a
// main window, and hand it one record. The engine reaches it through client(); tests install a
// recording one.
#include <QPointer>
#include <QString>
#include <QtGlobal>

namespace platform::ipc {

enum class SendResult {
    Sent,  // the main window has handled the record
    NoMainWindow,  // none lives: nothing was sent
    TimedOut,  // no answer in time; the record may still be handled later
    Failed,  // the channel could not be used (refused, closed without an answer)
};

class MainWindowClient {
public:
    virtual ~MainWindowClient() = default;
    virtual bool mainWindowExists() = 0;
    // Sends kind and text (cut as cutToRecord does) and waits for the main window's answer.
    virtual SendResult sendToMainWindow(quint32 kind, const QString& text) = 0;
    // Hands kind and text over without waiting for the main window (a program that sends many
    // records: the engine). They reach it in order; see main_window_link.h. By default the same
    // as sendToMainWindow.
    virtual void postToMainWindow(quint32 kind, const QString& text) { sendToMainWindow(kind, text); }
    // While held, posted records wait in the queue (a status text not yet sent gives way to a
    // newer one: the main window shows the latest only) and go out together at sendHeldPosts(),
    // at the end of the hold, or when many are waiting. By default records go at once.
    virtual void setPostsHeld(bool held) { Q_UNUSED(held); }
    virtual void sendHeldPosts() {}
    // Lets events run until every posted record has been answered, at most ms milliseconds; true
    // when none is left.
    virtual bool flushPosted(qint64 ms)
    {
        Q_UNUSED(ms);
        return true;
    }
};

class MainWindowLink;

// Over the socket. sendToMainWindow is one connection for one record, whose wait goes through the
// wait seam (platform::waiter()), so events keep running and tests pass the time on a fake clock.
// postToMainWindow goes over one kept connection (MainWindowLink), made at the first post and
// owned by the application object.
class SocketMainWindowClient : public MainWindowClient {
public:
    static constexpr qint64 kDefaultTimeoutMs = 5000;
    explicit SocketMainWindowClient(qint64 timeoutMs = kDefaultTimeoutMs) : m_timeoutMs(timeoutMs) {}
    ~SocketMainWindowClient() override;
    bool mainWindowExists() override;
    SendResult sendToMainWindow(quint32 kind, const QString& text) override;
    void postToMainWindow(quint32 kind, const QString& text) override;
    void setPostsHeld(bool held) override;
    void sendHeldPosts() override;
    bool flushPosted(qint64 ms) override;

private:
    qint64 m_timeoutMs;
    bool m_postsHeld = false;
    QPointer<MainWindowLink> m_link;
};

MainWindowClient& client();
void setClient(MainWindowClient* c);  // nullptr restores the socket client

// Shorthands through client().
inline bool mainWindowExists() { return client().mainWindowExists(); }
inline SendResult sendToMainWindow(quint32 kind, const QString& text) { return client().sendToMainWindow(kind, text); }
inline void postToMainWindow(quint32 kind, const QString& text) { client().postToMainWindow(kind, text); }
inline bool flushPosted(qint64 ms) { return client().flushPosted(ms); }

}  // namespace platform::ipc
