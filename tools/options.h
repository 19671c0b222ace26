// options.h - the one table of everything `lzh` accepts: its commands, every switch of the
// library with a long name beside the short one, the tool's own options, and the everyday
// examples. The argument parser, --help, the manual page, docs/cli.md and the bash
// completion are all made from it (help_text.h), so they cannot disagree.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lzhtool {

struct CommandSpec {
    char letter;
    std::string_view summary; // one line for --help
    std::string_view details; // a paragraph for the manual page and docs/cli.md
};

// What an option does besides (or instead of) becoming a library switch.
enum class ToolSetting : char { None, Folder, ToStandardOutput, Quiet, Verbose, Help, Version };

// Which part of the reference an option is listed in.
enum class OptionGroup : char { Adding, Extracting, SelfExtracting, Output };

// Fields: shortForm (as written on the command line and shown, "-r2", "-jlN", "-C DIR"; the
// library's short switches are passed through as they are), longName ("recursive"; given as
// --recursive, and --level=N or --level N when it takes a value), argument (the value's name,
// empty for a flag), librarySwitch (what the long form becomes: the switch, or its name with
// the value appended, "-jl"; empty for the tool's own options), values (for a value from a
// fixed set: "NAME=VALUE" pairs separated by spaces, the library value appended to
// librarySwitch; empty when any value goes to the library as given), setting, group, help.
struct OptionSpec {
    std::string_view shortForm;
    std::string_view longName;
    std::string_view argument;
    std::string_view librarySwitch;
    std::string_view values;
    ToolSetting setting;
    OptionGroup group;
    std::string_view help;
};

struct ExampleSpec {
    std::string_view commandLine; // after "lzh "
    std::string_view what;
};

std::span<const CommandSpec> commands();
std::span<const OptionSpec> options();
std::span<const ExampleSpec> examples();

// The names of a value set ("lh5 lh6 lh7 stored" for "lh5=5 lh6=6 ...").
std::vector<std::string> valueNames(const OptionSpec &option);

// Everything one run of `lzh` was asked to do. Fields: command (the letter as given, 0 when
// none), switches (library switches in the order given, long forms translated), archive
// (empty when none), folder (-C/--to, or the base/target folder given with its trailing
// '/'), names (in order), and the tool's own settings.
struct Invocation {
    char command = 0;
    std::vector<std::string> switches;
    std::string archive;
    std::optional<std::string> folder;
    std::vector<std::string> names;
    bool toStandardOutput = false;
    bool quiet = false;
    bool verbose = false;
    bool help = false;
    bool version = false;
};

// Reads the arguments after the program name. Arguments starting with '-' are options or
// library switches until "--"; after it, and for "-" alone, they are names. The first name
// is the command, the next the archive; for a, u, e and x a following name ending with '/'
// is the folder (when -C does not give one). Returns false with a one-line `error` for an
// unknown long option, a missing or unknown value, or -C where it means nothing.
bool parseArguments(const std::vector<std::string> &args, Invocation &out, std::string &error);

// Whether the command letter takes a base or target folder (a, u, e, x).
bool takesFolder(char command);

} // namespace lzhtool
