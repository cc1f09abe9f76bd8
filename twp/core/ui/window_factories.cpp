#include "twp/core/ui/window_factories.h"

#include "twp/core/access_passwords.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

namespace twui {

const WindowFactory* WindowFactories::find(TWNet::WindowId id) const
{
    const auto it = m_factories.find(id);
    return it == m_factories.end() || !it->second ? nullptr : &it->second;
}

namespace {

QWidget* open_free_standing(const QString& name)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->objectName() == name)
            return top;
    return nullptr;
}

// Ends a local event loop when the watched window is hidden or goes.
class HideWatch : public QObject {
public:
    HideWatch(QWidget* w, QEventLoop& loop) : m_loop(loop) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Hide || e->type() == QEvent::Destroy)
            m_loop.quit();
        return false;
    }

private:
    QEventLoop& m_loop;
};

void run_modal(QWidget* w)
{
    if (auto* d = qobject_cast<QDialog*>(w)) {
        d->exec();
        return;
    }
    QPointer<QWidget> guard(w);
    w->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    HideWatch watch(w, loop);
    w->show();
    if (guard && guard->isVisible())
        loop.exec(QEventLoop::DialogExec);
}

}  // namespace

OpenResult open_window(const WindowFactories& factories, const TWNet::WindowOpener& opener, const OpenHost& host,
                       const TWNet::WindowParams* params)
{
    const WindowFactory* factory = factories.find(opener.window);
    if (!factory)
        return OpenResult::NotBuilt;
    if (opener.gate != TWNet::Gate::None) {
        TWNet::password_state().password_prompt = QString::fromUtf8(opener.prompt);
        if (!TWNet::check_password_level(TWNet::gate_level(opener.gate)))
            return OpenResult::Refused;
    }

    const TWNet::WindowInfo& info = TWNet::window_info(opener.window);
    const QString name = QLatin1String(info.name);
    if (info.modality == TWNet::Modality::FreeStanding) {
        if (QWidget* open = open_free_standing(name)) {
            open->showNormal();
            open->raise();
            open->activateWindow();
            return OpenResult::Opened;
        }
    }

    const bool disable_main = info.modality == TWNet::Modality::ModalMainDisabled && host.set_main_enabled;
    if (disable_main)
        host.set_main_enabled(false);
    const WindowContext context{params ? *params : opener.params, host.owner, host.compose};
    QPointer<QWidget> w = (*factory)(context);
    if (!w) {
        if (disable_main)
            host.set_main_enabled(true);
        return OpenResult::Opened;
    }
    if (w->objectName().isEmpty())
        w->setObjectName(name);

    if (info.modality == TWNet::Modality::FreeStanding) {
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        w->raise();
        w->activateWindow();
        return OpenResult::Opened;
    }
    run_modal(w);
    delete w.data();
    // Such a window enables the main window again as it closes.
    if (disable_main)
        host.set_main_enabled(true);
    return OpenResult::Opened;
}

}  // namespace twui
