// messages.h - registered window messages and synchronous delivery to windows.
// One table per process: the program and the archiver library share it because this is
// a shared library both link. Delivery is synchronous, on the sending thread.
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <string_view>

namespace platform {

using WindowHandle = std::uintptr_t; // 0 = no window
using MessageId = std::uint32_t;

// A window procedure: returns the message's result.
using WindowProcedure = std::intptr_t (*)(void *context, WindowHandle window, MessageId message,
                                          std::uintptr_t wParam, std::intptr_t lParam);

// Registered ids start at this value (below it lie the fixed system messages).
inline constexpr MessageId kFirstRegisteredMessage = 0xC000;

// The id registered under `name`; the same name, compared without regard to ASCII letter
// case, always gives the same id. Thread-safe. An empty name gives 0, and so does a new name
// once the registered range (up to 0xFFFF) is used up.
PLATFORM_API MessageId registerWindowMessage(std::string_view name);

// Installs `procedure` (with `context`) for `window`, replacing an earlier one. Window 0 or
// a null procedure is ignored.
PLATFORM_API void registerWindowProcedure(WindowHandle window, WindowProcedure procedure,
                                          void *context);
// Removes the procedure of `window`; unknown windows are ignored.
PLATFORM_API void unregisterWindowProcedure(WindowHandle window);

// Calls the procedure of `window` on this thread and returns its result; 0 when the window
// has no procedure. The procedure may itself send messages.
PLATFORM_API std::intptr_t sendMessage(WindowHandle window, MessageId message,
                                       std::uintptr_t wParam, std::intptr_t lParam);

} // namespace platform
