// interrupts_win32.cpp - the console's control events (Ctrl+C, Ctrl+Break, closing the
// console, logging off, shutting down) stand for SIGINT, SIGHUP and SIGTERM. The system
// calls the handler on a thread of its own, which is where the grace period passes.
#include "platform/interrupts.h"

#include <windows.h>

#include <atomic>
#include <csignal>

namespace platform {

namespace {

// The POSIX number of the hangup signal, which the C library here does not define.
constexpr int kHangUp = 1;

std::atomic<int> g_signal{0};
std::atomic<LastResort> g_lastResort{nullptr};
std::atomic<int> g_graceSeconds{0};

int signalOf(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        return SIGINT;
    case CTRL_CLOSE_EVENT:
        return kHangUp;
    default:
        return SIGTERM;
    }
}

BOOL WINAPI onConsoleEvent(DWORD event)
{
    const int signal = signalOf(event);
    if (g_signal.exchange(signal) == 0) {
        // The first event: the work stops and the process ends meanwhile, or not.
        ::Sleep(static_cast<DWORD>(g_graceSeconds.load()) * 1000);
    }
    if (const LastResort lastResort = g_lastResort.load()) {
        lastResort(signal);
    }
    ::ExitProcess(static_cast<UINT>(128 + signal));
    return TRUE;
}

} // namespace

void catchInterrupts(LastResort lastResort, int graceSeconds)
{
    g_lastResort.store(lastResort);
    g_graceSeconds.store(graceSeconds);
    ::SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
}

int interruptSignal()
{
    return g_signal.load(std::memory_order_relaxed);
}

} // namespace platform
