// command_builder.cpp - the library command line of an invocation, and the version text.
#include "command_builder.h"

#include "core/version_text.h"
#include "platform/ascii.h"

namespace lzhtool {

std::string quoted(const std::string &text)
{
    std::string out = "\"";
    // An inner quote comes out twice, so a"b becomes "a""b", and empty text still yields the
    // two-character token "".
    for (const char c : text) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

namespace {

// The length test comes first so that indexes 1 and 2 exist; letter case is ignored, so -GR
// matches too.
bool isProgramNameSwitch(const std::string &arg)
{
    return arg.size() >= 3 && arg[0] == '-' && platform::toLowerAscii(arg[1]) == 'g' &&
           platform::toLowerAscii(arg[2]) == 'r';
}

} // namespace

std::string buildCommandLine(const Invocation &invocation)
{
    // Parentheses pick the count-and-character constructor; braces would make a two-character
    // string starting with byte 1.
    std::string line(1, invocation.command);
    const auto add = [&line](const std::string &token) {
        line += ' ';
        line += token;
    };
    for (const std::string &arg : invocation.switches) {
        // The first three characters stay as typed: -grMy App.exe becomes -gr"My App.exe", and a
        // bare -gr becomes -gr"".
        add(isProgramNameSwitch(arg) ? arg.substr(0, 3) + quoted(arg.substr(3)) : arg);
    }
    add(quoted(invocation.archive));
    if (invocation.folder) {
        const std::string &folder = *invocation.folder;
        add(quoted(folder.ends_with('/') ? folder : folder + "/"));
    }
    for (const std::string &name : invocation.names) {
        add(quoted(name));
    }
    return line;
}

std::string versionText(std::uint16_t version)
{
    const core::Text text = core::versionText(version); // ASCII only
    return std::string(text.begin(), text.end());
}

} // namespace lzhtool
