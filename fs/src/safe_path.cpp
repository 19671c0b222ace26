// safe_path.cpp - the lexical rules for extracted paths and link targets, and the case folding
// that finds names Windows takes for one.
#include "lzhfs/safe_path.h"

#include "lzh/utf8.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace lzhfs {

namespace {

bool isSeparator(char c, PathRules rules)
{
    return c == '/' || (c == '\\' && rules == PathRules::Windows);
}

std::vector<std::string_view> splitComponents(std::string_view path, PathRules rules)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || isSeparator(path[i], rules)) {
            parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

bool hasDriveLetter(std::string_view path)
{
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// "\\server\share", "\\?\C:\" and "//server" under Windows rules.
bool isUncPath(std::string_view path, PathRules rules)
{
    return rules == PathRules::Windows && path.size() >= 2 && isSeparator(path[0], rules) &&
           isSeparator(path[1], rules);
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Whether Windows opens a device for `name`: the part before the first '.', without the
// spaces that end it, is a device name in any case ("con", "NUL.txt", "com1 .log").
bool isDeviceName(std::string_view name)
{
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') {
        stem.remove_suffix(1);
    }
    for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (equalsIgnoringAsciiCase(stem, device)) {
            return true;
        }
    }
    if (stem.size() < 4 || !(equalsIgnoringAsciiCase(stem.substr(0, 3), "COM") ||
                             equalsIgnoringAsciiCase(stem.substr(0, 3), "LPT"))) {
        return false;
    }
    const std::string_view number = stem.substr(3);
    // A digit, or a superscript one, two or three (U+00B9, U+00B2, U+00B3).
    return (number.size() == 1 && std::isdigit(static_cast<unsigned char>(number[0]))) ||
           number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

// Why Windows cannot hold `name` as it is, or would read it as something else; "" when it can.
std::string whyWindowsRefuses(std::string_view name)
{
    if (name.find(':') != std::string_view::npos) {
        return "':' in a name refused (Windows reads it as an alternate data stream)";
    }
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) {
            return "a control character in a name refused (Windows cannot hold it)";
        }
        if (std::string_view("<>\"|?*").find(c) != std::string_view::npos) {
            return std::string("'") + c + "' in a name refused (Windows cannot hold it)";
        }
    }
    if (name.back() == '.' || name.back() == ' ') {
        return "a name ending in '" + std::string(1, name.back()) +
               "' refused (Windows drops it and takes the name for another)";
    }
    if (isDeviceName(name)) {
        return "'" + std::string(name) + "' refused (a device name on Windows)";
    }
    return {};
}

// Whether `cp` is the small letter of a pair in a block where capitals and small letters
// alternate, capitals at even code points when `capitalsEven`.
bool isSmallOfAlternating(char32_t cp, bool capitalsEven)
{
    return (cp % 2 == 1) == capitalsEven;
}

// The capital of `cp` where the scripts named in caseFolded() have one; else `cp`.
char32_t capitalOf(char32_t cp)
{
    struct Shifted {
        char32_t first, last;
        int shift;
    };
    static constexpr std::array<Shifted, 12> shifted{{
        {U'a', U'z', -0x20},
        {0xE0, 0xF6, -0x20},   // à-ö
        {0xF8, 0xFE, -0x20},   // ø-þ
        {0xFF, 0xFF, 0x79},    // ÿ -> Ÿ (U+0178)
        {0x3AC, 0x3AC, -0x26}, // ά -> Ά
        {0x3AD, 0x3AF, -0x25}, // έ-ί -> Έ-Ί
        {0x3B1, 0x3C1, -0x20}, // α-ρ
        {0x3C2, 0x3C2, -0x1F}, // final ς -> Σ
        {0x3C3, 0x3CB, -0x20}, // σ-ϋ
        {0x3CC, 0x3CC, -0x40}, // ό -> Ό
        {0x3CD, 0x3CE, -0x3F}, // ύ-ώ -> Ύ-Ώ
        {0x430, 0x44F, -0x20}, // а-я
    }};
    for (const Shifted &s : shifted) {
        if (cp >= s.first && cp <= s.last) {
            return static_cast<char32_t>(static_cast<int>(cp) + s.shift);
        }
    }
    if (cp >= 0x450 && cp <= 0x45F) { // ѐ-џ
        return cp - 0x50;
    }
    if (cp >= 0xFF41 && cp <= 0xFF5A) { // full-width ａ-ｚ
        return cp - 0x20;
    }
    // Latin Extended-A: pairs, capital first, but for 0139-0148 and 0179-017E where the
    // capital is odd; 0130, 0131, 0138, 0149 and 017F have no pair here.
    const bool evenPairs = (cp >= 0x100 && cp <= 0x12F) || (cp >= 0x132 && cp <= 0x137) ||
                           (cp >= 0x14A && cp <= 0x177);
    const bool oddPairs = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
    if ((evenPairs && isSmallOfAlternating(cp, true)) ||
        (oddPairs && isSmallOfAlternating(cp, false))) {
        return cp - 1;
    }
    return cp;
}

} // namespace

std::string SafePath::joined() const
{
    std::string path;
    for (const std::string &component : components) {
        if (!path.empty()) {
            path += '/';
        }
        path += component;
    }
    return path;
}

platform::Failure makeSafePath(std::string_view storedPath, SafePath &out, PathRules rules)
{
    out.components.clear();
    if (storedPath.empty()) {
        return platform::Failure("the member has an empty name");
    }
    if (storedPath.find('\0') != std::string_view::npos) {
        return platform::Failure("the name holds a NUL byte");
    }
    if (isUncPath(storedPath, rules)) {
        return platform::Failure("network (UNC) path refused");
    }
    if (isSeparator(storedPath.front(), rules)) {
        return platform::Failure("absolute path refused");
    }
    if (hasDriveLetter(storedPath)) {
        return platform::Failure("drive letter refused");
    }
    if (isSeparator(storedPath.back(), rules)) {
        storedPath.remove_suffix(1);
    }
    for (std::string_view part : splitComponents(storedPath, rules)) {
        if (part.empty()) {
            return platform::Failure("empty folder name in the path refused");
        }
        if (part == "..") {
            return platform::Failure("'..' in the path refused");
        }
        if (part == ".") {
            continue;
        }
        if (rules == PathRules::Windows) {
            if (std::string why = whyWindowsRefuses(part); !why.empty()) {
                return platform::Failure(std::move(why));
            }
        }
        out.components.emplace_back(part);
    }
    if (out.components.empty()) {
        return platform::Failure("the name names no file");
    }
    return {};
}

platform::Failure linkStaysInside(const SafePath &link, std::string_view target, PathRules rules)
{
    if (target.empty()) {
        return platform::Failure("symbolic link with an empty target refused");
    }
    if (target.find('\0') != std::string_view::npos) {
        return platform::Failure("symbolic link target holds a NUL byte");
    }
    if (isSeparator(target.front(), rules) || hasDriveLetter(target)) {
        return platform::Failure("symbolic link to an absolute path refused");
    }
    // ".." may only lead the target. The folders the link sits in are real folders (the
    // extractor never creates anything through a link), so climbing from there is what it
    // looks like; after that the target only descends, and every link it may pass through
    // was itself checked by this rule, so by induction nothing leads out. A ".." after a
    // name could climb out of a link's far end ("a/x/.." with a/x -> ../..), so it is refused.
    std::size_t depth = link.components.size() - 1; // folders between the root and the link
    bool descending = false;
    for (std::string_view part : splitComponents(target, rules)) {
        if (part.empty() || part == ".") {
            continue;
        }
        if (part != "..") {
            descending = true;
        } else if (descending) {
            return platform::Failure("symbolic link target with '..' after a name refused");
        } else if (depth == 0) {
            return platform::Failure("symbolic link pointing out of the target folder refused");
        } else {
            --depth;
        }
    }
    return {};
}

std::string caseFolded(std::string_view utf8)
{
    std::string folded;
    folded.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const lzh::Utf8Char c = lzh::decodeUtf8(utf8, at);
        if (!c.valid()) {
            folded += utf8[at++]; // not UTF-8: kept as it is
            continue;
        }
        lzh::appendUtf8(folded, capitalOf(c.codePoint));
        at += c.length;
    }
    return folded;
}

std::string CaseTwins::claim(const SafePath &path, bool isFolder)
{
    std::string joined = path.joined();
    std::string key = caseFolded(joined);
    const std::lock_guard lock(m_mutex);
    const auto [at, added] = m_taken.try_emplace(std::move(key), Taken{joined, isFolder});
    if (added || at->second.path == joined || (isFolder && at->second.isFolder)) {
        return {};
    }
    return at->second.path;
}

void CaseTwins::clear()
{
    const std::lock_guard lock(m_mutex);
    m_taken.clear();
}

} // namespace lzhfs
