// patterns.cpp - wildcard matching by backtracking over the last '*', which is linear for
// the patterns people type and never worse than quadratic in the component's length.
#include "patterns.h"

namespace unlha {

namespace {

// Bytes in the UTF-8 character that starts at text[at] (1 for stray bytes).
std::size_t characterSize(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    // Stray continuation bytes (0x80 to 0xBF) count as 1 like ASCII, so a malformed name still
    // moves the caller forward.
    std::size_t size = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::size_t end = at + 1;
    // A sequence cut short by the end of the text or by a non-continuation byte counts only the
    // bytes present: E2 82 at the end gives 2, not 3.
    while (end < text.size() && end < at + size &&
           (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        ++end;
    }
    return end - at;
}

} // namespace

bool hasWildcard(std::string_view text)
{
    return text.find_first_of("*?") != std::string_view::npos;
}

bool matchComponent(std::string_view pattern, std::string_view name)
{
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starAt = std::string_view::npos; // pattern index after the last '*'
    std::size_t starName = 0;                    // name index that '*' currently covers up to
    while (n < name.size()) {
        // Tested before the literal comparison, so a '*' in the pattern stays a wildcard even
        // where the name holds a '*' too.
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = ++p;
            starName = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += characterSize(name, n);
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (starAt != std::string_view::npos) {
            // Mismatch: let the last '*' take one more whole character and retry from there. "*ab"
            // on "aab" fails at the second 'a', then the star covers "a" and "ab" fits the rest.
            p = starAt;
            starName += characterSize(name, starName);
            n = starName;
        } else {
            return false;
        }
    }
    // The name is used up; leftover stars match nothing, so "a*" accepts "a".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

std::vector<std::string> splitPath(std::string_view path)
{
    std::vector<std::string> parts;
    std::size_t next = 0;
    while (next <= path.size()) {
        std::size_t slash = path.find('/', next);
        if (slash == std::string_view::npos) {
            slash = path.size();
        }
        // Drops empty pieces: "/a//b/" gives "a" and "b".
        if (slash > next) {
            parts.emplace_back(path.substr(next, slash - next));
        }
        next = slash + 1;
    }
    return parts;
}

MemberPatterns::MemberPatterns(const std::vector<std::string> &patterns)
{
    for (const std::string &text : patterns) {
        m_patterns.push_back(Pattern{text, splitPath(text)});
    }
}

bool MemberPatterns::select(std::string_view path)
{
    if (m_patterns.empty()) {
        return true;
    }
    const std::vector<std::string> components = splitPath(path);
    bool selected = false;
    for (Pattern &pattern : m_patterns) {
        // A pattern such as "/" has no components; without this check it would match every path.
        if (pattern.components.empty() || pattern.components.size() > components.size()) {
            continue;
        }
        bool match = true;
        // Comparing only the pattern's own components is what makes a folder select its contents.
        for (std::size_t i = 0; i < pattern.components.size() && match; ++i) {
            match = matchComponent(pattern.components[i], components[i]);
        }
        if (match) {
            // No early exit here: later patterns that also match must be marked, or unused() would
            // list them.
            pattern.used = true;
            selected = true;
        }
    }
    return selected;
}

// Meaningful only once select() has seen all members; before that it returns every pattern.
std::vector<std::string> MemberPatterns::unused() const
{
    std::vector<std::string> names;
    for (const Pattern &pattern : m_patterns) {
        if (!pattern.used) {
            names.push_back(pattern.text);
        }
    }
    return names;
}

} // namespace unlha
