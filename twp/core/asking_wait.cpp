/*
 * Hands questions from a work thread to the waiting thread through a single slot, m_question, so
 * one question can be out at a time. ask() fills the slot and blocks; the loop under wait() takes
 * it, runs it and reports back through m_answered and m_ran. m_mutex guards this shared state, and
 * m_changed wakes both sides.
 */
#include "twp/core/asking_wait.h"

#include "twp/core/waiting.h"

#include <utility>

namespace core {

AskingWait::AskingWait(std::function<void()> waiting, std::function<bool()> may_ask)
    : m_waiting(std::move(waiting)), m_may_ask(std::move(may_ask))
{
}

bool AskingWait::ask(const std::function<void()>& question)
{
    std::unique_lock lock(m_mutex);
    if (m_given_up)
        return false;
    // Storing the address is enough because ask() does not return before the question is answered.
    m_question = &question;
    m_answered = false;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_answered; });
    return m_ran;
}

void AskingWait::end()
{
    {
        const std::lock_guard lock(m_mutex);
        m_ended = true;
    }
    m_changed.notify_all();
}

void AskingWait::wait()
{
    try {
        answer_until_ended();
    } catch (...) {
        give_up();
        throw;
    }
}

void AskingWait::give_up()
{
    {
        const std::lock_guard lock(m_mutex);
        m_given_up = true;
        // A question put or being run is answered: not run.
        m_question = nullptr;
        m_ran = false;
        m_answered = true;
    }
    m_changed.notify_all();
}

void AskingWait::answer_until_ended()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        wait_answering(
            lock, m_changed, [this] { return m_ended || m_question; }, m_waiting);
        // The work waits for its answer, so it cannot have ended with a question out.
        if (!m_question)
            return;
        const std::function<void()>* question = std::exchange(m_question, nullptr);
        // The question runs unlocked, so one that lasts as long as the user takes does not hold
        // the mutex.
        lock.unlock();
        const bool run = !m_may_ask || m_may_ask();
        if (run)
            (*question)();
        lock.lock();
        m_ran = run;
        m_answered = true;
        m_changed.notify_all();
    }
}

}  // namespace core
