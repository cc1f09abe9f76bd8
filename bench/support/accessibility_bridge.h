#pragma once
// Whether the screen readers' bridge is on for a bench's figures. Asked for
// (QT_LINUX_ACCESSIBILITY_ALWAYS_ON), the bridge joins the accessibility bus only once events
// run, which on a busy machine takes seconds: asked at once, a bench would say "off" for a run
// that had it on.
#include <QAccessible>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

namespace bench {

inline bool accessibilityBridgeOn()
{
    QElapsedTimer joining;
    joining.start();
    while (joining.elapsed() < 15000 && !QAccessible::isActive()
           && qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return QAccessible::isActive();
}

}  // namespace bench
