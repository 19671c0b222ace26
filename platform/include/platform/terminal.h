// terminal.h - what a command-line program needs of its arguments and standard streams:
// the arguments as UTF-8, reading and writing the streams byte for byte or, on a console, as
// text, whether a stream is a terminal (progress is drawn only there) and how wide it is.
// Part of the platform layer's OS primitives (static: the self-extracting program asks too).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

enum class StandardStream : char { Input, Output, Error };

// The program's arguments after its name, in UTF-8. Where the system keeps the command line
// in UTF-16 (Windows) it is read from there, since `argv` holds only what the ANSI code page
// can; elsewhere `argv` is taken as given, bytes that are not UTF-8 included.
std::vector<std::string> programArguments(int argc, char **argv);

// Writes all of `bytes` to standard output or error, unbuffered. A console that takes text
// in UTF-16 (Windows) is given the UTF-8 as characters, a character split between two calls
// included; a pipe, a file or a POSIX terminal gets the bytes as they are.
std::error_code writeStandard(StandardStream stream, std::string_view bytes);

// Reads up to `size` bytes of standard input, byte for byte (no line-end translation);
// `got` is 0 at its end.
std::error_code readStandardInput(char *buffer, std::size_t size, std::size_t &got);

// Whether `stream` is connected to a terminal (on Windows: a console).
bool isTerminal(StandardStream stream);

// The width in columns of the terminal `stream` is connected to; 0 when it is none or the
// width is unknown.
int terminalColumns(StandardStream stream);

} // namespace platform
