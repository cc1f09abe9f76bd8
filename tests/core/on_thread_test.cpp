// Work on a thread of its own while this one waits (core::on_thread): when the waiting side throws
// (a progress window's tick, a question the work put, the wait itself) the program goes on. The work
// is released (a question it waits on is answered "not run", a read is stopped), it ends, the thread
// is joined, and what the wait threw reaches the caller. What the work's own side throws, the work
// or what tells the wait it ended, reaches the caller too. Each case runs in a child: a thread left
// running, or a throw out of a thread's function, ends the whole program there.
#include "platform/db/database.h"
#include "twp/core/asking_wait.h"
#include "twp/core/on_thread.h"
#include "twp/core/ordered_ids.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

struct WaitFailed : std::runtime_error {
    WaitFailed() : std::runtime_error("the wait failed") {}
};

// A one-way signal between the two threads.
class Latch {
public:
    void open()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// What a case saw; the child's exit code says it (0: all as it should be).
struct Seen {
    bool caught = false;  // what the wait threw reached the caller
    std::atomic<bool> work_ended{false};
    std::atomic<int> asked_false{0};  // questions the work put that were answered "not run"
    std::atomic<int> questions_run{0};
};

int verdict(const Seen& s, int expected_asked_false)
{
    if (!s.caught)
        return 1;
    if (!s.work_ended)
        return 2;
    if (s.asked_false != expected_asked_false)
        return 3;
    return 0;
}

// The wait is a plain one that throws while the work runs; it tells the work to stop first.
int wait_throws_while_the_work_runs()
{
    Seen seen;
    Latch started;
    std::atomic<bool> stop{false};
    try {
        core::on_thread(
            [&] {
                started.open();
                while (!stop)
                    std::this_thread::yield();
                seen.work_ended = true;
            },
            [] {},
            [&] {
                started.wait();
                stop = true;
                throw WaitFailed();
            });
    } catch (const WaitFailed&) {
        seen.caught = true;
    }
    return verdict(seen, 0);
}

// The print's waiting function throws while the work goes on; the work asks later and is told no.
int waiting_function_throws_while_the_work_runs()
{
    Seen seen;
    Latch started;
    Latch thrown;
    core::AskingWait wait(
        [&] {
            started.wait();
            thrown.open();
            throw WaitFailed();
        },
        {});
    try {
        core::on_thread(
            [&] {
                started.open();
                thrown.wait();
                if (!wait.ask([&] { ++seen.questions_run; }))
                    ++seen.asked_false;
                seen.work_ended = true;
            },
            [&] { wait.end(); }, [&] { wait.wait(); });
    } catch (const WaitFailed&) {
        seen.caught = true;
    }
    return seen.questions_run == 0 ? verdict(seen, 1) : 4;
}

// The work waits for the answer to a question, and the question throws on the waiting thread.
int question_throws_while_the_work_waits_for_it()
{
    Seen seen;
    core::AskingWait wait([] {}, {});
    try {
        core::on_thread(
            [&] {
                if (!wait.ask([] { throw WaitFailed(); }))
                    ++seen.asked_false;
                // Asked again, it is told no at once.
                if (!wait.ask([&] { ++seen.questions_run; }))
                    ++seen.asked_false;
                seen.work_ended = true;
            },
            [&] { wait.end(); }, [&] { wait.wait(); });
    } catch (const WaitFailed&) {
        seen.caught = true;
    }
    return seen.questions_run == 0 ? verdict(seen, 2) : 4;
}

// A read of a list's order whose progress tick throws: the read is stopped and what the tick threw
// reaches the caller.
int ordered_read_whose_tick_throws()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.mdb"));
    using platform::db::FieldType;
    platform::db::Database::create(path, {{QStringLiteral("tw_rows"), {{"tw_n", FieldType::Long}}, {}}});
    const auto db = platform::db::Database::open(path);
    db->execute(QStringLiteral("INSERT INTO tw_rows (tw_n) VALUES (?)"), {3});
    Seen seen;
    try {
        core::read_ordered_ids(*db, QStringLiteral("SELECT tw_n FROM tw_rows ORDER BY tw_n"), {},
                               [](double) -> bool { throw WaitFailed(); });
    } catch (const WaitFailed&) {
        seen.caught = true;
    }
    seen.work_ended = true;  // read_ordered_ids came back: its thread was joined
    return verdict(seen, 0);
}

struct EndFailed : std::runtime_error {
    EndFailed() : std::runtime_error("telling the wait failed") {}
};
struct WorkFailed : std::runtime_error {
    WorkFailed() : std::runtime_error("the work failed") {}
};

// ended tells the wait, then throws; work_throws: the work threw first. 0 when the caller caught
// what the work's side threw first, 1 when nothing reached it, 2 when the later throw did.
int ended_throws_after_telling_the_wait(bool work_throws)
{
    std::atomic<bool> done{false};
    try {
        core::on_thread(
            [&] {
                if (work_throws)
                    throw WorkFailed();
            },
            [&] {
                done = true;
                throw EndFailed();
            },
            [&] {
                while (!done)
                    std::this_thread::yield();
            });
    } catch (const WorkFailed&) {
        return work_throws ? 0 : 2;
    } catch (const EndFailed&) {
        return work_throws ? 2 : 0;
    }
    return 1;
}

TEST(OnThread, WhatTellingTheWaitThrowsReachesTheCallerAsWhatTheWorkThrows)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        bool work_throws;
    } cases[] = {
        {"only telling the wait throws", false},
        {"the work throws, then telling the wait", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(std::_Exit(ended_throws_after_telling_the_wait(c.work_throws)), ::testing::ExitedWithCode(0), "");
    }
}

TEST(OnThread, WhatTheWaitingSideThrowsReachesTheCallerOnceTheWorkHasEnded)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        int (*run)();
    } cases[] = {
        {"a plain wait throws while the work runs", &wait_throws_while_the_work_runs},
        {"the waiting function throws while the work runs", &waiting_function_throws_while_the_work_runs},
        {"the question throws while the work waits for its answer", &question_throws_while_the_work_waits_for_it},
        {"an ordered read's tick throws", &ordered_read_whose_tick_throws},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Exit codes: 1 the exception was lost, 2 the work had not ended, 3 a question was left
        // unanswered or answered wrongly, 4 a question ran after the wait gave up.
        EXPECT_EXIT(std::_Exit(c.run()), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
