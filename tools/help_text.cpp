// help_text.cpp - --help, lzh.1, docs/cli.md and the bash completion, all from one table.
#include "help_text.h"

#include "options.h"

#include <array>

namespace lzhtool {

namespace {

// The title is a view, so it has to refer to text that outlives the table, as the literals in
// kGroups do.
struct GroupSpec {
    OptionGroup group;
    std::string_view title;
};

// usageText(), manPage() and markdownGuide() walk these entries in order and print under each
// title the options whose group matches. An option whose group has no entry here would be left out
// of all three, while bashCompletion() would still offer it, since it ignores groups.
constexpr std::array kGroups = {
    GroupSpec{OptionGroup::Adding, "What is stored, and how"},
    GroupSpec{OptionGroup::Extracting, "Extracting"},
    GroupSpec{OptionGroup::SelfExtracting, "Self-extracting programs (s)"},
    GroupSpec{OptionGroup::Output, "Output and help"},
};

// Each form must have a space after the program name, because manPage() splits it there to set the
// name in bold.
constexpr std::string_view kSynopsis[] = {
    "lzh COMMAND [OPTIONS] ARCHIVE [FOLDER/] [NAMES...]",
    "lzh e|x [OPTIONS] ARCHIVE [TARGET] [NAMES...]",
    "lzh --help | --version",
};

// Paragraphs shared by the manual page and docs/cli.md; `code` spans are marked with
// backquotes and turned into each format's own markup.
constexpr std::string_view kDescription =
    "`lzh` reads and writes LZH archives through the archiver library. Options may stand "
    "anywhere; arguments after `--` are names even when they start with `-`. Every short "
    "switch of the library's command language (see commands.md in the documentation) is "
    "accepted as it is (`-r2`, `-jl9`, `-o7`), and each has a long form. Commands that write "
    "an archive take turns with other writers of it (the second one waits, saying so, for up "
    "to a minute), and an ARCHIVE that is a symbolic link is updated where it points.";

// The rule for an argument without `/` is carried out by Run::chooseTarget() in lzh.cpp, so the
// two have to change together. Backquotes must come in pairs, since marked() simply alternates
// between opening and closing.
constexpr std::string_view kFolders =
    "For `a` and `u`, FOLDER/ (the argument after ARCHIVE, ending with `/`) or `-C DIR` is the "
    "folder names are taken from; without names, everything in it is packed. For `e` and `x` "
    "it is the target folder, created when missing: `-C DIR`, `--to=DIR`, an argument after "
    "ARCHIVE ending with `/`, or one without `/` that is an existing folder or selects no "
    "member. A folder named is packed whole, hidden files and empty folders included, unless "
    "`-r0`, `-r1` or `-a0` says otherwise; what those leave out is reported.";

// Run::prepareArchive() in lzh.cpp decides which commands accept `-`, and Console which stream a
// line goes to; this text has to follow them.
constexpr std::string_view kStreams =
    "ARCHIVE `-` is standard input for `l`, `v`, `t`, `e` and `x`, standard output for `a`, "
    "and both for `u` and `d`. Report lines go to standard output as the work goes (to "
    "standard error when standard output carries an archive or `-O` data); problems go to "
    "standard error, each prefixed `lzh:`. On a terminal, standard error shows a progress "
    "line with the percentage done, the rate and the time left.";

// Goes into the manual page and docs/cli.md only; --help leaves it out.
constexpr std::string_view kWindows =
    "On Windows the program is `lzh.exe`, beside `UNLHA32.DLL`, with the same commands, "
    "options and exit status. It reads its arguments in UTF-16 and gives them to the library "
    "in the system's ANSI code page; an argument with a character that code page lacks is "
    "refused, naming it, and nothing is done (status 2). On a console the output is shown "
    "through the console's wide characters; to a pipe or a file it is UTF-8, each line ending "
    "in a line feed.";

// Kept free of backquotes, because usageText() prints it without passing it through marked(). The
// last three numbers are 128 plus the signal, as Run::execute() returns them: 128 + 1 for SIGHUP,
// 128 + 2 for SIGINT, 128 + 15 for SIGTERM.
constexpr std::string_view kExitStatus =
    "0: done. 1: something was skipped or left out, each reported. 2: failed (a damaged "
    "archive, a failed write, a report that could not be written). 7: bad command line. 8: out "
    "of memory. 9: busy. 129, 130, 143: stopped by SIGHUP, SIGINT or SIGTERM (Ctrl+C); "
    "temporary files are removed and an archive being written is left as it was.";

// Where the help of an option starts in --help, counted from 0. With kHelpWidth at 79 this leaves
// 53 characters a line for it.
constexpr std::size_t kHelpColumn = 26;
// The longest line wrapped() builds, except that a single word too long for a line is put out
// whole, not cut.
constexpr std::size_t kHelpWidth = 79;

// The short forms that completion offers: "-jlN" -> "-jl", "-C DIR" -> "-C".
std::string shortWord(const OptionSpec &option)
{
    // Without a space find() gives npos, and substr() then takes the whole form.
    std::string word(option.shortForm.substr(0, option.shortForm.find(' ')));
    // Capitals are cut only from an option that takes an argument; elsewhere they are part of the
    // switch itself.
    if (!option.argument.empty()) {
        // The size limit keeps the dash and one letter, so "-C" is not cut down to "-". "-jlN"
        // loses its N and stops at the small l.
        while (word.size() > 2 && word.back() >= 'A' && word.back() <= 'Z') {
            word.pop_back();
        }
    }
    return word;
}

std::string longForm(const OptionSpec &option)
{
    // The same spelling serves --help, the manual page and docs/cli.md: "--to=DIR" with an
    // argument, the bare name without one.
    std::string text = "--" + std::string(option.longName);
    if (!option.argument.empty()) {
        text += "=" + std::string(option.argument);
    }
    return text;
}

// `text` broken into lines of at most `width` characters, every line after the first
// starting with `indent` spaces.
std::string wrapped(std::string_view text, std::size_t firstColumn, std::size_t indent)
{
    std::string out;
    // When firstColumn is greater than indent, the caller has already put text on this line, and
    // the first word gets a space or a line break before it. When they are equal, the first word
    // follows directly.
    std::size_t column = firstColumn;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find(' '), text.size());
        const std::string_view word = text.substr(0, end);
        // The 1 is the space before the word. At column 70 a word of 8 just fits (79), while one
        // of 9 moves to the next line. At the indent no break is made, as a new line would give
        // the word no more room.
        if (column > indent && column + 1 + word.size() > kHelpWidth) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (column > indent) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        // The last word ends at text.size(), so end + 1 would be past the end, which
        // remove_prefix() does not allow; min() empties the text instead and ends the loop.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return out;
}

// Backquoted spans of `text` given `open` and `close` markup.
std::string marked(std::string_view text, std::string_view open, std::string_view close)
{
    std::string out;
    bool inside = false;
    for (const char c : text) {
        if (c == '`') {
            out += inside ? close : open;
            inside = !inside;
        } else {
            out += c;
        }
    }
    return out;
}

// roff text: backslashes and minus signs escaped, a leading dot or quote made harmless.
std::string roff(std::string_view text)
{
    std::string out;
    // One pass over the input, so the backslashes added for minus signs are not escaped again.
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    // A dot or an apostrophe at the start of a line makes roff read it as a request; `\&` prints
    // nothing but takes that first place. Only the front of the text is checked, so callers pass
    // text without line breaks.
    if (!out.empty() && (out.front() == '.' || out.front() == '\'')) {
        out.insert(0, "\\&");
    }
    return out;
}

// A paragraph with its backquoted spans in bold.
std::string roffParagraph(std::string_view text)
{
    std::string out = ".PP\n";
    // The spans are first marked with two control characters that roff() lets through, and become
    // font changes only afterwards. Had `\fB` been put in first, roff() would have turned its
    // backslash into `\e` and the page would show the code as text.
    for (const char c : roff(marked(text, "\x01", "\x02"))) {
        out += c == '\x01'   ? std::string("\\fB")
               : c == '\x02' ? std::string("\\fR")
                             : std::string(1, c);
    }
    // The line break lets the next request start at the beginning of a line, where roff looks for
    // it.
    return out + "\n";
}

// Text for a markdown table cell: '|' would end the cell.
std::string cell(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        out += c == '|' ? std::string("\\|") : std::string(1, c);
    }
    return out;
}

} // namespace

// Walks the options once per group, so they appear in the order of kGroups and, within a group, in
// the order of the option table.
std::string usageText()
{
    std::string text;
    for (std::size_t i = 0; i < std::size(kSynopsis); ++i) {
        // The seven spaces are as wide as "usage: ", which lines the forms up.
        text += (i == 0 ? "usage: " : "       ") + std::string(kSynopsis[i]) + "\n";
    }
    text += "\ncommands:\n";
    for (const CommandSpec &command : commands()) {
        text += "  " + std::string(1, command.letter) + "  " + std::string(command.summary) + "\n";
    }
    for (const GroupSpec &group : kGroups) {
        text += "\n" + std::string(group.title) + ":\n";
        for (const OptionSpec &option : options()) {
            if (option.group != group.group) {
                continue;
            }
            std::string left = "  " + std::string(option.shortForm) + ", " + longForm(option);
            // Up to 24 characters are padded to column 26, so at least two spaces separate the
            // forms from the help; 18 characters get 8. From 25 on, the help starts on a line of
            // its own at the same column. Either way wrapped() may count from kHelpColumn.
            left += left.size() + 1 < kHelpColumn ? std::string(kHelpColumn - left.size(), ' ')
                                                  : "\n" + std::string(kHelpColumn, ' ');
            text += left + wrapped(option.help, kHelpColumn, kHelpColumn) + "\n";
        }
    }
    // A terminal has no markup for code, so the spans get apostrophes. They are put in before
    // wrapping, so that they count towards the width.
    text += "\n" + wrapped(marked(kFolders, "'", "'"), 0, 0) + "\n";
    text += "\n" + wrapped(marked(kStreams, "'", "'"), 0, 0) + "\n";
    // "exit status:" is 12 characters long, hence the starting column; being past indent 0, it
    // also makes wrapped() put the space before "0:".
    text += "\nexit status:" + wrapped(kExitStatus, 12, 0) + "\n";
    text += "\nThe manual page lzh(1) and docs/cli.md say more.\n";
    return text;
}

// Table text goes through roff() or roffParagraph() before it joins the page, while the requests
// are written directly, so their leading dots keep their meaning.
std::string manPage(std::string_view version)
{
    std::string page = ".TH LZH 1 \"\" \"lzh " + roff(version) + "\" \"User Commands\"\n";
    page += ".SH NAME\nlzh \\- pack, list, test and extract LZH archives\n.SH SYNOPSIS\n";
    for (const std::string_view line : kSynopsis) {
        // The program name becomes the bold argument of .B and the rest follows in the normal
        // font. The .br keeps roff from filling the forms into one paragraph.
        page += ".B " + roff(line.substr(0, line.find(' '))) + "\n" +
                roff(line.substr(line.find(' ') + 1)) + "\n.br\n";
    }
    page += ".SH DESCRIPTION\n" + roffParagraph(kDescription) + roffParagraph(kFolders) +
            roffParagraph(kStreams) + roffParagraph(kWindows);
    page += ".SH COMMANDS\n";
    for (const CommandSpec &command : commands()) {
        // .TP takes the next line, here the bold letter, as the tag and indents the text after it.
        page += ".TP\n.B " + std::string(1, command.letter) + "\n" + roff(command.details) + "\n";
    }
    for (const GroupSpec &group : kGroups) {
        page += ".SH \"" + roff(group.title) + "\"\n";
        for (const OptionSpec &option : options()) {
            if (option.group == group.group) {
                // .BR sets its arguments in bold and roman by turns: both forms are bold, the
                // comma between them is not. The quotes keep a form with a space, such as "-C
                // DIR", a single argument.
                page += ".TP\n.BR \"" + roff(option.shortForm) + "\" \", \" \"" +
                        roff(longForm(option)) + "\"\n" + roff(option.help) + "\n";
            }
        }
    }
    page += ".SH \"EXIT STATUS\"\n" + roffParagraph(kExitStatus);
    page += ".SH EXAMPLES\n";
    for (const ExampleSpec &example : examples()) {
        // The table holds the example without the program name, which is added here and in
        // markdownGuide().
        page += ".TP\n.B lzh " + roff(example.commandLine) + "\n" + roff(example.what) + "\n";
    }
    page += ".SH \"SEE ALSO\"\nThe library's command language: commands.md in the documentation "
            "folder (/usr/share/doc/lzhdemo for the Debian package, docs/ in the sources).\n";
    return page;
}

// A change to the option table or to the paragraphs above changes this text, so docs/cli.md has to
// be made again along with it.
std::string markdownGuide()
{
    std::string doc =
        "# `lzh`, the command-line archiver\n\n"
        "<!-- Made by `build/bin/lzh_docs markdown > docs/cli.md` from the table in "
        "tools/options.cpp, like `lzh --help`, the manual page lzh.1 and the bash completion; "
        "a test checks that this file is what the table gives. -->\n\n" +
        marked(kDescription, "`", "`") + "\n\n## Quick start\n\n| command | does |\n|---|---|\n";
    for (const ExampleSpec &example : examples()) {
        // An example may contain a pipe, which cell() escapes so that it does not start another
        // column.
        doc += "| `lzh " + cell(example.commandLine) + "` | " + cell(example.what) + " |\n";
    }
    doc += "\n## Usage\n\n```\n";
    for (const std::string_view line : kSynopsis) {
        doc += std::string(line) + "\n";
    }
    // The paragraphs go in unchanged, as their backquotes already are markdown's code markup.
    doc += "```\n\n" + std::string(kFolders) + "\n\n" + std::string(kStreams) + "\n\n" +
           std::string(kWindows) + "\n\n## Commands\n\n";
    doc += "| command | does |\n|---|---|\n";
    for (const CommandSpec &command : commands()) {
        doc +=
            "| `" + std::string(1, command.letter) + "` | " + std::string(command.details) + " |\n";
    }
    doc += "\n## Options\n";
    for (const GroupSpec &group : kGroups) {
        doc +=
            "\n### " + std::string(group.title) + "\n\n| short | long | meaning |\n|---|---|---|\n";
        for (const OptionSpec &option : options()) {
            if (option.group == group.group) {
                doc += "| `" + std::string(option.shortForm) + "` | `" + longForm(option) + "` | " +
                       std::string(option.help) + " |\n";
            }
        }
    }
    doc += "\n## Exit status\n\n" + std::string(kExitStatus) + "\n";
    return doc;
}

// Builds three word lists and the value cases from the tables, then sets them into a fixed script.
// The lists land inside double-quoted bash strings and are split at spaces, so a word may hold
// neither.
std::string bashCompletion()
{
    std::string commandWords;
    for (const CommandSpec &command : commands()) {
        commandWords += (commandWords.empty() ? "" : " ") + std::string(1, command.letter);
    }
    std::string longWords;
    std::string shortWords;
    std::string valueCases;
    for (const OptionSpec &option : options()) {
        // The "=" marks an option that takes an argument; the script looks for it at the end of
        // the first candidate to leave out the space bash would add.
        longWords += (longWords.empty() ? "--" : " --") + std::string(option.longName) +
                     (option.argument.empty() ? "" : "=");
        shortWords += (shortWords.empty() ? "" : " ") + shortWord(option);
        const std::vector<std::string> names = valueNames(option);
        // An option without value names gets no case of its own and is left to the general `--*`
        // branch.
        if (!names.empty()) {
            std::string words;
            for (const std::string &name : names) {
                words += (words.empty() ? "" : " ") + name;
            }
            valueCases += "    --" + std::string(option.longName) +
                          "=*)\n        COMPREPLY=($(compgen -W \"" + words +
                          "\" -- \"${cur#*=}\"))\n        return ;;\n";
        }
    }
    // The value cases stand before `--*` because case takes the first pattern that matches. `-?*`
    // wants a character after the dash, so a lone `-`, which can be the ARCHIVE, goes on to the
    // code below. There the loop looks for an earlier word that is neither an option nor the
    // folder after -C: once there is one, the command has been given and file names are offered;
    // until then, the command letters.
    return "# bash completion for lzh, made by lzh_docs from the option table of "
           "tools/options.cpp\n"
           "_lzh()\n{\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    case $cur in\n" +
           valueCases +
           "    --*)\n"
           "        COMPREPLY=($(compgen -W \"" +
           longWords +
           "\" -- \"$cur\"))\n"
           "        [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null\n"
           "        return ;;\n"
           "    -?*)\n"
           "        COMPREPLY=($(compgen -W \"" +
           shortWords +
           "\" -- \"$cur\"))\n"
           "        return ;;\n"
           "    esac\n"
           "    if [[ $prev == -C ]]; then\n"
           "        COMPREPLY=($(compgen -d -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    local i\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        if [[ ${COMP_WORDS[i]} != -* && ${COMP_WORDS[i-1]} != -C ]]; then\n"
           "            COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "            return\n"
           "        fi\n"
           "    done\n"
           "    COMPREPLY=($(compgen -W \"" +
           commandWords +
           "\" -- \"$cur\"))\n"
           "}\n"
           "complete -o filenames -o bashdefault -F _lzh lzh\n";
}

} // namespace lzhtool
