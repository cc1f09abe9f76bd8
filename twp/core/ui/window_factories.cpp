/*
 * Opens windows by id: finds the factory, asks for the gate's password, then either brings a
 * free-standing window already on screen forward or builds a new one. The lookup comes first, so a
 * window without a factory asks for no password. Free-standing windows are found again by object
 * name and delete themselves on closing; the others block until hidden and are deleted here.
 */
#include "twp/core/ui/window_factories.h"

#include "twp/core/access_passwords.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

namespace core {

const WindowFactory* WindowFactories::find(core::WindowId id) const
{
    const auto it = m_factories.find(id);
    // An id stored with an empty function counts as having no factory, since calling it would
    // throw.
    return it == m_factories.end() || !it->second ? nullptr : &it->second;
}

namespace {

QWidget* open_free_standing(const QString& name)
{
    // A closed window may still be waiting for its deletion; being hidden, it is passed over.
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
    // A window that closed itself during show() has already sent its Hide, and quit() does nothing
    // to a loop not yet running: entering it now would wait for ever.
    if (guard && guard->isVisible())
        loop.exec(QEventLoop::DialogExec);
}

}  // namespace

OpenResult open_window(const WindowFactories& factories, const core::WindowOpener& opener, const OpenHost& host,
                       const core::WindowParams* params)
{
    const WindowFactory* factory = factories.find(opener.window);
    if (!factory)
        return OpenResult::NotBuilt;
    if (opener.gate != core::Gate::None) {
        core::password_state().password_prompt = QString::fromUtf8(opener.prompt);
        if (!core::check_password_level(core::gate_level(opener.gate)))
            return OpenResult::Refused;
    }

    const core::WindowInfo& info = core::window_info(opener.window);
    const QString name = QLatin1String(info.name);
    if (info.modality == core::Modality::FreeStanding) {
        if (QWidget* open = open_free_standing(name)) {
            // A minimised window still counts as visible, so it has to be restored before it is
            // raised.
            open->showNormal();
            open->raise();
            open->activateWindow();
            return OpenResult::Opened;
        }
    }

    const bool disable_main = info.modality == core::Modality::ModalMainDisabled && host.set_main_enabled;
    if (disable_main)
        host.set_main_enabled(false);
    // The context is a local that refers to the parameters: a free-standing window outlives it and
    // must copy what it needs later.
    const WindowContext context{params ? *params : opener.params, host.owner, host.compose};
    QPointer<QWidget> w = (*factory)(context);
    // The main window was disabled before the factory ran, so declining has to enable it again.
    if (!w) {
        if (disable_main)
            host.set_main_enabled(true);
        return OpenResult::Opened;
    }
    if (w->objectName().isEmpty())
        w->setObjectName(name);

    if (info.modality == core::Modality::FreeStanding) {
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        w->raise();
        w->activateWindow();
        return OpenResult::Opened;
    }
    run_modal(w);
    // Null if the window deleted itself while open; the delete then does nothing.
    delete w.data();
    // Such a window enables the main window again as it closes.
    if (disable_main)
        host.set_main_enabled(true);
    return OpenResult::Opened;
}

}  // namespace core
