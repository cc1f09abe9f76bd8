#include "twpdial/engine/wait_seconds.h"

#include "platform/seams/wait.h"

#include <cmath>

namespace twpdial::mdlRHSched {

qint64 wait_milliseconds(float seconds)
{
    // nearbyint rounds in the current mode, which is to nearest with halves to even.
    return qint64(std::nearbyint(double(seconds) * 1000.0));
}

void wait_seconds(float seconds) { platform::sleep_ms(wait_milliseconds(seconds)); }

}  // namespace twpdial::mdlRHSched
