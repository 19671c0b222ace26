// interrupts.h - Ctrl+C and its kin for a command-line program. SIGINT, SIGTERM and SIGHUP
// (on Windows, the console's control events) become a request that the work in progress
// stop, which the archiver library checks as it goes: it stops its workers, removes its
// temporary files and leaves the old archive as it was. A program that does not catch them
// (the window) ends as the system decides. This is the shared platform library, one per
// process, so the program that catches them and the library that obeys see the same state.
#pragma once

#include "platform/export.h"

namespace platform {

// What happens when the work has not stopped soon after an interrupt: called on a thread of
// the platform layer with the signal's number, just before the process exits.
using LastResort = void (*)(int signal);

// Catches the interrupts from now on. The first sets interruptSignal(); when the process is
// still running `graceSeconds` later, or a second interrupt comes, `lastResort` is called and
// the process exits with status 128 + the signal's number. Call it first thing in main,
// before any thread starts: the signals are blocked in every thread and taken by one of the
// layer's own, so no handler ever runs in the middle of the work.
PLATFORM_API void catchInterrupts(LastResort lastResort, int graceSeconds);

// The signal that asked the work to stop, or 0.
PLATFORM_API int interruptSignal();

} // namespace platform
