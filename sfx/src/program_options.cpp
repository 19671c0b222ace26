// program_options.cpp - the self-extracting program's options.
#include "sfx/program_options.h"

namespace sfx {

namespace {

constexpr std::string_view kToPrefix = "--to=";

bool setTarget(const std::string &folder, ProgramOptions &out, std::string &error)
{
    if (out.target) {
        error = "--to given more than once";
        return false;
    }
    if (folder.empty()) {
        error = "--to needs a folder";
        return false;
    }
    out.target = folder;
    return true;
}

} // namespace

bool parseProgramOptions(const std::vector<std::string> &arguments, ProgramOptions &out,
                         std::string &error)
{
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
            if (next + 1 == arguments.size()) {
                error = "--to needs a folder";
                return false;
            }
            if (!setTarget(arguments[++next], out, error)) {
                return false;
            }
        } else if (argument.starts_with(kToPrefix)) {
            if (!setTarget(argument.substr(kToPrefix.size()), out, error)) {
                return false;
            }
        } else if (argument.starts_with("-")) {
            error = "unknown option " + argument;
            return false;
        } else {
            error = "unexpected argument " + argument + " (this program takes only options)";
            return false;
        }
    }
    return true;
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
