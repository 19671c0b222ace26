// library.h - what stands behind the three exports: one command at a time per process,
// notifications to the owner window through the platform layer, the report in the caller's
// buffer, and no exception ever leaving.
#pragma once

#include "unlha32.h"
#include "version.h"

#include <cstdint>

namespace unlha {

// The library's version times 100 (version.h).
inline constexpr std::uint16_t kVersion = UNLHA_VERSION;

// Runs `commandLine`. A second call from another thread waits for the first; a call made on
// a thread that is already inside one (from a notification handler) returns UNLHA_BUSY at
// once, with a report saying so and no notification.
int runUnlha(UnlhaWindow window, const char *commandLine, char *output, std::uint32_t outputSize);

// Sets the window that receives the notifications of later calls (0: the window passed to
// each call).
void setOwnerWindow(UnlhaWindow window);

// Set the callbacks that receive the notifications and the report lines of later calls
// (null: none).
void setProgressCallback(UnlhaProgressCallback callback, void *context);
void setReportCallback(UnlhaReportCallback callback, void *context);

} // namespace unlha
