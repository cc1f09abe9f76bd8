#pragma once
// The one way work runs on a thread of its own while the calling thread goes on with its own
// waiting (its events, a progress window's ticks): work runs there and calls ended() on that
// thread once it is done; wait() runs here until ended() has been called; what work threw is
// raised again here, and so is what ended() threw (what work threw, when both did). work must not
// touch windows, nor a connection of the calling thread's.
//
// ended() tells the wait first and does what may throw after: should it throw before the wait was
// told, the wait goes on (nothing else can end it) and the throw arrives once something does.
//
// Should wait() throw, the thread is joined before what it threw goes on (what work threw then is
// dropped): a wait that can throw must leave the work able to end on its own, answering what the
// work may still wait for from this thread (an AskingWait that threw answers every question "not
// run"), and should tell it to stop where it can.
#include <exception>
#include <functional>
#include <thread>

namespace core {

template <class Wait> void on_thread(const std::function<void()>& work, const std::function<void()>& ended, Wait&& wait)
{
    std::exception_ptr failed;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failed = std::current_exception();
        }
        // Nothing may leave the thread's function: it would end the program.
        try {
            ended();
        } catch (...) {
            if (!failed)
                failed = std::current_exception();
        }
    });
    try {
        wait();
    } catch (...) {
        worker.join();
        throw;
    }
    worker.join();
    if (failed)
        std::rethrow_exception(failed);
}

}  // namespace core
