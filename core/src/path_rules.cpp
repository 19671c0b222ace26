// path_rules.cpp - the path text rules of path_rules.h, one function per rule.
#include "core/path_rules.h"

namespace core {

namespace {

bool isDelimiter(char16_t c, PathStyle style)
{
    if (style == PathStyle::Windows) {
        return c == u'\\' || c == u':';
    }
    return c == u'/';
}

// The length of P up to and including its last delimiter; 0 when it has none.
std::size_t folderLength(TextView P, PathStyle style)
{
    for (std::size_t i = P.size(); i > 0; --i) {
        if (isDelimiter(P[i - 1], style)) {
            return i;
        }
    }
    return 0;
}

bool endsWithDelimiter(TextView P, PathStyle style)
{
    return !P.empty() && P.back() == folderDelimiter(style);
}

} // namespace

char16_t folderDelimiter(PathStyle style)
{
    return style == PathStyle::Windows ? u'\\' : u'/';
}

Text PathFolder(TextView P, PathStyle style)
{
    return Text(P.substr(0, folderLength(P, style)));
}

Text PathName(TextView P, PathStyle style)
{
    return Text(P.substr(folderLength(P, style)));
}

Text StripDelimiter(TextView P, PathStyle style)
{
    return Text(endsWithDelimiter(P, style) ? P.substr(0, P.size() - 1) : P);
}

Text AddDelimiter(TextView P, PathStyle style)
{
    Text result(P);
    if (!endsWithDelimiter(P, style)) {
        result += folderDelimiter(style);
    }
    return result;
}

Text ReplaceExt(TextView N, TextView E, PathStyle style)
{
    const std::size_t dot = N.rfind(u'.');
    if (dot != TextView::npos && dot >= folderLength(N, style)) {
        return Text(N.substr(0, dot)) + Text(E);
    }
    return Text(N) + Text(E);
}

Text trimBlanks(TextView text)
{
    std::size_t first = 0;
    std::size_t end = text.size();
    while (first < end && text[first] <= 32) {
        ++first;
    }
    while (end > first && text[end - 1] <= 32) {
        --end;
    }
    return Text(text.substr(first, end - first));
}

Text QuotePath(TextView Text)
{
    core::Text quoted = u"\"";
    for (const char16_t c : Text) {
        quoted += c;
        if (c == u'"') {
            quoted += c;
        }
    }
    return quoted + u'"';
}

Text GetBasePath(TextList &List, PathStyle style)
{
    if (List.empty()) {
        return {};
    }
    Text base = PathFolder(StripDelimiter(List.front(), style), style);
    for (const Text &entry : List) {
        const Text folder = PathFolder(StripDelimiter(entry, style), style);
        // An empty base is a prefix of everything, so the loop ends at the latest there.
        while (!folder.starts_with(base)) {
            const Text shorter = PathFolder(StripDelimiter(base, style), style);
            base = shorter == base ? Text() : shorter;
        }
    }
    for (Text &entry : List) {
        if (entry.starts_with(base)) {
            entry.erase(0, base.size());
        }
    }
    return base;
}

Text withoutTrailingDelimiter(TextView folder, PathStyle style)
{
    if (!endsWithDelimiter(folder, style)) {
        return Text(folder);
    }
    // A root ("/", "C:\") keeps its delimiter: before it stands nothing, a drive or
    // another delimiter, so the rest would name no folder.
    const TextView rest = folder.substr(0, folder.size() - 1);
    return PathName(rest, style).empty() ? Text(folder) : Text(rest);
}

Text joinedName(TextView folder, TextView name, PathStyle style)
{
    return Text(folder) + folderDelimiter(style) + Text(name);
}

} // namespace core
