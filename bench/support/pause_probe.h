#pragma once
// Where the window's long pauses come from: a watchdog thread watches a 10 ms timer of the window's
// thread, and once that timer has not run for `afterMs`, it takes the window's thread's stack (a
// signal to that thread, whose handler writes the raw frames to stderr as "pause probe: ..." lines;
// `addr2line -f -C -e <bench> <offset>` names them). One stack per pause, again every `afterMs`
// while the pause lasts. For finding the cause of a pause, not for figures: set
// $TWP_BENCH_PAUSE_PROBE to the milliseconds after which a stack is taken.
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace bench {

class PauseProbe {
public:
    PauseProbe()
    {
        const char* env = std::getenv("TWP_BENCH_PAUSE_PROBE");
        m_afterMs = env ? std::atoi(env) : 0;
        if (m_afterMs <= 0)
            return;
        void* warm[4];
        backtrace(warm, 4);  // loads what backtrace needs outside the signal handler
        struct sigaction sa = {};
        sa.sa_handler = &PauseProbe::onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGPROF, &sa, nullptr);
        m_main = pthread_self();
        m_began = now();
        m_beat.store(m_began);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { m_beat.store(now()); });
        m_ticker.start(10);
        m_watch = std::thread([this] { watch(); });
    }
    ~PauseProbe()
    {
        if (m_afterMs <= 0)
            return;
        m_done.store(true);
        m_watch.join();
    }
    PauseProbe(const PauseProbe&) = delete;
    PauseProbe& operator=(const PauseProbe&) = delete;

private:
    static long long now()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    static void onSignal(int)
    {
        void* frames[48];
        const int n = backtrace(frames, 48);
        const char head[] = "pause probe: stack\n";
        (void)!write(2, head, sizeof head - 1);
        backtrace_symbols_fd(frames, n, 2);
    }
    void watch()
    {
        long long taken = 0;
        while (!m_done.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const long long beat = m_beat.load();
            const long long t = now();
            if (t - beat >= m_afterMs && t - taken >= m_afterMs) {
                std::fprintf(stderr, "pause probe: %lld ms without a tick, %lld ms after the probe began (at %lld)\n",
                             t - beat, t - m_began, t);
                pthread_kill(m_main, SIGPROF);
                taken = t;
            }
        }
    }

    int m_afterMs = 0;
    long long m_began = 0;
    pthread_t m_main{};
    std::atomic<long long> m_beat{0};
    std::atomic<bool> m_done{false};
    QTimer m_ticker;
    std::thread m_watch;
};

}  // namespace bench
