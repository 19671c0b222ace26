// utf8.h - the one UTF-8 codec of the project: one character decoded with the checks the
// Unicode standard asks for (no overlong forms, no surrogates, nothing past U+10FFFF), or
// encoded. Header only and on the standard library alone, so that the engine's names, the fs
// layer's case folding and the platform layer's code-page conversion all use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lzh {

inline constexpr char32_t kInvalidUtf8 = 0xFFFFFFFF;

// A decoded character: its code point (kInvalidUtf8 when ill-formed) and how many bytes it
// took. For an ill-formed sequence that is its maximal ill-formed subpart (at least one
// byte): the bytes the Unicode standard replaces by one U+FFFD.
struct Utf8Char {
    char32_t codePoint = kInvalidUtf8;
    std::size_t length = 1;

    constexpr bool valid() const { return codePoint != kInvalidUtf8; }
};

namespace detail {

// How many continuation bytes follow `lead` (-1: it opens no sequence) and the range the
// first of them must lie in; the later ones are always 80..BF. The narrowed first ranges
// exclude overlong forms, surrogates and code points past U+10FFFF.
struct Utf8Shape {
    int continuationCount = -1;
    unsigned char firstLow = 0x80;
    unsigned char firstHigh = 0xBF;
};

constexpr Utf8Shape utf8ShapeOf(unsigned char lead)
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

constexpr Utf8Char decodeUtf8(const unsigned char *bytes, std::size_t size)
{
    const unsigned char lead = bytes[0];
    if (lead < 0x80)
        return {lead, 1};
    const Utf8Shape shape = utf8ShapeOf(lead);
    if (shape.continuationCount < 0)
        return {kInvalidUtf8, 1};
    char32_t code = lead & (0x3F >> shape.continuationCount);
    std::size_t length = 1;
    for (int i = 0; i < shape.continuationCount; ++i, ++length) {
        const unsigned char low = i == 0 ? shape.firstLow : 0x80;
        const unsigned char high = i == 0 ? shape.firstHigh : 0xBF;
        if (length >= size || bytes[length] < low || bytes[length] > high)
            return {kInvalidUtf8, length};
        code = (code << 6) | (bytes[length] & 0x3F);
    }
    return {code, length};
}

} // namespace detail

// Decodes the character that starts at `at` (< size).
inline Utf8Char decodeUtf8(std::string_view text, std::size_t at)
{
    return detail::decodeUtf8(reinterpret_cast<const unsigned char *>(text.data()) + at,
                              text.size() - at);
}

inline Utf8Char decodeUtf8(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return detail::decodeUtf8(bytes.data() + at, bytes.size() - at);
}

// Appends `cp` (a code point up to U+10FFFF) in UTF-8.
inline void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace lzh
