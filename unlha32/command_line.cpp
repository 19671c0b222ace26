// command_line.cpp - tokenizer and parser of the command language. The switch table below is
// the one place that knows every switch, its values and its default.
#include "command_line.h"

#include "platform/ascii.h"
#include "platform/path.h"

#include <charconv>
#include <functional>

namespace unlha {

namespace {

// Line breaks do not count as blanks: a '\n' in the line becomes part of a token's text.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

// Each pass of the outer loop skips blanks and builds one token, dropping the quotes that delimit
// a run. So `-gr"A B.EXE" x` gives the tokens `-grA B.EXE` and `x`.
bool tokenize(std::string_view line, std::vector<Token> &tokens, std::string &error)
{
    tokens.clear();
    std::size_t next = 0;
    const std::size_t end = line.size();
    while (true) {
        while (next < end && isBlank(line[next])) {
            ++next;
        }
        if (next == end) {
            return true;
        }
        Token token;
        // Only the first character decides this, because the quotes are gone from the text
        // afterwards: `"-x1"` stays a name, while `-gr"A B"` is still a switch.
        token.quoted = line[next] == '"';
        const std::size_t start = next;
        while (next < end && !isBlank(line[next])) {
            if (line[next] != '"') {
                token.text += line[next++];
                continue;
            }
            // A quoted run: up to the next quote that is not doubled.
            ++next;
            bool closed = false;
            while (next < end) {
                if (line[next] != '"') {
                    token.text += line[next++];
                } else if (next + 1 < end && line[next + 1] == '"') {
                    // A doubled quote is looked for before a closing one, so `"a""b"` yields a"b
                    // as one token.
                    token.text += '"';
                    next += 2;
                } else {
                    ++next;
                    closed = true;
                    break;
                }
            }
            if (!closed) {
                error =
                    "a quote opened at column " + std::to_string(start + 1) + " is never closed";
                return false;
            }
            // After a closing quote only a blank or the end of the line may follow, so a token
            // holds at most one quoted run, and that run ends it. `"a"b` is refused at column 4.
            if (next < end && !isBlank(line[next])) {
                error = "text directly after a closing quote at column " +
                        std::to_string(next + 1) + ": " +
                        std::string(line.substr(start, next - start + 1)) + "...";
                return false;
            }
        }
        // Pushed even when the text is empty: `""` must reach the parser, which reads it as "no
        // base folder" in the place after the archive.
        tokens.push_back(std::move(token));
    }
}

bool CommandLine::keepPaths() const
{
    // Worked out on request rather than while parsing, since -x may stand before the command whose
    // default it overrides.
    return switches.keepPaths.value_or(command != Command::Extract);
}

namespace {

// Reads a whole decimal number in [low, high].
bool readNumber(std::string_view text, int low, int high, int &value)
{
    if (text.empty()) {
        return false;
    }
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text such as "4x", and `ec` catches numbers too big for an
    // int. The range is tested last, so after a false return `value` may already hold the number
    // that was refused.
    return ec == std::errc() && ptr == text.data() + text.size() && value >= low && value <= high;
}

// One entry per switch name: what its values may be (for the message) and how a value is
// applied; apply returns false for a value it does not take.
struct SwitchRule {
    // Must be in lower case, because applySwitch lowers the typed name before comparing.
    std::string_view name;
    // Used only in the error text; `apply` does the checking, so the two have to be changed
    // together.
    std::string_view allowed;
    std::function<bool(std::string_view value, Switches &s)> apply;
};

// Maps a digit in [0, choices) to the switch's setting.
template <typename T>
std::function<bool(std::string_view, Switches &)> digitChoice(T Switches::*field,
                                                              std::vector<T> choices)
{
    // `choices` is captured by copy because the returned function lives on in the static rule
    // table. With three choices "2" picks the last one and "3" is refused.
    return [field, choices](std::string_view value, Switches &s) {
        int digit = 0;
        // The length test refuses "01", which readNumber alone would accept as 1.
        if (value.size() != 1 ||
            !readNumber(value, 0, static_cast<int>(choices.size()) - 1, digit)) {
            return false;
        }
        s.*field = choices[static_cast<std::size_t>(digit)];
        return true;
    };
}

const std::vector<SwitchRule> &switchRules()
{
    using lzh::Method;
    // Built on the first call and kept from then on. A new name must be one letter, or two
    // starting with 'j' or 'g', or applySwitch will never split it off correctly.
    static const std::vector<SwitchRule> rules = {
        {"a", "0 or 1", digitChoice(&Switches::includeHidden, {false, true})},
        {"r", "0, 1 or 2",
         digitChoice(&Switches::recursion,
                     {Recursion::None, Recursion::Files, Recursion::FilesAndFolders})},
        {"x", "0 or 1",
         [](std::string_view v, Switches &s) {
             if (v != "0" && v != "1") {
                 return false;
             }
             // A given -x0 is stored as false, which differs from unset: it makes `x` drop
             // folders, where unset would keep them.
             s.keepPaths = v == "1";
             return true;
         }},
        {"l", "0 or 1", digitChoice(&Switches::followLinks, {false, true})},
        // The library never shows a window of its own, so -n only has to be accepted.
        {"n", "0 or 1", [](std::string_view v, Switches &) { return v == "0" || v == "1"; }},
        {"m", "0 or 1", digitChoice(&Switches::replaceExisting, {false, true})},
        {"c", "0 or 1", digitChoice(&Switches::replaceNewer, {false, true})},
        {"o", "0, 5, 6 or 7",
         [](std::string_view v, Switches &s) {
             // The accepted digits have gaps, so they are paired with their methods instead of
             // serving as an index as in digitChoice.
             static const std::pair<std::string_view, Method> methods[] = {
                 {"0", Method::Lh0}, {"5", Method::Lh5}, {"6", Method::Lh6}, {"7", Method::Lh7}};
             for (const auto &[digit, method] : methods) {
                 if (v == digit) {
                     s.method = method;
                     return true;
                 }
             }
             return false;
         }},
        {"h", "0, 1 or 2", digitChoice(&Switches::headerLevel, {0, 1, 2})},
        // 1024 workers is far beyond any machine this runs on; the bound keeps a typo from
        // asking for millions of threads.
        {"jp", "0 (one per processor) to 1024",
         [](std::string_view v, Switches &s) {
             int count = 0;
             if (!readNumber(v, 0, 1024, count)) {
                 return false;
             }
             // Assigned only after the range check, so the cast to unsigned never sees a negative
             // number.
             s.workerCount = static_cast<unsigned>(count);
             return true;
         }},
        {"jl", "1 to 9",
         [](std::string_view v, Switches &s) {
             return v.size() == 1 && readNumber(v, 1, 9, s.level);
         }},
        {"jc", "932 or 65001",
         [](std::string_view v, Switches &s) {
             if (v == "932") {
                 s.nameEncoding = lzh::NameEncoding::Cp932;
             } else if (v == "65001") {
                 s.nameEncoding = lzh::NameEncoding::Utf8;
             } else {
                 return false;
             }
             return true;
         }},
        {"gx", "two digits, each 0 or 1",
         [](std::string_view v, Switches &s) {
             // Both digits are checked before either is stored; "10" sets extractMode to 1 and
             // runMode to 0.
             if (v.size() != 2 || (v[0] != '0' && v[0] != '1') || (v[1] != '0' && v[1] != '1')) {
                 return false;
             }
             s.sfx.extractMode = v[0] - '0';
             s.sfx.runMode = v[1] - '0';
             return true;
         }},
        {"gw", "one digit",
         [](std::string_view v, Switches &s) {
             return v.size() == 1 && readNumber(v, 0, 9, s.sfx.askMode);
         }},
        {"gr", "a program name",
         [](std::string_view v, Switches &s) {
             if (v.empty()) {
                 return false;
             }
             s.sfx.programName = std::string(v);
             return true;
         }},
    };
    return rules;
}

// Expects a token that passed isSwitch, so there is a '-' to cut off. `-JP8` splits into the name
// "jp" and the value "8"; `-x` has an empty value, which its rule refuses.
bool applySwitch(std::string_view token, Switches &switches, std::string &error)
{
    // The name is one letter, or two when it starts with 'j' or 'g'; the value follows it
    // directly. Names are matched without regard to letter case; values are kept as given.
    const std::string_view body = token.substr(1);
    const std::size_t nameSize =
        (!body.empty() && (body[0] == 'j' || body[0] == 'J' || body[0] == 'g' || body[0] == 'G'))
            ? 2
            : 1;
    // Catches a lone `-` and a `-j` or `-g` without its second letter; taking the value past the
    // end would throw.
    if (body.size() < nameSize) {
        error = "unknown switch " + std::string(token);
        return false;
    }
    const std::string name = platform::toLowerAscii(body.substr(0, nameSize));
    const std::string_view value = body.substr(nameSize);
    for (const SwitchRule &rule : switchRules()) {
        if (rule.name != name) {
            continue;
        }
        if (!rule.apply(value, switches)) {
            error = "bad value in switch " + std::string(token) + " (-" + name + " takes " +
                    std::string(rule.allowed) + ")";
            return false;
        }
        return true;
    }
    error = "unknown switch " + std::string(token);
    return false;
}

bool readCommand(std::string_view word, Command &command)
{
    static const std::string_view kLetters = "audexlvts";
    if (word.size() != 1) {
        return false;
    }
    const char letter = platform::toLowerAscii(word.front());
    if (kLetters.find(letter) == std::string_view::npos) {
        return false;
    }
    // The cast works because each Command enumerator's value is its own letter. A new command has
    // to be added to both the enum and kLetters.
    command = static_cast<Command>(letter);
    return true;
}

} // namespace

bool takesBaseFolder(Command command)
{
    return command == Command::Add || command == Command::Update || command == Command::Extract ||
           command == Command::ExtractPaths;
}

// Works in two steps: switches are applied wherever they stand and the other tokens collected,
// then those words are read by position. On failure `out` may be partly filled and must not be
// used.
bool parseCommandLine(std::string_view line, CommandLine &out, std::string &error)
{
    out = CommandLine{};
    std::vector<Token> tokens;
    if (!tokenize(line, tokens, error)) {
        return false;
    }
    // These point into `tokens`, which must not change while they are in use.
    std::vector<const Token *> words;
    for (const Token &token : tokens) {
        if (token.isSwitch()) {
            // Applied in line order, which lets a later switch win. A bad switch is reported
            // before a missing or unknown command.
            if (!applySwitch(token.text, out.switches, error)) {
                return false;
            }
        } else {
            words.push_back(&token);
        }
    }
    if (words.empty()) {
        error = "no command given";
        return false;
    }
    if (!readCommand(words[0]->text, out.command)) {
        error = "unknown command \"" + words[0]->text + "\" (commands: a u d e x l v t s)";
        return false;
    }
    if (words.size() < 2 || words[1]->text.empty()) {
        error = "no archive named";
        return false;
    }
    // Paths go on with '/' between folders, whichever separator the caller wrote.
    out.archive = platform::genericPath(words[1]->text);
    std::size_t next = 2;
    // `a x.lzh src/ f` sets the base folder to "src/" and leaves one name, f. Without the slash,
    // src is not consumed here and becomes the first name.
    if (takesBaseFolder(out.command) && next < words.size()) {
        const std::string text = platform::genericPath(words[next]->text);
        if (text.empty() && words[next]->quoted) {
            ++next; // an empty quoted token stands for "no base folder"
        } else if (!text.empty() && text.back() == '/') {
            out.baseFolder = text;
            ++next;
        }
    }
    for (; next < words.size(); ++next) {
        // Only `""` gives an empty word, and the one allowed in the base folder's place has been
        // passed by now.
        if (words[next]->text.empty()) {
            error = "an empty name after the archive";
            return false;
        }
        out.names.push_back(platform::genericPath(words[next]->text));
    }
    // A line without names still succeeds; the adding command itself refuses it when there is no
    // base folder either.
    return true;
}

} // namespace unlha
