#pragma once
// How a print waits for what a thread of its own does for it (rows read ahead from the spool, the
// end of the painting): on a condition, waking every few milliseconds to call the print's waiting
// function, in which the windows answer and Stop is heard.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace core {

constexpr std::chrono::milliseconds kWaitStep{10};

// Waits on `changed` under `lock` until ready(); meanwhile waiting (if any) runs every kWaitStep,
// with the lock let go.
template <class Ready>
void wait_answering(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, Ready&& ready,
                    const std::function<void()>& waiting)
{
    if (!waiting) {
        changed.wait(lock, ready);
        return;
    }
    while (!changed.wait_for(lock, kWaitStep, ready)) {
        lock.unlock();
        waiting();
        lock.lock();
    }
}

}  // namespace core
