// command_builder.h - how `lzh` turns its arguments into one command line of the library's
// language, and formats the library's version. Pure text, so the tests can check it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lzhtool {

// `text` in double quotes with every quote inside doubled: the library's quoting rule.
std::string quoted(const std::string &text);

// Joins `args` (the arguments after the program name) into one line: an argument starting
// with '-' is a switch and goes as it is (the value of -gr is quoted, so a program name may
// hold spaces); every other argument, and every argument after "--", is quoted.
std::string buildCommandLine(const std::vector<std::string> &args);

// The window's version text (core::versionText) with '.' as the separator: 291 ->
// "Ver. 2.91", 300 -> "Ver. 3", 5 -> "Ver. .05", 0 -> "Ver. ".
std::string versionText(std::uint16_t version);

} // namespace lzhtool
