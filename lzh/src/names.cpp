// names.cpp - name charsets: UTF-8 (through lzh/utf8.h) for validation and decoding, CP932
// through the generated table, UTF-16LE, and the two Western single-byte code pages.
// The Unicode -> CP932 direction is an index sorted by code point, built once from the
// forward table on first use.
#include "lzh/names.h"
#include "lzh/utf8.h"

#include "cp932_table.h"
#include "decomposition_table.h"

#include <algorithm>
#include <array>
#include <utility>

namespace lzh {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kInvalid = kInvalidUtf8;

// Decodes the UTF-8 character at bytes[next]; advances `next` past it, or by one byte and
// returns kInvalid when the sequence is ill-formed (overlong, surrogate, > U+10FFFF, cut).
char32_t nextUtf8(std::span<const std::uint8_t> bytes, std::size_t &next)
{
    const Utf8Char c = decodeUtf8(bytes, next);
    next += c.valid() ? c.length : 1;
    return c.codePoint;
}

// Windows-1252 0x80..0x9F; 0 where the code page leaves a byte undefined.
constexpr std::array<char16_t, 32> kWindows1252High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0,
};

// CP932 single bytes: ASCII, and the half-width katakana 0xA1..0xDF (U+FF61..U+FF9F).
// 0x80, 0xA0 and 0xFD..0xFF are left undefined, as iconv's CP932 leaves them.
char32_t cp932SingleByte(std::uint8_t b)
{
    if (b < 0x80)
        return b;
    if (b >= 0xA1 && b <= 0xDF)
        return 0xFF61 + (b - 0xA1);
    return kInvalid;
}

// Decodes the CP932 character at bytes[next] and advances past it; an undefined byte or
// pair advances by one byte (so a bad lead byte does not swallow the next character).
char32_t nextCp932(std::span<const std::uint8_t> bytes, std::size_t &next)
{
    const std::uint8_t lead = bytes[next];
    const int row = detail::cp932LeadRow(lead);
    if (row < 0) {
        ++next;
        return cp932SingleByte(lead);
    }
    if (next + 1 < bytes.size()) {
        const int column = detail::cp932TrailColumn(bytes[next + 1]);
        if (column >= 0) {
            const char16_t cp = detail::kCp932DoubleByte[row * detail::kCp932TrailCount + column];
            if (cp != 0) {
                next += 2;
                return cp;
            }
        }
    }
    ++next;
    return kInvalid;
}

struct UnicodeToCp932 {
    char16_t unicode;
    std::uint16_t code;
};

// A code's rank when two codes map to one character: lower wins, except that the
// NEC-selected copies of the IBM extensions (lead bytes 0xED, 0xEE) lose to every other.
std::pair<int, int> cp932Preference(std::uint16_t code)
{
    return {code >= 0xED40 && code <= 0xEEFC ? 1 : 0, code};
}

const std::vector<UnicodeToCp932> &unicodeToCp932Index()
{
    static const std::vector<UnicodeToCp932> index = [] {
        std::vector<UnicodeToCp932> all;
        for (int row = 0; row < detail::kCp932LeadCount; ++row)
            for (int column = 0; column < detail::kCp932TrailCount; ++column) {
                const char16_t cp =
                    detail::kCp932DoubleByte[row * detail::kCp932TrailCount + column];
                if (cp != 0)
                    all.push_back(
                        {cp, static_cast<std::uint16_t>(detail::cp932LeadOfRow(row) << 8 |
                                                        detail::cp932TrailOfColumn(column))});
            }
        std::sort(all.begin(), all.end(), [](const UnicodeToCp932 &a, const UnicodeToCp932 &b) {
            if (a.unicode != b.unicode)
                return a.unicode < b.unicode;
            return cp932Preference(a.code) < cp932Preference(b.code);
        });
        // Keep the preferred code of each character: the first of its run after sorting.
        auto last = std::unique(all.begin(), all.end(),
                                [](const UnicodeToCp932 &a, const UnicodeToCp932 &b) {
                                    return a.unicode == b.unicode;
                                });
        all.erase(last, all.end());
        return all;
    }();
    return index;
}

bool appendCp932(std::vector<std::uint8_t> &out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<std::uint8_t>(cp));
        return true;
    }
    if (cp >= 0xFF61 && cp <= 0xFF9F) {
        out.push_back(static_cast<std::uint8_t>(0xA1 + (cp - 0xFF61)));
        return true;
    }
    if (cp > 0xFFFF)
        return false;
    const auto &index = unicodeToCp932Index();
    auto it = std::lower_bound(index.begin(), index.end(), cp,
                               [](const UnicodeToCp932 &e, char32_t v) { return e.unicode < v; });
    if (it == index.end() || it->unicode != cp)
        return false;
    out.push_back(static_cast<std::uint8_t>(it->code >> 8));
    out.push_back(static_cast<std::uint8_t>(it->code & 0xFF));
    return true;
}

char32_t singleByteChar(std::uint8_t b, Charset charset)
{
    if (b >= 0x80 && b < 0xA0 && charset == Charset::Windows1252) {
        const char16_t cp = kWindows1252High[b - 0x80];
        return cp != 0 ? cp : kInvalid;
    }
    return b;
}

// The next character of `bytes` in `charset`, advancing `next`; kInvalid for a byte that is
// not part of one.
char32_t nextChar(std::span<const std::uint8_t> bytes, std::size_t &next, Charset charset)
{
    switch (charset) {
    case Charset::Utf8:
        return nextUtf8(bytes, next);
    case Charset::Cp932:
        return nextCp932(bytes, next);
    case Charset::Windows1252:
    case Charset::Latin1:
        break;
    }
    return singleByteChar(bytes[next++], charset);
}

// Hangul syllables decompose by arithmetic (Unicode's "Hangul Syllable Decomposition").
constexpr char32_t kHangulFirst = 0xAC00;
constexpr char32_t kHangulCount = 11172;
constexpr char32_t kLeadingFirst = 0x1100;
constexpr char32_t kVowelFirst = 0x1161;
constexpr char32_t kTrailingFirst = 0x11A7;
constexpr char32_t kVowelCount = 21;
constexpr char32_t kTrailingCount = 28;

void appendDecomposition(std::u32string &out, char32_t cp)
{
    if (cp >= kHangulFirst && cp < kHangulFirst + kHangulCount) {
        const char32_t index = cp - kHangulFirst;
        out += kLeadingFirst + index / (kVowelCount * kTrailingCount);
        out += kVowelFirst + index % (kVowelCount * kTrailingCount) / kTrailingCount;
        if (index % kTrailingCount != 0)
            out += kTrailingFirst + index % kTrailingCount;
        return;
    }
    const auto *end = detail::kDecompositions + detail::kDecompositionCount;
    const auto *it = std::lower_bound(
        detail::kDecompositions, end, cp,
        [](const detail::Decomposition &d, char32_t c) { return d.character < c; });
    if (it == end || it->character != cp) {
        out += cp;
        return;
    }
    for (char32_t part : it->parts)
        if (part != 0)
            out += part;
}

std::uint8_t combiningClassOf(char32_t cp)
{
    const auto *end = detail::kCombiningClasses + detail::kCombiningClassCount;
    const auto *it = std::lower_bound(
        detail::kCombiningClasses, end, cp,
        [](const detail::CombiningClass &c, char32_t v) { return c.character < v; });
    return it != end && it->character == cp ? it->combiningClass : 0;
}

// The canonical ordering: each run of combining marks sorted by class, stably.
void orderCombiningMarks(std::u32string &text)
{
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = start;
        while (end < text.size() && combiningClassOf(text[end]) != 0)
            ++end;
        std::stable_sort(
            text.begin() + static_cast<std::ptrdiff_t>(start),
            text.begin() + static_cast<std::ptrdiff_t>(end),
            [](char32_t a, char32_t b) { return combiningClassOf(a) < combiningClassOf(b); });
        start = end + 1;
    }
}

} // namespace

std::optional<Charset> charsetOfCodePage(std::uint32_t codePage)
{
    switch (codePage) {
    case 932:
        return Charset::Cp932;
    case 65001:
        return Charset::Utf8;
    case 1252:
        return Charset::Windows1252;
    case 28591:
        return Charset::Latin1;
    default:
        return std::nullopt;
    }
}

bool isValidUtf8(std::span<const std::uint8_t> bytes)
{
    // ASCII bytes are stepped over here: names are mostly ASCII, and every member's name is
    // checked more than once on the thread that walks and writes.
    for (std::size_t next = 0; next < bytes.size();)
        if (bytes[next] < 0x80)
            ++next;
        else if (nextUtf8(bytes, next) == kInvalid)
            return false;
    return true;
}

std::string nameToUtf8(std::span<const std::uint8_t> bytes, Charset charset)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t next = 0; next < bytes.size();) {
        const std::size_t at = next;
        const char32_t cp = nextChar(bytes, next, charset);
        if (cp == kInvalid)
            out.append(reinterpret_cast<const char *>(bytes.data()) + at, next - at);
        else
            appendUtf8(out, cp);
    }
    return out;
}

std::string toUtf8(std::span<const std::uint8_t> bytes, Charset charset)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t next = 0; next < bytes.size();) {
        const char32_t cp = nextChar(bytes, next, charset);
        appendUtf8(out, cp == kInvalid ? kReplacement : cp);
    }
    return out;
}

std::string cp932ToUtf8(std::span<const std::uint8_t> bytes)
{
    return toUtf8(bytes, Charset::Cp932);
}

bool utf8ToCp932(std::string_view utf8, std::vector<std::uint8_t> &out)
{
    out.clear();
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t *>(utf8.data()),
                                              utf8.size());
    for (std::size_t next = 0; next < bytes.size();) {
        const char32_t cp = nextUtf8(bytes, next);
        if (cp == kInvalid || !appendCp932(out, cp))
            return false;
    }
    return true;
}

std::vector<std::uint8_t> nameToCp932(std::string_view utf8, bool &replaced)
{
    replaced = false;
    std::vector<std::uint8_t> out;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t *>(utf8.data()),
                                              utf8.size());
    for (std::size_t next = 0; next < bytes.size();) {
        const std::size_t at = next;
        const char32_t cp = nextUtf8(bytes, next);
        if (cp == kInvalid) {
            out.push_back(bytes[at]);
        } else if (!appendCp932(out, cp)) {
            out.push_back('_');
            replaced = true;
        }
    }
    return out;
}

std::string utf16leToUtf8(std::span<const std::uint8_t> bytes)
{
    std::string out;
    out.reserve(bytes.size());
    const std::size_t unitCount = bytes.size() / 2;
    auto unit = [&](std::size_t i) -> char32_t { return bytes[2 * i] | bytes[2 * i + 1] << 8; };
    for (std::size_t i = 0; i < unitCount; ++i) {
        const char32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < unitCount) {
            const char32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        appendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? kReplacement : u);
    }
    if (bytes.size() % 2 != 0)
        appendUtf8(out, kReplacement);
    return out;
}

std::vector<std::uint8_t> utf8ToUtf16le(std::string_view utf8)
{
    std::vector<std::uint8_t> out;
    out.reserve(utf8.size() * 2);
    auto put = [&](char32_t u) {
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    };
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t *>(utf8.data()),
                                              utf8.size());
    for (std::size_t next = 0; next < bytes.size();) {
        char32_t cp = nextUtf8(bytes, next);
        if (cp == kInvalid)
            cp = kReplacement;
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

std::string canonicalDecomposition(std::string_view utf8)
{
    // ASCII decomposes to itself; most names are ASCII, and this runs once a member.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; }))
        return std::string(utf8);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t *>(utf8.data()),
                                              utf8.size());
    std::string out;
    std::u32string text; // the run of valid characters being decomposed
    auto flush = [&] {
        orderCombiningMarks(text);
        for (char32_t cp : text)
            appendUtf8(out, cp);
        text.clear();
    };
    for (std::size_t next = 0; next < bytes.size();) {
        const std::size_t at = next;
        const char32_t cp = nextUtf8(bytes, next);
        if (cp == kInvalid) {
            flush();
            out += static_cast<char>(bytes[at]);
        } else {
            appendDecomposition(text, cp);
        }
    }
    flush();
    return out;
}

} // namespace lzh
