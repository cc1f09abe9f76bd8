#include "twp/core/ui/tell_reader.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace core {

namespace {

// Waits, on the window, for the focus to come into it, tells the text there, and goes.
class TellOnFocus : public QObject {
public:
    TellOnFocus(QWidget* window, const QString& text) : QObject(window), m_window(window), m_text(text)
    {
        setObjectName(name());
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now && m_window && now->window() == m_window) {
                tell_reader(now, m_text);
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
    // Nothing told, nothing to take back: no news.
    if (!control || (text.isEmpty() && control->accessibleDescription().isEmpty()))
        return;
    // The widget tells the reader of its new description itself, also of one equal to the last.
    control->setAccessibleDescription(text);
}

void tell_reader_in(QWidget* window, QWidget* fallback, const QString& text)
{
    QWidget* focused = window ? window->focusWidget() : nullptr;
    tell_reader(focused ? focused : fallback, text);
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
