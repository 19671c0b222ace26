// terminal.h - what a command-line program asks about its standard streams: whether one is a
// terminal (progress is drawn only there) and how wide that terminal is. Part of the
// platform layer's OS primitives (static: the self-extracting program asks too).
#pragma once

namespace platform {

enum class StandardStream : char { Input, Output, Error };

// Whether `stream` is connected to a terminal.
bool isTerminal(StandardStream stream);

// The width in columns of the terminal `stream` is connected to; 0 when it is none or the
// width is unknown.
int terminalColumns(StandardStream stream);

} // namespace platform
