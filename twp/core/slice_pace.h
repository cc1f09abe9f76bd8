#pragma once
// The one rule for long work done a slice at a time on the window's thread (a search through a
// list, a list copied out, a report's reads): between two slices the window answers, so every
// slice ends by time, whatever plan SQLite chose and however busy the machine is.
//
// A slice aims at kAimMs and ends at kCapMs at the latest: its statement runs under a step budget
// that interrupts it at the cap (the windows answer, then the slice is read again, a quarter the
// size), and the work that hands its rows on stops at the row in hand once the cap is reached.
// The next slice takes as many rows as the last one managed in the time aimed at, changing by at
// most a factor of four from one whole slice to the next. Times are read on the seam clock.
#include "platform/db/step_budget.h"
#include "platform/seams/clock.h"

#include <QtGlobal>
#include <algorithm>
#include <limits>
#include <optional>

struct sqlite3;

namespace core {

class SlicePace {
public:
    static constexpr qint64 kAimMs = 50;
    static constexpr qint64 kCapMs = 80;

    // rows: the size of the first slice; largest: the most one slice may take (values bound in a
    // statement); capMs: the time at which a slice is ended (a test may make it 0).
    explicit SlicePace(qint64 rows, qint64 largest = std::numeric_limits<qint64>::max() / 8, qint64 capMs = kCapMs)
        : m_rows(std::clamp<qint64>(rows, 1, largest)), m_largest(largest), m_cap(capMs)
    {
    }

    qint64 rows() const { return m_rows; }
    // A slice begins.
    void begin() { m_begun = platform::clock().monotonicMs(); }
    qint64 elapsed() const { return platform::clock().monotonicMs() - m_begun; }
    // The slice has run to its cap: no further row of it is handed on.
    bool due() const { return elapsed() >= m_cap; }
    // Sets `budget` for the slice's statement on `db`: up to the cap. A slice of one row cannot be
    // made smaller and runs to its end (no budget).
    void limit(std::optional<platform::db::StepBudget>& budget, sqlite3* db) const
    {
        budget.reset();
        if (m_rows > 1)
            budget.emplace(db, std::max<qint64>(0, m_cap - elapsed()));
    }
    // The slice ended after `done` of its rows (all of them, or fewer when it reached its cap).
    void end(qint64 done)
    {
        const qint64 took = elapsed();
        qint64 next;
        if (done >= m_rows)
            next = took <= 0 ? m_rows * 4
                             : std::clamp<qint64>(m_rows * kAimMs / took, std::max<qint64>(1, m_rows / 4), m_rows * 4);
        else
            next = std::max<qint64>(1, took <= 0 ? done : done * kAimMs / took);
        m_rows = std::clamp<qint64>(next, 1, m_largest);
    }
    // The slice's statement was interrupted at the cap before it gave its rows: it is read again,
    // a quarter the size, once the windows have answered. (Read again at once, the smaller slice
    // would add its own time to the cap's; on a busy machine it takes more than a quarter, and the
    // windows would go well past the cap without an answer.)
    void cut() { m_rows = std::max<qint64>(1, m_rows / 4); }

private:
    qint64 m_rows;
    qint64 m_largest;
    qint64 m_cap;
    qint64 m_begun = 0;
};

}  // namespace core
