/*
 * Waits for a window's frame with a child object that filters the window's events and polls on a
 * timer. Both routes lead to look(), which changes nothing while the margins are all zero;
 * otherwise it ends the watch, runs the callback and corrects the geometry. A watch that is done
 * ignores later events and ticks until its deferred deletion.
 */
#include "twp/core/ui/frame_placement.h"

#include <QBasicTimer>
#include <QEvent>
#include <QPointer>
#include <QTimerEvent>
#include <QWidget>

namespace core {

namespace {

// How often and how long a shown window looks for its frame.
constexpr int kLookMs = 50;
// 60 looks 50 ms apart make about 3 seconds, counted afresh from each Show.
constexpr int kLooks = 60;

const char* const kKeeperName = "tw_frame_keeper";

class FrameKeeper : public QObject {
public:
    FrameKeeper(QWidget* window, const QRect& outer, std::function<void()> known)
        : QObject(window), m_window(window), m_outer(outer), m_known(std::move(known))
    {
        setObjectName(QLatin1String(kKeeperName));
        window->installEventFilter(this);
        if (window->isVisible())
            m_timer.start(kLookMs, this);
    }

    // True when the frame was known and the window is placed.
    bool look()
    {
        if (!m_window || frame_margins(m_window).isNull())
            return false;
        // Ends the watch first: the callback and setGeometry() can cause Move or Resize events,
        // which would otherwise enter look() again.
        finish();
        if (m_known)
            m_known();
        if (!m_outer.isNull() && m_window->frameGeometry() != m_outer) {
            // With an outer size of 800x600 and margins of 4, 30, 4 and 4, the inside is 792x566,
            // shifted by 4 and 30.
            QRect inside = m_outer.marginsRemoved(frame_margins(m_window));
            inside.setSize(inside.size().expandedTo(QSize(1, 1)));
            m_window->setGeometry(inside);
        }
        return true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != m_window || m_done)
            return false;
        switch (e->type()) {
        case QEvent::Show:
            m_looks = 0;
            m_timer.start(kLookMs, this);
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate:
            if (m_window->isVisible())
                look();
            break;
        default: break;
        }
        return false;
    }

    void timerEvent(QTimerEvent* e) override
    {
        if (e->timerId() != m_timer.timerId() || m_done)
            return;
        if (!look() && ++m_looks >= kLooks)
            finish();  // no frame comes (no window manager): the window stays where it was put
    }

private:
    void finish()
    {
        m_done = true;
        m_timer.stop();
        if (m_window)
            m_window->removeEventFilter(this);
        // Deferred because look() still uses the members after this returns.
        deleteLater();
    }

    QPointer<QWidget> m_window;
    QRect m_outer;
    std::function<void()> m_known;
    QBasicTimer m_timer;
    int m_looks = 0;
    bool m_done = false;
};

}  // namespace

QMargins frame_margins(const QWidget* window)
{
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

void keep_frame_on(QWidget* window, const QRect& outer, std::function<void()> known)
{
    // A copy of the list, since deleting a child changes the window's own.
    const QObjectList children = window->children();
    for (QObject* c : children)
        if (c->objectName() == QLatin1String(kKeeperName))
            delete c;
    auto* keeper = new FrameKeeper(window, outer, std::move(known));
    keeper->look();
}

}  // namespace core
