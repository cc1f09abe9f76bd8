#include "twp/core/ui/tell_reader.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QPointer>
#include <QShowEvent>
#include <QTimer>
#include <QWidget>

namespace core {

namespace {

// How long a notice shows, from the moment it shows (a reader looking round the window a moment
// later finds nothing stale), and how long it lasts hidden: a reader busy with other events asks
// for the notice's name only when it comes to the event, and a notice gone by then is read as an
// empty one.
constexpr int kShownMs = 1000;
constexpr int kKeptMs = 60000;

// One telling: no focus, no mouse, nothing drawn; a reader sees it by its role and name only.
// Told, it leaves its window when it hides or the window does: no longer one of the window's
// controls, it costs a reader no events when the window is switched off and on for a wait, and it
// still answers a reader that comes to it after the window has gone.
class ReaderNotice : public QWidget {
public:
    ReaderNotice(QWidget* window, const QString& text) : QWidget(window)
    {
        setObjectName(name());
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(text);
        setGeometry(0, 0, 1, 1);
        lower();
        m_shown.setSingleShot(true);
        m_shown.setInterval(kShownMs);
        QObject::connect(&m_shown, &QTimer::timeout, this, [this] { leave(); });
        window->installEventFilter(this);
    }
    static QString name() { return QStringLiteral("tw_reader_notice"); }

protected:
    void showEvent(QShowEvent* e) override
    {
        QWidget::showEvent(e);
        // Told in a window not shown yet, it shows with the window: its time runs from then.
        m_told = true;
        if (!m_shown.isActive())
            m_shown.start();
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Its window closes (also on its way to being deleted) after it was told.
        if (watched == parent() && e->type() == QEvent::Hide && m_told)
            leave();
        return false;
    }

private:
    void leave()
    {
        m_shown.stop();
        if (QWidget* window = parentWidget()) {
            window->removeEventFilter(this);
            hide();
            // Hidden as it leaves: a widget without a parent is a window, and this one is never
            // shown as one.
            setParent(nullptr);
        }
        QTimer::singleShot(kKeptMs, this, &QObject::deleteLater);
    }

    // Not a child: a wait of the window stops the window's timers.
    QTimer m_shown;
    bool m_told = false;
};

QAccessibleInterface* notice_factory(const QString&, QObject* object)
{
    if (auto* notice = dynamic_cast<ReaderNotice*>(object))
        return new QAccessibleWidget(notice, QAccessible::Notification);
    return nullptr;
}

// Waits, on the window, for the focus to come into it, tells the text there, and goes. The focus
// is told to the reader only after the change is announced to the application, and a reader
// reading the control cuts short what it was saying: the text is told once that is done.
class TellOnFocus : public QObject {
public:
    TellOnFocus(QWidget* window, const QString& text) : QObject(window), m_window(window), m_text(text)
    {
        setObjectName(name());
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now && m_window && now->window() == m_window) {
                QTimer::singleShot(0, now, [now, text = m_text] { tell_reader(now, text); });
                deleteLater();
                disconnect(qApp, nullptr, this, nullptr);
            }
        });
    }
    static QString name() { return QStringLiteral("tw_tell_on_focus"); }

private:
    QPointer<QWidget> m_window;
    QString m_text;
};

}  // namespace

void tell_reader(QWidget* control, const QString& text)
{
    if (!control || text.isEmpty())
        return;
    static const bool installed = [] {
        QAccessible::installFactory(notice_factory);
        return true;
    }();
    (void)installed;
    QWidget* window = control->window();
    // Told in a window not shown yet, a notice shows with it: only the last one told is news then.
    if (!window->isVisible()) {
        // By name and type: the notice has no meta-object of its own to be found by.
        for (QWidget* child : window->findChildren<QWidget*>(ReaderNotice::name(), Qt::FindDirectChildrenOnly))
            delete dynamic_cast<ReaderNotice*>(child);
    }
    // A notice of its own for each telling: a reader still to come to the last one's event reads
    // that one's own text.
    (new ReaderNotice(window, text))->show();
}

void tell_reader_in(QWidget* window, QWidget* fallback, const QString& text)
{
    tell_reader(window ? window : fallback, text);
}

void tell_reader_on_focus(QWidget* window, const QString& text)
{
    if (!window)
        return;
    // A telling still waiting is overtaken by this one.
    delete window->findChild<TellOnFocus*>(TellOnFocus::name(), Qt::FindDirectChildrenOnly);
    QWidget* focused = QApplication::focusWidget();
    if (window->isActiveWindow() && focused && focused->window() == window)
        tell_reader(focused, text);
    else
        new TellOnFocus(window, text);
}

}  // namespace core
