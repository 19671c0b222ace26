// path.h - what paths look like on this system. Above the platform layer paths use '/'
// between folders; on Windows a path may also use '\', which genericPath turns into '/' (the
// wide file calls take either), and absolute paths start with a drive ("C:/") or a server
// ("//server/share") as well. Header-only.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `path` with '/' between folders.
inline std::string genericPath(std::string_view path)
{
    std::string generic(path);
#if defined(_WIN32)
    for (char &c : generic) {
        if (c == '\\') {
            c = '/';
        }
    }
#endif
    return generic;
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
