// command_builder.cpp - argument quoting and the version text.
#include "command_builder.h"

#include "core/version_text.h"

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
    const core::Text text = core::versionText(version); // ASCII only
    return std::string(text.begin(), text.end());
}

} // namespace lzhtool
