#pragma once
// The present moment as the queue stores it: the installed clock's local time in whole seconds,
// the precision of a date in the database, so a time compared in memory and the same time read
// back from a row agree.
#include "platform/seams/clock.h"

#include <QDateTime>

namespace core {

inline QDateTime present_time()
{
    QDateTime t = platform::clock().now();
    t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return t;
}

}  // namespace core
