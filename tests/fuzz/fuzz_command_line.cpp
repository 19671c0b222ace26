// fuzz_command_line.cpp - libFuzzer target: the library's command language on any line.
// Tokens written back with every token quoted must split into the same texts; a line that
// parses must parse to the same command line again when its words are written back quoted
// (the switches as they were), and its values must lie in their ranges.
#include "fuzz_input.h"

#include "command_line.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

std::string quoted(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

void checkTokensRoundTrip(const std::vector<unlha::Token> &tokens)
{
    std::string line;
    for (const unlha::Token &token : tokens)
        line += quoted(token.text) + " ";
    std::vector<unlha::Token> again;
    std::string error;
    if (!unlha::tokenize(line, again, error) || again.size() != tokens.size())
        lzhfuzz::invariantBroken();
    for (std::size_t i = 0; i < tokens.size(); ++i)
        if (again[i].text != tokens[i].text || !again[i].quoted)
            lzhfuzz::invariantBroken();
}

// The parsed line written back: its switches with their text after the '-' quoted (a
// value may hold blanks), then every word quoted (an empty quoted token where a base folder
// could stand but none was given).
std::string rewritten(const std::vector<unlha::Token> &tokens, const unlha::CommandLine &parsed)
{
    std::string line;
    for (const unlha::Token &token : tokens)
        if (token.isSwitch())
            line += "-" + quoted(std::string_view(token.text).substr(1)) + " ";
    line += static_cast<char>(parsed.command);
    line += " " + quoted(parsed.archive);
    if (unlha::takesBaseFolder(parsed.command))
        line += " " + quoted(parsed.baseFolder.value_or(""));
    for (const std::string &name : parsed.names)
        line += " " + quoted(name);
    return line;
}

void checkParsed(const unlha::CommandLine &parsed)
{
    const unlha::Switches &s = parsed.switches;
    if (parsed.archive.empty() || s.level < 1 || s.level > 9 || s.headerLevel < 0 ||
        s.headerLevel > 2 || s.workerCount > 1024)
        lzhfuzz::invariantBroken();
    if (parsed.baseFolder && (parsed.baseFolder->empty() || parsed.baseFolder->back() != '/'))
        lzhfuzz::invariantBroken();
    for (const std::string &name : parsed.names)
        if (name.empty())
            lzhfuzz::invariantBroken();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char *>(data), size);
    std::vector<unlha::Token> tokens;
    std::string error;
    if (!unlha::tokenize(line, tokens, error))
        return 0;
    checkTokensRoundTrip(tokens);

    unlha::CommandLine parsed;
    if (!unlha::parseCommandLine(line, parsed, error)) {
        if (error.empty())
            lzhfuzz::invariantBroken(); // a refusal always says why
        return 0;
    }
    checkParsed(parsed);
    unlha::CommandLine again;
    if (!unlha::parseCommandLine(rewritten(tokens, parsed), again, error) || !(again == parsed))
        lzhfuzz::invariantBroken();
    return 0;
}
