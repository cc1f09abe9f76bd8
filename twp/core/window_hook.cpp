#include "twp/core/window_hook.h"

#include "platform/ipc/main_window_server.h"

#include <QtDebug>

namespace core {

namespace {

struct Hook {
    // Never destroyed with the program's statics: a server outliving the application object
    // would close its sockets without an event loop. The kernel releases the lock at the end.
    platform::ipc::MainWindowServer* server = nullptr;
    WindowMessageReceiver receiver;
};

Hook& hook()
{
    static Hook h;
    return h;
}

}  // namespace

void hook_window(WindowMessageReceiver receiver)
{
    Hook& h = hook();
    h.receiver = std::move(receiver);
    if (!h.server) {
        h.server = new platform::ipc::MainWindowServer;
        QObject::connect(h.server, &platform::ipc::MainWindowServer::recordReceived,
                         [](quint32 kind, const QString& text) {
                             // A copy: the receiver may unhook (the closing), which replaces hook().receiver.
                             const WindowMessageReceiver r = hook().receiver;
                             if (r)
                                 r(kind, text);
                         });
    }
    if (!h.server->start())
        qWarning("main window channel not served: other programs cannot reach this main window");
}

void unhook_window()
{
    Hook& h = hook();
    if (h.server) {
        h.server->stop();
        // Later: the closing may run inside the handler of a record this server is serving.
        h.server->deleteLater();
        h.server = nullptr;
    }
    h.receiver = nullptr;
}

bool window_hooked()
{
    const Hook& h = hook();
    return h.server && h.server->isListening();
}

}  // namespace core
