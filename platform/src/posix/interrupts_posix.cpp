// interrupts_posix.cpp - the signals are blocked and taken by sigwait on a thread of our
// own; the work sees them through an atomic.
#include "platform/interrupts.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace platform {

namespace {

std::atomic<int> g_signal{0};

sigset_t interruptSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

void catchInterrupts(LastResort lastResort, int graceSeconds)
{
    const sigset_t set = interruptSignals();
    // Threads started later inherit the mask, so the signals reach only the sigwait below.
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set, lastResort, graceSeconds] {
        int signal = 0;
        if (::sigwait(&set, &signal) != 0) {
            return;
        }
        g_signal.store(signal);
        const timespec grace{graceSeconds, 0};
        ::sigtimedwait(&set, nullptr, &grace); // a second interrupt, or the time is up
        if (lastResort != nullptr) {
            lastResort(signal);
        }
        ::_exit(128 + signal);
    }).detach();
}

int interruptSignal()
{
    return g_signal.load(std::memory_order_relaxed);
}

} // namespace platform
