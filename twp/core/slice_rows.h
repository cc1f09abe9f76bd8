#pragma once
// How many rows the next slice of a long read takes, from how long the last one took: about 50 ms
// a slice, short enough for the window to answer between them, changing by at most a factor of
// four from one slice to the next.
#include <QtGlobal>
#include <algorithm>

namespace core {

inline int next_slice_rows(int rows, qint64 elapsedMs)
{
    constexpr qint64 target = 50;
    const qint64 next = elapsedMs <= 0 ? qint64(rows) * 4 : qint64(rows) * target / elapsedMs;
    return int(std::clamp<qint64>(next, std::max(1, rows / 4), qint64(rows) * 4));
}

}  // namespace core
