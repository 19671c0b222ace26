// help_text.h - the texts made from the option table (options.h): --help, the manual page
// lzh.1, docs/cli.md and the bash completion. lzh_docs prints the last three at build time.
#pragma once

#include <string>
#include <string_view>

namespace lzhtool {

// What --help prints.
std::string usageText();

// The manual page, in roff; `version` is the program's.
std::string manPage(std::string_view version);

// docs/cli.md, whole.
std::string markdownGuide();

// A bash completion script for commands, options and their values.
std::string bashCompletion();

} // namespace lzhtool
