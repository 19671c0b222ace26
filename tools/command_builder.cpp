// command_builder.cpp - argument quoting and the version text.
#include "command_builder.h"

#include <cctype>

namespace lzhtool {

std::string quoted(const std::string &text)
{
    std::string out = "\"";
    for (const char c : text) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

namespace {

bool isProgramNameSwitch(const std::string &arg)
{
    return arg.size() >= 3 && arg[0] == '-' &&
           std::tolower(static_cast<unsigned char>(arg[1])) == 'g' &&
           std::tolower(static_cast<unsigned char>(arg[2])) == 'r';
}

} // namespace

std::string buildCommandLine(const std::vector<std::string> &args)
{
    std::string line;
    bool namesOnly = false;
    for (const std::string &arg : args) {
        std::string token;
        if (!namesOnly && arg == "--") {
            namesOnly = true;
            continue;
        }
        if (!namesOnly && !arg.empty() && arg.front() == '-') {
            token = isProgramNameSwitch(arg) ? arg.substr(0, 3) + quoted(arg.substr(3)) : arg;
        } else {
            token = quoted(arg);
        }
        if (!line.empty()) {
            line += ' ';
        }
        line += token;
    }
    return line;
}

std::string versionText(std::uint16_t version)
{
    const unsigned whole = version / 100;
    const unsigned fraction = version % 100;
    std::string text = whole == 0 ? "" : std::to_string(whole);
    if (fraction != 0) {
        text += '.';
        text += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0) {
            text += static_cast<char>('0' + fraction % 10);
        }
    }
    return "Ver. " + (text.empty() ? std::string("0") : text);
}

} // namespace lzhtool
