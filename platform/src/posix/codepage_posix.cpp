// codepage_posix.cpp - the ANSI code page is UTF-8 on this system, whatever the locale says
// (file names are UTF-8 by convention, and a C locale must not turn Japanese into '?').
// Both directions are total: bad input is replaced, never reported, never a crash.
#include "platform/codepage.h"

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

void appendUtf8(std::string &out, char32_t code)
{
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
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

// The shape of a well-formed sequence opened by `lead`: how many continuation bytes follow
// and the range the first of them must lie in (the later ones are always 80..BF). The
// narrowed first ranges exclude overlong forms, UTF-16 surrogates and codes past U+10FFFF.
struct SequenceShape {
    int continuationCount = -1; // -1: the byte cannot open a sequence
    unsigned char firstLow = 0x80;
    unsigned char firstHigh = 0xBF;
};

SequenceShape shapeOf(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return {1};
    if (lead == 0xE0)
        return {2, 0xA0, 0xBF};
    if (lead == 0xED)
        return {2, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF)
        return {2};
    if (lead == 0xF0)
        return {3, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3)
        return {3};
    if (lead == 0xF4)
        return {3, 0x80, 0x8F};
    return {};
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
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            out.push_back('?');
        } else {
            appendUtf8(out, unit);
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
    std::size_t next = 0;
    const std::size_t end = text.size();
    while (next < end) {
        const auto lead = static_cast<unsigned char>(text[next]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++next;
            continue;
        }
        const SequenceShape shape = shapeOf(lead);
        ++next;
        if (shape.continuationCount < 0) {
            out.push_back(kReplacement);
            continue;
        }
        char32_t code = lead & (0x3F >> shape.continuationCount);
        bool complete = true;
        for (int i = 0; i < shape.continuationCount; ++i) {
            const unsigned char low = i == 0 ? shape.firstLow : 0x80;
            const unsigned char high = i == 0 ? shape.firstHigh : 0xBF;
            const auto byte = next < end ? static_cast<unsigned char>(text[next]) : 0;
            if (next >= end || byte < low || byte > high) {
                complete = false;
                break;
            }
            code = (code << 6) | (byte & 0x3F);
            ++next;
        }
        if (complete) {
            appendUtf16(out, code);
        } else {
            out.push_back(kReplacement);
        }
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

} // namespace platform
