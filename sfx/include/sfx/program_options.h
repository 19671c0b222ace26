// program_options.h - the self-extracting program's own command line: --list, --to DIR,
// --no-run, --help. Pure text work; the program does what the options say.
#pragma once

#include "platform/failure.h"

#include <optional>
#include <string>
#include <vector>

namespace sfx {

struct ProgramOptions {
    bool list = false;                 // --list: show the members, extract nothing
    bool noRun = false;                // --no-run: extract, but do not start the auto-run
    bool help = false;                 // --help
    std::optional<std::string> target; // --to DIR (or --to=DIR): extract there

    bool operator==(const ProgramOptions &) const = default;
};

// Reads argv[1...]. Fails, in one line, for an unknown option, a missing or empty folder
// after --to, --to given twice, or any argument that is not an option.
platform::Failure parseProgramOptions(const std::vector<std::string> &arguments,
                                      ProgramOptions &out);

// The text --help prints; `programName` is how the program was called.
std::string usageText(const std::string &programName);

} // namespace sfx
