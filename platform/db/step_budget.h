#pragma once
// A time budget for one statement of a long read done on the window's thread: a step that runs
// past it is interrupted (it fails with SQLite's "interrupted"), so the thread never sits inside
// one SQLite step longer than the budget, whatever plan SQLite chose. The reader then reads a
// smaller part from where that statement began. Time is read on the seam clock. One budget at a
// time on a connection: it holds the connection's progress handler while it lives.
#include <QtGlobal>

struct sqlite3;

namespace platform::db {

class StepBudget {
public:
    StepBudget(sqlite3* db, qint64 ms);
    ~StepBudget();
    StepBudget(const StepBudget&) = delete;
    StepBudget& operator=(const StepBudget&) = delete;

    // The budget ran out and a statement was interrupted.
    bool spent() const { return m_spent; }

private:
    static int check(void* self);

    sqlite3* m_db;
    qint64 m_ms;
    qint64 m_started;
    bool m_spent = false;
};

}  // namespace platform::db
