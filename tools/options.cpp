// options.cpp - the table of commands, options and examples, and the argument parser.
#include "options.h"

#include "platform/ascii.h"

#include <algorithm>
#include <array>

namespace lzhtool {

namespace {

// Holds the command, option and example tables and turns an argument list into an Invocation. run
// walks the arguments once: options go through readOption or readLong, plain words gather in
// m_words, and place sorts those into command, archive, folder and names at the end. In apply,
// options with a tool setting change Invocation fields; the rest become text in its switches list,
// meant for the library. These steps share m_next, so a value taken by an option is not read again
// as a word. The first failure ends parsing with a message in the caller's error string.
constexpr std::array kCommands = {
    CommandSpec{'a', "add or replace files",
                "Adds the files named (a folder with everything inside it, hidden files "
                "included) to ARCHIVE, creating it when missing; a member with the same stored "
                "path is replaced in its place."},
    CommandSpec{'u', "add what is newer or missing",
                "Like a, but a file replaces a member only when it is newer; when nothing is "
                "newer the archive is not rewritten."},
    CommandSpec{'d', "delete members",
                "Deletes the members NAMES select; the others are copied byte for byte."},
    CommandSpec{'e', "extract, names only",
                "Extracts the members selected (all without NAMES) into the target folder, "
                "every file directly in it (unless -x1)."},
    CommandSpec{'x', "extract with folders",
                "Extracts the members selected (all without NAMES) into the target folder, "
                "with their folders."},
    CommandSpec{'l', "list", "Lists size, packed size, ratio, time and name of each member."},
    CommandSpec{'v', "list with method, CRC, attributes",
                "Lists method, sizes, ratio, CRC-16, time, attributes, header level and OS of "
                "each member."},
    CommandSpec{'t', "test every member's CRC",
                "Decodes every member selected and compares its CRC; the summary says how "
                "many were damaged."},
    CommandSpec{'s', "make a self-extracting program",
                "Writes a self-extracting program beside ARCHIVE (see the s options)."},
};

using enum ToolSetting;
using enum OptionGroup;

// A row's setting decides its path through the parser. Rows with None need a librarySwitch, since
// apply sends that text on; the others set a field of Invocation and leave it empty. A non-empty
// argument makes the option take a value, and a non-empty values column limits it to that set.
// Long names must stay unique, because findLong returns the first match.
constexpr std::array kOptions = {
    OptionSpec{"-r2", "recursive", "", "-r2", "", None, Adding,
               "pack folders whole, with an entry for every folder (the default)"},
    OptionSpec{"-r1", "no-folder-entries", "", "-r1", "", None, Adding,
               "pack what is inside folders, without folder entries"},
    OptionSpec{"-r0", "no-recursion", "", "-r0", "", None, Adding,
               "leave folders out (each one is reported)"},
    OptionSpec{"-a1", "hidden", "", "-a1", "", None, Adding,
               "take hidden files; restore modes when extracting (the default)"},
    OptionSpec{"-a0", "no-hidden", "", "-a0", "", None, Adding,
               "leave hidden files out (each one is reported); do not restore modes when "
               "extracting"},
    OptionSpec{"-x1", "keep-paths", "", "-x1", "", None, Adding,
               "store and extract names with their folders (the default, but for e)"},
    OptionSpec{"-x0", "flat", "", "-x0", "", None, Adding,
               "store and extract names without folders (the default for e)"},
    OptionSpec{"-l1", "dereference", "", "-l1", "", None, Adding,
               "store what symbolic links point to"},
    OptionSpec{"-l0", "no-dereference", "", "-l0", "", None, Adding,
               "store symbolic links as links (the default)"},
    OptionSpec{"-oN", "method", "METHOD", "-o", "lh5=5 lh6=6 lh7=7 stored=0", None, Adding,
               "method of new members: lh5 (the default), lh6, lh7 or stored"},
    OptionSpec{"-jlN", "level", "N", "-jl", "", None, Adding,
               "compression level, 1 (fastest) to 9 (smallest); 5 by default"},
    OptionSpec{"-hN", "header-level", "N", "-h", "", None, Adding,
               "header level of new members, 0, 1 or 2 (the default)"},
    OptionSpec{"-jcN", "names", "CODEPAGE", "-jc", "utf8=65001 cp932=932", None, Adding,
               "names in UTF-8 (the default when writing) or CP932; when reading, decode them "
               "so"},
    OptionSpec{"-jpN", "threads", "N", "-jp", "", None, Adding,
               "worker threads, 0 = one per processor (the default)"},
    OptionSpec{"-C DIR", "to", "DIR", "", "", Folder, Extracting,
               "extract into DIR (created when missing); for a and u, take names from DIR"},
    OptionSpec{"-O", "to-stdout", "", "", "", ToStandardOutput, Extracting,
               "extract the files' contents to standard output, in archive order"},
    OptionSpec{"-m1", "overwrite", "", "-m1", "", None, Extracting,
               "replace existing files (but not newer ones, unless -c1)"},
    OptionSpec{"-m0", "keep-existing", "", "-m0", "", None, Extracting,
               "keep existing files and report them (the default)"},
    OptionSpec{"-c1", "overwrite-newer", "", "-c1", "", None, Extracting,
               "with -m1, replace files on disk even when they are newer than the member"},
    OptionSpec{"-c0", "keep-newer", "", "-c0", "", None, Extracting,
               "with -m1, keep files on disk that are newer than the member (the default)"},
    OptionSpec{"-gxAB", "sfx-mode", "AB", "-gx", "", None, SelfExtracting,
               "A=1: extract into a new folder named after the program, 0: into the current "
               "one; B=1: start the auto-run entry, 0: only say where it is (11 by default)"},
    OptionSpec{"-gwN", "sfx-ask", "N", "-gw", "", None, SelfExtracting,
               "0: ask before extracting (the default), any other digit: ask nothing"},
    OptionSpec{"-grNAME", "sfx-name", "NAME", "-gr", "", None, SelfExtracting,
               "the program's file name (ARCHIVE's name with .EXE by default)"},
    OptionSpec{"-n1", "no-window", "", "-n1", "", None, Output,
               "accepted for compatibility (the library never shows a window)"},
    OptionSpec{"-q", "quiet", "", "", "", Quiet, Output,
               "report problems only (listings are still printed)"},
    OptionSpec{"-v", "verbose", "", "", "", Verbose, Output,
               "also print the library command line that is run"},
    OptionSpec{"-h", "help", "", "", "", Help, Output, "print this help and exit"},
    OptionSpec{"-V", "version", "", "", "", Version, Output,
               "print the program's and the library's versions and exit"},
};

constexpr std::array kExamples = {
    ExampleSpec{"a backup.lzh project/", "pack the folder project (everything inside it)"},
    ExampleSpec{"a notes.lzh *.txt", "pack some files"},
    ExampleSpec{"l backup.lzh", "list the members"},
    ExampleSpec{"t backup.lzh", "check every member's CRC"},
    ExampleSpec{"x backup.lzh out", "extract everything into the folder out"},
    ExampleSpec{"x backup.lzh -C out docs", "extract the folder docs into out"},
    ExampleSpec{"x -O backup.lzh README.txt | less", "read one member without extracting it"},
    ExampleSpec{"u backup.lzh project/", "add what changed since the last time"},
    ExampleSpec{"d backup.lzh 'docs/*.tmp'", "delete members"},
    ExampleSpec{"a --level=9 --method=lh7 - src/ > src.lzh",
                "pack as small as possible, the archive to standard output"},
};

// Accepts either case: 'X' is lowered to 'x' before the search, so the letters in kCommands must
// be lower case.
bool isCommandLetter(char letter)
{
    const char lower = platform::toLowerAscii(letter);
    return std::any_of(kCommands.begin(), kCommands.end(),
                       [lower](const CommandSpec &c) { return c.letter == lower; });
}

// Matches the whole name, so an abbreviation such as "lev" for "level" is not found. The pointer
// leads into kOptions and stays valid for the whole run; null means no such option.
const OptionSpec *findLong(std::string_view name)
{
    for (const OptionSpec &option : kOptions) {
        if (option.longName == name) {
            return &option;
        }
    }
    return nullptr;
}

// The tool's own short options: exactly these tokens, nothing attached.
const OptionSpec *findShortSetting(std::string_view token)
{
    for (const OptionSpec &option : kOptions) {
        // Rows with None are skipped, so library switches fall through to the caller. The form is
        // compared up to its first space, which makes "-C DIR" match the token "-C". "-h"
        // therefore means help, while "-h2" matches nothing here and is passed on as a library
        // switch.
        if (option.setting != None &&
            token == option.shortForm.substr(0, option.shortForm.find(' '))) {
            return &option;
        }
    }
    return nullptr;
}

// The "NAME=VALUE" pairs of a fixed value set.
std::vector<std::pair<std::string_view, std::string_view>> valuePairs(const OptionSpec &option)
{
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    std::string_view rest = option.values;
    while (!rest.empty()) {
        // The last pair has no space after it, so npos is brought down to the remaining length.
        // For "lh5=5 lh6=6" the first pass has end 5 and cuts off 6 characters; the second has end
        // 5 again and cuts off the last 5, which ends the loop.
        const std::size_t end = std::min(rest.find(' '), rest.size());
        const std::string_view pair = rest.substr(0, end);
        const std::size_t equals = pair.find('=');
        pairs.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return pairs;
}

// The library value for `value` (a name or a value of the option's set); empty when it is
// neither.
std::string libraryValue(const OptionSpec &option, std::string_view value)
{
    // Either side of a pair is accepted: for the method option both "lh7" and "7" give "7". The
    // comparison is exact, so "LH7" is refused. Since an empty result means no match, no pair may
    // have an empty library value.
    for (const auto &[name, libraryText] : valuePairs(option)) {
        if (name == value || libraryText == value) {
            return std::string(libraryText);
        }
    }
    return {};
}

std::string joinedNames(const OptionSpec &option)
{
    const std::vector<std::string> names = valueNames(option);
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The first name gets no separator, the last one " or ", the others a comma: two names
        // give "utf8 or cp932", four give "lh5, lh6, lh7 or stored".
        text += i == 0 ? "" : i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text;
}

// Fields: m_args, m_next (the argument to read next), m_out, m_error, m_words (names in
// order: command, archive, the rest).
class Parser {
public:
    // The parser keeps references, not copies, so the arguments, the result and the error string
    // must outlive it.
    Parser(const std::vector<std::string> &args, Invocation &out, std::string &error)
        : m_args(args), m_out(out), m_error(error)
    {}

    bool run();

private:
    bool readOption(const std::string &arg);
    bool readLong(std::string_view body);
    bool apply(const OptionSpec &option, const std::optional<std::string> &value);
    bool place();
    bool fail(std::string message)
    {
        m_error = std::move(message);
        return false;
    }

    const std::vector<std::string> &m_args;
    std::size_t m_next = 0;
    Invocation &m_out;
    std::string &m_error;
    std::vector<std::string> m_words;
};

bool Parser::run()
{
    // Old contents are dropped first, so a caller may reuse the same Invocation. After a failure
    // it can hold the options read up to then.
    m_out = Invocation{};
    bool namesOnly = false;
    while (m_next < m_args.size()) {
        const std::string &arg = m_args[m_next++];
        if (!namesOnly && arg == "--") {
            namesOnly = true;
        } else if (!namesOnly && arg.size() > 1 && arg.front() == '-') {
            if (!readOption(arg)) {
                return false;
            }
        } else {
            // The size test above sends a lone "-" and an empty argument here, and keeps front()
            // from being called on an empty string.
            m_words.push_back(arg);
        }
    }
    // Words are placed only after all options are known, so -C may follow the words it affects.
    return place();
}

bool Parser::readOption(const std::string &arg)
{
    if (arg.starts_with("--")) {
        return readLong(std::string_view(arg).substr(2));
    }
    if (const OptionSpec *option = findShortSetting(arg)) {
        std::optional<std::string> value;
        if (!option->argument.empty()) {
            if (m_next == m_args.size()) {
                return fail(arg + " needs a " + std::string(option->argument));
            }
            // The next argument is taken whatever it looks like, even with a leading '-', and run
            // then continues after it.
            value = m_args[m_next++];
        }
        return apply(*option, value);
    }
    m_out.switches.push_back(arg); // a library switch: the library checks it
    return true;
}

bool Parser::readLong(std::string_view body)
{
    // The first '=' separates name and value: "level=9" gives "level" and "9", and later '=' signs
    // belong to the value. Without one, substr with npos takes the whole body as the name.
    const std::size_t equals = body.find('=');
    const std::string name(body.substr(0, equals));
    const OptionSpec *option = findLong(name);
    if (option == nullptr) {
        return fail("unknown option --" + name);
    }
    std::optional<std::string> value;
    // An optional keeps "--to=" (a value, though empty) apart from "--to" (no value yet, so the
    // next argument is used).
    if (equals != std::string_view::npos) {
        value = std::string(body.substr(equals + 1));
    }
    if (option->argument.empty() && value) {
        return fail("--" + name + " takes no value");
    }
    if (!option->argument.empty() && !value) {
        if (m_next == m_args.size()) {
            return fail("--" + name + " needs a " + std::string(option->argument));
        }
        value = m_args[m_next++];
    }
    return apply(*option, value);
}

bool Parser::apply(const OptionSpec &option, const std::optional<std::string> &value)
{
    switch (option.setting) {
    case Folder:
        // The dereference is valid because the folder option has an argument, and both callers
        // make sure of a value for such options before calling apply. The value can still be
        // empty, as from "--to=".
        if (value->empty()) {
            return fail("--to needs a folder");
        }
        m_out.folder = *value;
        return true;
    case ToStandardOutput:
        m_out.toStandardOutput = true;
        return true;
    case Quiet:
        m_out.quiet = true;
        return true;
    case Verbose:
        m_out.verbose = true;
        return true;
    case Help:
        m_out.help = true;
        return true;
    case Version:
        m_out.version = true;
        return true;
    case None:
        break;
    }
    // Only library options get here, as the tool's own settings return inside the switch. The
    // value is appended straight to the switch text: "--method=lh7" becomes "-o7", "--level=9"
    // becomes "-jl9", and the flag "--recursive" becomes "-r2" alone.
    std::string libraryText(option.librarySwitch);
    if (value && !option.values.empty()) {
        const std::string translated = libraryValue(option, *value);
        if (translated.empty()) {
            return fail("--" + std::string(option.longName) + " takes " + joinedNames(option) +
                        ", not " + *value);
        }
        libraryText += translated;
    } else if (value) {
        libraryText += *value;
    }
    m_out.switches.push_back(libraryText);
    return true;
}

// Sorts the words by position. With "x backup.lzh out/ docs" the command is 'x', the archive
// "backup.lzh", the folder "out/" and the names hold "docs".
bool Parser::place()
{
    std::size_t next = 0;
    // Having no words at all is not an error here: command stays 0, as with --help alone.
    if (next < m_words.size()) {
        const std::string &command = m_words[next++];
        if (command.size() != 1 || !isCommandLetter(command[0])) {
            return fail("unknown command '" + command + "' (commands: a u d e x l v t s)");
        }
        // Stored in lower case, which the comparisons below and takesFolder rely on.
        m_out.command = platform::toLowerAscii(command[0]);
    }
    if (next < m_words.size()) {
        m_out.archive = m_words[next++];
    }
    if (m_out.folder && m_out.command != 0 && !takesFolder(m_out.command)) {
        return fail("-C/--to goes with a, u, e and x only");
    }
    if (m_out.toStandardOutput && m_out.command != 'e' && m_out.command != 'x') {
        return fail("-O/--to-stdout goes with e and x only");
    }
    // Only the word right after the archive can become the folder, and only when -C gave none; a
    // later word ending in '/' stays a name. The empty test must come before back(), which needs
    // at least one character.
    if (!m_out.folder && takesFolder(m_out.command) && next < m_words.size() &&
        !m_words[next].empty() && m_words[next].back() == '/') {
        m_out.folder = m_words[next++];
    }
    m_out.names.assign(m_words.begin() + static_cast<std::ptrdiff_t>(next), m_words.end());
    return true;
}

} // namespace

// The span looks into a table with static storage, so callers may keep it; the same holds for
// options and examples.
std::span<const CommandSpec> commands()
{
    return kCommands;
}

std::span<const OptionSpec> options()
{
    return kOptions;
}

std::span<const ExampleSpec> examples()
{
    return kExamples;
}

std::vector<std::string> valueNames(const OptionSpec &option)
{
    std::vector<std::string> names;
    for (const auto &pair : valuePairs(option)) {
        names.emplace_back(pair.first);
    }
    return names;
}

// Expects the lower-case letter; 0, for no command, gives false.
bool takesFolder(char command)
{
    return command == 'a' || command == 'u' || command == 'e' || command == 'x';
}

bool parseArguments(const std::vector<std::string> &args, Invocation &out, std::string &error)
{
    Parser parser(args, out, error);
    return parser.run();
}

} // namespace lzhtool
