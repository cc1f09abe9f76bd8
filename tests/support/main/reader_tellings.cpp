#include "reader_tellings.h"

#include <QAccessible>
#include <algorithm>

namespace twtest {

namespace {

QStringList heard;
QAccessible::UpdateHandler before = nullptr;
bool wasActive = false;

void hear(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::ObjectShow)
        if (QAccessibleInterface* a = event->accessibleInterface(); a && a->role() == QAccessible::Notification)
            heard << a->text(QAccessible::Name);
    if (before)
        before(event);
}

}  // namespace

ReaderTellings::ReaderTellings()
{
    heard.clear();
    wasActive = QAccessible::isActive();
    before = QAccessible::installUpdateHandler(hear);
    QAccessible::setActive(true);
}

ReaderTellings::~ReaderTellings()
{
    QAccessible::installUpdateHandler(before);
    before = nullptr;
    QAccessible::setActive(wasActive);
}

const QStringList& ReaderTellings::told() const { return heard; }

int ReaderTellings::count(const QString& start) const
{
    return int(std::count_if(heard.begin(), heard.end(), [&](const QString& t) { return t.startsWith(start); }));
}

void ReaderTellings::clear() { heard.clear(); }

}  // namespace twtest
