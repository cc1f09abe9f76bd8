#include "platform/db/step_budget.h"

#include "platform/seams/clock.h"

#include <sqlite3.h>

namespace platform::db {

namespace {
// Virtual machine steps between two looks at the clock: a few microseconds of work.
constexpr int kStepsBetweenLooks = 1000;
}  // namespace

StepBudget::StepBudget(sqlite3* db, qint64 ms) : m_db(db), m_ms(ms), m_started(platform::clock().monotonicMs())
{
    sqlite3_progress_handler(m_db, kStepsBetweenLooks, &StepBudget::check, this);
}

StepBudget::~StepBudget() { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); }

int StepBudget::check(void* self)
{
    auto* b = static_cast<StepBudget*>(self);
    if (platform::clock().monotonicMs() - b->m_started < b->m_ms)
        return 0;
    b->m_spent = true;
    return 1;
}

}  // namespace platform::db
