#pragma once
#include <QtGlobal>

// The engine's fractional-second wait: its timed steps (modem pauses, retry pauses, TCP waits)
// wait through it while events go on being processed.

namespace twpdial::mdlRHSched {

// The milliseconds rounded to the nearest whole number, a half to the even neighbour.
qint64 wait_milliseconds(float seconds);

void wait_seconds(float seconds);

}  // namespace twpdial::mdlRHSched
