// command_builder.h - how `lzh` turns what it was asked into one command line of the
// library's language, and formats the library's version. Pure text, so the tests can check it.
#pragma once

#include "options.h"

#include <cstdint>
#include <string>

namespace lzhtool {

// `text` in double quotes with every quote inside doubled: the library's quoting rule.
std::string quoted(const std::string &text);

// The command letter, the switches as they are (the value of -gr quoted, so that a program
// name may hold spaces), then the archive, the folder (with a trailing '/' added when it has
// none) and the names, each quoted.
std::string buildCommandLine(const Invocation &invocation);

// The window's version text (core::versionText) with '.' as the separator: 291 ->
// "Ver. 2.91", 300 -> "Ver. 3", 5 -> "Ver. .05", 0 -> "Ver. ".
std::string versionText(std::uint16_t version);

} // namespace lzhtool
