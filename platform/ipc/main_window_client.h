#pragma once
// The sending end of the main window channel, for the engine and any other program: is there a
// main window, and hand it one record. The engine reaches it through client(); tests install a
// recording one.
#include <QString>
#include <QtGlobal>

namespace twipc {

enum class SendResult {
    Sent,          // the main window has handled the record
    NoMainWindow,  // none lives: nothing was sent
    TimedOut,      // no answer in time; the record may still be handled later
    Failed,        // the channel could not be used (refused, closed without an answer)
};

class MainWindowClient {
public:
    virtual ~MainWindowClient() = default;
    virtual bool mainWindowExists() = 0;
    // Sends kind and text (cut as cutToRecord does) and waits for the main window's answer.
    virtual SendResult sendToMainWindow(quint32 kind, const QString& text) = 0;
};

// Over the socket. The wait goes through the wait seam (tw::waiter()), so events keep running and
// tests pass the time on a fake clock.
class SocketMainWindowClient : public MainWindowClient {
public:
    static constexpr qint64 kDefaultTimeoutMs = 5000;
    explicit SocketMainWindowClient(qint64 timeoutMs = kDefaultTimeoutMs) : m_timeoutMs(timeoutMs) {}
    bool mainWindowExists() override;
    SendResult sendToMainWindow(quint32 kind, const QString& text) override;

private:
    qint64 m_timeoutMs;
};

MainWindowClient& client();
void setClient(MainWindowClient* c);  // nullptr restores the socket client

// Shorthands through client().
inline bool mainWindowExists() { return client().mainWindowExists(); }
inline SendResult sendToMainWindow(quint32 kind, const QString& text)
{
    return client().sendToMainWindow(kind, text);
}

}  // namespace twipc
