#pragma once
// Work that waits on the system (a file's descriptor let go, a file made safe on disk) done on a
// thread of its own while the windows go on answering, user input held back meanwhile, as the
// work that asked for it would hold it. The work must not touch windows or anything the event
// handlers may use meanwhile.
#include "platform/seams/wait.h"

#include <atomic>
#include <functional>
#include <thread>

namespace reports {

inline void done_aside(const std::function<void()>& work)
{
    constexpr qint64 kForever = qint64(1) << 40;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    {
        const platform::UserInputHold hold;
        platform::waiter().waitUntil([&] { return done.load(); }, kForever);
    }
    worker.join();
}

}  // namespace reports
