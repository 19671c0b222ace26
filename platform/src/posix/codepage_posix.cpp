// codepage_posix.cpp - the ANSI code page is UTF-8 on this system, whatever the locale says
// (file names are UTF-8 by convention, and a C locale must not turn Japanese into '?').
// Both directions are total: bad input is replaced, never reported, never a crash.
#include "platform/codepage.h"

#include "lzh/utf8.h"

namespace platform {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void appendUtf16(std::u16string &out, char32_t code)
{
    if (code < 0x10000) {
        out.push_back(static_cast<char16_t>(code));
    } else {
        code -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    }
}

} // namespace

std::string utf16ToAnsi(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t next = 0; next < text.size(); ++next) {
        const char32_t unit = text[next];
        if (isHighSurrogate(unit) && next + 1 < text.size() && isLowSurrogate(text[next + 1])) {
            const char32_t low = text[++next];
            lzh::appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            out.push_back('?');
        } else {
            lzh::appendUtf8(out, unit);
        }
    }
    return out;
}

// Each maximal ill-formed subsequence becomes one U+FFFD, the count the Unicode standard
// recommends and browsers use; the byte that broke a sequence is decoded afresh.
std::u16string ansiToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t next = 0; next < text.size();) {
        const lzh::Utf8Char c = lzh::decodeUtf8(text, next);
        if (c.valid()) {
            appendUtf16(out, c.codePoint);
        } else {
            out.push_back(kReplacement);
        }
        next += c.length;
    }
    return out;
}

// The ANSI code page is UTF-8: names that are not (kept as bytes by the file system) pass
// through untouched.
bool utf8ToAnsi(std::string_view text, std::string &out)
{
    out.assign(text);
    return true;
}

std::string ansiToUtf8(std::string_view text)
{
    return std::string(text);
}

std::size_t ansiCharacterBoundary(std::string_view text, std::size_t size)
{
    if (size >= text.size()) {
        return text.size();
    }
    // text[cut] is the first byte left out; a continuation byte there means the cut falls
    // inside a character, whose lead byte is at most three bytes back.
    std::size_t cut = size;
    while (cut > 0 && size - cut < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return cut;
}

} // namespace platform
