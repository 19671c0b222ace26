// program_options.cpp - the self-extracting program's options.
#include "sfx/program_options.h"

namespace sfx {

namespace {

// Turns command-line arguments into a ProgramOptions and builds the help text. parseProgramOptions
// walks the arguments once, left to right, and stops at the first bad one, returning a Failure
// that carries the message; an empty Failure means success. Both spellings of the folder option,
// "--to DIR" and "--to=DIR", end in setTarget, so they share its checks.
constexpr std::string_view kToPrefix = "--to=";

platform::Failure setTarget(const std::string &folder, ProgramOptions &out)
{
    // The spellings count together: "--to a --to=b" fails on b and leaves a as the target.
    if (out.target) {
        return platform::Failure("--to given more than once");
    }
    if (folder.empty()) {
        return platform::Failure("--to needs a folder");
    }
    out.target = folder;
    return {};
}

} // namespace

platform::Failure parseProgramOptions(const std::vector<std::string> &arguments,
                                      ProgramOptions &out)
{
    // Without this reset, a target left from an earlier call would make the first --to look like a
    // repeat.
    out = ProgramOptions{};
    for (std::size_t next = 0; next < arguments.size(); ++next) {
        const std::string &argument = arguments[next];
        if (argument == "--list") {
            out.list = true;
        } else if (argument == "--no-run") {
            out.noRun = true;
        } else if (argument == "--help" || argument == "-h") {
            out.help = true;
        } else if (argument == "--to") {
            // Must come before ++next below, which would otherwise index past the last argument.
            if (next + 1 == arguments.size()) {
                return platform::Failure("--to needs a folder");
            }
            // The following argument is taken as it stands, even with a leading dash, and ++next
            // keeps the loop from parsing it again.
            if (platform::Failure failure = setTarget(arguments[++next], out)) {
                return failure;
            }
        } else if (argument.starts_with(kToPrefix)) {
            if (platform::Failure failure = setTarget(argument.substr(kToPrefix.size()), out)) {
                return failure;
            }
        } else if (argument.starts_with("-")) {
            // Has to follow the known options, since they start with a dash too.
            return platform::Failure("unknown option " + argument);
        } else {
            return platform::Failure("unexpected argument " + argument +
                                     " (this program takes only options)");
        }
    }
    return {};
}

std::string usageText(const std::string &programName)
{
    return "Usage: " + programName +
           " [--list] [--to DIR] [--no-run] [--help]\n"
           "A self-extracting LZH archive: extracts the files it holds, then starts its\n"
           "auto-run entry when it has one.\n"
           "\n"
           "  --list      list the files inside, extract nothing\n"
           "  --to DIR    extract into DIR (created when missing) instead of the usual place\n"
           "  --no-run    do not start the auto-run entry, only say where it is\n"
           "  --help      show this text\n"
           "\n"
           "Exit status: 0 when everything was extracted, 1 when some files were not (or\n"
           "nothing was, because the answer was no), 2 when the archive could not be read.\n"
           "The auto-run entry's own exit status does not change it.\n";
}

} // namespace sfx
