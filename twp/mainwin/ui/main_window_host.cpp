#include "twp/mainwin/ui/main_window_host.h"

#include "twp/core/integration.h"
#include "twp/core/recipient_list.h"
#include "twp/core/window_hook.h"
#include "twp/core/ui/busy_window.h"
#include "twp/core/ui/window_procs.h"
#include "twp/settings/ui/password_prompts.h"
#include "twp/views/ui/frm_monitor.h"
#include "platform/seams/program_exit.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QTimer>

namespace mainwin {

MainWindowHost::MainWindowHost(SendFormHooks hooks) : m_hooks(std::move(hooks))
{
    auto handle = [this] { return main_window_handle(); };
    if (!m_hooks.update_integration_settings)
        m_hooks.update_integration_settings = [handle] { core::UpdateIntegrationSettings(handle()); };
    if (!m_hooks.update_integration_running)
        m_hooks.update_integration_running = [](int state) { core::UpdateIntegrationRunning(state); };
    if (!m_hooks.export_recipient_names)
        m_hooks.export_recipient_names = [] { core::export_recipient_names(); };
    if (!m_hooks.export_group_names)
        m_hooks.export_group_names = [] { core::export_group_names(); };
    if (!m_hooks.put_reg_values)
        m_hooks.put_reg_values = [] { core::put_reg_values(); };
    if (!m_hooks.stop_request)
        m_hooks.stop_request = [] { return core::IntegrationStopRequest(); };
    if (!m_hooks.hook_window) {
        // While the main window loads it is already the program's main window, but not yet ours.
        m_hooks.hook_window = [] {
            core::hook_window([](quint32 kind, const QString& text) {
                if (auto* w = qobject_cast<send_form*>(core::main_window()))
                    w->ReceiveWM(kind, text);
            });
        };
    }
    if (!m_hooks.unhook_window)
        m_hooks.unhook_window = [] { core::unhook_window(); };
}

MainWindowHost::~MainWindowHost() { delete m_window; }

void MainWindowHost::load_main_window()
{
    if (m_window)
        return;
    // The window's creation lets waiting events run, so a request to end can come while it loads:
    // it is kept until the window exists and can close properly.
    m_loading = true;
    m_window = new send_form(m_hooks);
    m_window->set_monitor(new views::frmMonitor(m_window));
    m_loading = false;
    if (m_end_requested)
        m_window->stop_program();
}

std::optional<QString> MainWindowHost::ask_password(const QString& prompt)
{
    return settings::ask_app_password(prompt);
}

void MainWindowHost::caption_quick_buttons(const QStringList& captions)
{
    load_main_window();
    for (int i = 0; i < 5 && i < captions.size(); ++i)
        m_window->btnProg[size_t(i)]->setText(captions[i]);
}

void MainWindowHost::run_shown(const QString& text, const std::function<void()>& work)
{
    // The main window is not on the screen yet: the window stands on its own, under the
    // program's title.
    const QString title = m_window ? m_window->windowTitle() : QGuiApplication::applicationDisplayName();
    core::run_showing(nullptr, title, text, work);
}

void MainWindowHost::show_users() { core::show_users(); }

quint32 MainWindowHost::main_window_handle()
{
    // While the window loads it is already the program's main window, but not yet ours.
    QWidget* w = m_window ? static_cast<QWidget*>(m_window) : core::main_window();
    if (!w) {
        load_main_window();
        w = m_window;
    }
    return quint32(w->winId());
}

void MainWindowHost::start_heartbeat(int ms)
{
    load_main_window();
    m_window->repeat_timer->setInterval(ms);
    m_window->repeat_timer->start();
}

void MainWindowHost::show_main_window()
{
    load_main_window();
    m_window->show();
}

void MainWindowHost::end_without_questions()
{
    // The closing lets waiting events run, so a second request can arrive while it works.
    static bool ending = false;
    if (ending)
        return;
    if (m_loading) {
        m_end_requested = true;
        return;
    }
    ending = true;
    if (m_window)
        m_window->stop_program();
    else
        platform::end_program(0);
}

void MainWindowHost::unload_main_window() { delete m_window; }

}  // namespace mainwin
