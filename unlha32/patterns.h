// patterns.h - wildcards: '*' (any run of characters) and '?' (one character), both within
// one path component, for names on disk and for member paths. No character classes and no
// escapes: '[' and '\' are ordinary characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace unlha {

// Whether `text` holds '*' or '?'.
bool hasWildcard(std::string_view text);

// Whether the single component `name` matches `pattern`. '?' matches one UTF-8 character.
bool matchComponent(std::string_view pattern, std::string_view name);

// Member selection: each pattern is a '/'-separated path whose components may hold
// wildcards (one trailing '/' is ignored). A member is selected when a pattern matches its
// whole path or one of the folders it lies in ("docs" selects docs/a.txt). With no patterns
// every member is selected.
class MemberPatterns {
public:
    explicit MemberPatterns(const std::vector<std::string> &patterns);

    bool empty() const { return m_patterns.empty(); }
    // Whether `path` is selected; marks the patterns that matched.
    bool select(std::string_view path);
    // The patterns that selected nothing so far.
    std::vector<std::string> unused() const;

private:
    struct Pattern {
        std::string text;
        std::vector<std::string> components;
        bool used = false;
    };
    std::vector<Pattern> m_patterns;
};

// `path` split at '/', empty components dropped.
std::vector<std::string> splitPath(std::string_view path);

} // namespace unlha
