#include "twp/core/ui/held_clicks.h"

#include "platform/seams/wait.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>

namespace core {

namespace {

class HeldClicks : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // A button's timers are its delayed click and its auto-repeat (only while a mouse button
        // is held down, which held work lets wait anyway).
        return e->type() == QEvent::Timer && platform::insideHeldWork() && qobject_cast<QAbstractButton*>(o);
    }
};

}  // namespace

void hold_clicks_during_held_work(QCoreApplication& app) { app.installEventFilter(new HeldClicks(&app)); }

}  // namespace core
