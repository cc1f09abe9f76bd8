#pragma once
// The real main window behind the start-up: creates send_form with its calls into the core
// (integration key, registry values) wired, and answers the start-up's requests on it.
#include "twp/core/startup.h"
#include "twp/mainwin/ui/send_form.h"

#include <QPointer>

namespace mainwin {

class MainWindowHost : public core::StartupHost {
public:
    // Extra hooks (the heartbeat, the scheduler, the views) go in here before the window loads;
    // the integration hooks are filled in by the host.
    explicit MainWindowHost(SendFormHooks hooks = {});
    ~MainWindowHost() override;

    send_form* window() const { return m_window; }

    void load_main_window() override;
    std::optional<QString> ask_password(const QString& prompt) override;
    void caption_quick_buttons(const QStringList& captions) override;
    void show_users() override;
    quint32 main_window_handle() override;
    void start_heartbeat(int ms) override;
    void show_main_window() override;
    void unload_main_window() override;
    void run_shown(const QString& text, const std::function<void()>& work) override;

    // A request to end from outside (a termination signal, the end of the desktop session): the
    // main window's closing sequence without its question, as at a system shutdown; before the
    // window exists the program just ends.
    void end_without_questions();

private:
    SendFormHooks m_hooks;
    QPointer<send_form> m_window;
    bool m_loading = false;
    bool m_end_requested = false;
};

}  // namespace mainwin
