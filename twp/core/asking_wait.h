#pragma once
// A wait for work on a thread of its own (core::on_thread) that the work may put questions to: the
// waiting thread waits as a print waits for its spool's rows (wait_answering, its waiting function
// run every kWaitStep) and runs each question as it comes, outside the waiting function, so a box
// the question opens takes the user's input that a waiting function may hold back.
#include <condition_variable>
#include <functional>
#include <mutex>

namespace core {

class AskingWait {
public:
    // may_ask: asked on the waiting thread before each question; when it says no (the work was
    // stopped), the question does not run. Either may be empty (no waiting function: the thread
    // only waits and answers; no may_ask: every question runs).
    AskingWait(std::function<void()> waiting, std::function<bool()> may_ask);
    AskingWait(const AskingWait&) = delete;
    AskingWait& operator=(const AskingWait&) = delete;

    // On the work's thread: runs question on the waiting thread and returns once it ran there,
    // true; false when it was not run (may_ask said no, or the wait gave up): the work should
    // then end soon.
    bool ask(const std::function<void()>& question);
    // On the work's thread, once it is done (on_thread's ended): the wait ends.
    void end();
    // On the waiting thread: until end(), waits, running the waiting function and the questions.
    // What either throws ends the wait and goes on from here; the wait has then given up: the
    // question out, and any the work puts later, are answered at once as not run, so the work can
    // end and be joined (core::on_thread).
    void wait();

private:
    void answer_until_ended();
    void give_up();

    std::function<void()> m_waiting;
    std::function<bool()> m_may_ask;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ended = false;
    const std::function<void()>* m_question = nullptr;  // put, not yet taken
    bool m_answered = false;
    bool m_ran = false;
    bool m_given_up = false;
};

}  // namespace core
