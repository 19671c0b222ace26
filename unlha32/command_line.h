// command_line.h - the library's command language: splitting a line into tokens and reading
// the command, its switches, the archive, the base folder and the names out of them.
// Pure text work: nothing here looks at the file system. Every failure is a message for the
// "bad command line" result; a line that fails to parse must touch no file.
#pragma once

#include "lzh/codec.h"
#include "lzh/header.h"
#include "lzh/member.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace unlha {

// One token of a command line. `quoted` says the token began with a double quote: such a
// token is always a name, even when its text starts with '-'.
struct Token {
    std::string text;
    bool quoted = false;

    bool isSwitch() const { return !quoted && !text.empty() && text.front() == '-'; }
    bool operator==(const Token &) const = default;
};

// Splits `line` at spaces and tabs. A double quote opens a quoted run that may hold spaces;
// inside it a doubled quote stands for one quote, and the next single quote closes it. A
// quoted run may follow unquoted text of the same token (`-gr"A B.EXE"`); text directly
// after a closing quote, and a quote left open, are malformed. Returns false with `error`
// set when the line is malformed; `tokens` is then unspecified.
bool tokenize(std::string_view line, std::vector<Token> &tokens, std::string &error);

enum class Command : char {
    Add = 'a',    // add or replace
    Update = 'u', // add what is newer or missing
    Delete = 'd',
    Extract = 'e',      // names only unless -x1
    ExtractPaths = 'x', // with folders unless -x0
    List = 'l',
    ListVerbose = 'v',
    Test = 't',
    MakeSfx = 's',
};

enum class Recursion : char {
    None,            // -r0: only what the names match
    Files,           // -r1: into folders, without folder entries
    FilesAndFolders, // -r2: into folders, with a folder entry for each
};

// Options of the self-extracting program; the `s` command interprets them.
struct SfxSwitches {
    int extractMode = 1;                    // -gxAB, digit A
    int runMode = 1;                        // -gxAB, digit B
    int askMode = 0;                        // -gwN
    std::optional<std::string> programName; // -grNAME

    bool operator==(const SfxSwitches &) const = default;
};

// Every switch with its default when the line does not give it.
struct Switches {
    // -a: hidden files when adding, modes on extraction. Unset means the command's default
    // (both on); a given -a0 leaves hidden files out, and says so.
    std::optional<bool> includeHidden;
    // -r: unset means the command's default (folders packed whole with their entries for
    // adding, no folder entries for `s`); a given -r0 leaves folders out, and says so.
    std::optional<Recursion> recursion;
    std::optional<bool> keepPaths;         // -x: unset means the command's default
    bool followLinks = false;              // -l1: store what links point to
    unsigned workerCount = 0;              // -jp: 0 means one per processor
    bool replaceExisting = false;          // -m1
    bool replaceNewer = false;             // -c1
    lzh::Method method = lzh::Method::Lh5; // -o
    int level = lzh::kDefaultLevel;        // -jl, 1..9
    int headerLevel = 2;                   // -h
    // -jc: unset means UTF-8 names (with UTF-16 twins) when writing and detection when reading
    std::optional<lzh::NameEncoding> nameEncoding;
    SfxSwitches sfx;

    bool operator==(const Switches &) const = default;
};

struct CommandLine {
    Command command = Command::List;
    std::string archive;
    // The base folder as given, ending with '/'; unset when the line names none (or gives
    // an empty quoted token in its place).
    std::optional<std::string> baseFolder;
    std::vector<std::string> names; // names or wildcards, in order
    Switches switches;

    // Whether stored names keep their folders: -x when given, else false for `e` only.
    bool keepPaths() const;
    bool operator==(const CommandLine &) const = default;
};

// Whether the command takes files from or puts files into a folder (a, u, e, x), so that the
// word after the archive may be a base folder.
bool takesBaseFolder(Command command);

// Reads a whole command line. The first token that is not a switch is the command, the next
// the archive. For the commands that take files from or put files into a folder (a, u, e, x)
// the token after the archive is the base folder when it ends with '/' or is an empty quoted
// token; for the others every later token is a name. Switches may stand anywhere; a later
// switch overrides an earlier one.
// Returns false with a one-line `error` naming the offending token.
bool parseCommandLine(std::string_view line, CommandLine &out, std::string &error);

} // namespace unlha
