// path.h - what paths look like on this system. Above the platform layer paths use '/'
// between folders; on Windows a path may also use '\', which genericPath turns into '/' (the
// wide file calls take either), and absolute paths start with a drive ("C:/") or a server
// ("//server/share") as well. Header-only.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace platform {

namespace detail {

// `path` with every `from` replaced by `to` where the system also separates folders with '\'.
inline std::string withSeparator(std::string_view path, [[maybe_unused]] char from,
                                 [[maybe_unused]] char to)
{
    std::string result(path);
#if defined(_WIN32)
    std::replace(result.begin(), result.end(), from, to);
#endif
    return result;
}

} // namespace detail

// `path` with '/' between folders.
inline std::string genericPath(std::string_view path)
{
    return detail::withSeparator(path, '\\', '/');
}

// `path` as the system writes paths for its users: '\' between folders on Windows, as given
// elsewhere.
inline std::string nativePath(std::string_view path)
{
    return detail::withSeparator(path, '/', '\\');
}

// Whether `path` (generic form) names its file without reference to a current folder.
inline bool isAbsolutePath(std::string_view path)
{
#if defined(_WIN32)
    const bool drive = path.size() >= 3 && path[1] == ':' && path[2] == '/' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return drive || path.starts_with("//");
#else
    return path.starts_with('/');
#endif
}

} // namespace platform
