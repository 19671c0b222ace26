// terminal.h - what a command-line program asks about its standard streams: whether one is a
// terminal (progress is drawn only there) and how wide that terminal is.
#pragma once

#include "platform/export.h"

namespace platform {

enum class StandardStream { Input, Output, Error };

// Whether `stream` is connected to a terminal.
PLATFORM_API bool isTerminal(StandardStream stream);

// The width in columns of the terminal `stream` is connected to; 0 when it is none or the
// width is unknown.
PLATFORM_API int terminalColumns(StandardStream stream);

} // namespace platform
