/*
 * Records the accessible names of notification widgets as they are shown, by filtering the events
 * of the whole application. The application object must exist before a ReaderTellings is made and
 * still exist when it is destroyed.
 */
#include "reader_tellings.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <algorithm>

namespace twtest {

ReaderTellings::ReaderTellings() { QCoreApplication::instance()->installEventFilter(this); }

ReaderTellings::~ReaderTellings() { QCoreApplication::instance()->removeEventFilter(this); }

int ReaderTellings::count(const QString& start) const
{
    return int(std::count_if(m_told.begin(), m_told.end(), [&](const QString& t) { return t.startsWith(start); }));
}

bool ReaderTellings::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType())
        if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(watched);
            a && a->role() == QAccessible::Notification)
            m_told << a->text(QAccessible::Name);
    // The event is only watched, so it goes on to its receiver.
    return false;
}

}  // namespace twtest
