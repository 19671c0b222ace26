// ascii.h - lower case for the ASCII letters A-Z and nothing else. std::tolower follows the C
// locale, in which a byte of a CP932 or UTF-8 name may count as a letter and change; switches,
// command letters, library names and path keys fold A-Z only, whatever the locale. Header
// only, for every layer that sees the platform headers.
#pragma once

#include <string>
#include <string_view>

namespace platform {

constexpr char toLowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string toLowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char &c : lower) {
        c = toLowerAscii(c);
    }
    return lower;
}

} // namespace platform
