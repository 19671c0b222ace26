// safe_path.h - deciding whether a member's stored path may be created under a target folder,
// and whether a symbolic link stays inside it. Pure text rules, no file system: the
// extractor adds the checks that need one (no component may be an existing link). The rules
// of Windows are chosen by a parameter, so they are checked on any system.
// Part of the fs layer.
#pragma once

#include "platform/failure.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lzhfs {

// Whose file names a path must make. Windows also takes '\' for a folder separator, and
// refuses or misreads some names Posix systems hold (device names, ':', trailing dots and
// spaces, a few more characters), and ignores the case of letters.
enum class PathRules : std::uint8_t { Posix, Windows };

#if defined(_WIN32)
inline constexpr PathRules kHostPathRules = PathRules::Windows;
#else
inline constexpr PathRules kHostPathRules = PathRules::Posix;
#endif

// A stored path reduced to plain names, each one folder level: no empty name, no "." or
// "..", no '/' and no NUL inside a name (under Windows rules no '\' either, and nothing
// Windows refuses in a name).
struct SafePath {
    std::vector<std::string> components;

    std::string joined() const; // components with '/' between them
    std::string_view name() const { return components.back(); }
};

// Makes `storedPath` ('/'-separated, as the engine gives it) safe. Refused, the failure saying
// why (platform/failure.h): an empty path, a NUL byte, an absolute path, a drive letter ("C:..."), an
// empty component ("a//b"), a ".." component, and a path that names nothing ("." alone).
// One trailing '/' (a folder written that way) and "." components are dropped.
// Windows rules also split on '\' and refuse UNC paths ("\\server\share", "//server"), ':'
// anywhere (an alternate data stream), device names (CON, PRN, AUX, NUL, COM0-9, LPT0-9,
// CONIN$, CONOUT$, in any case, with or without an extension), names ending in '.' or ' '
// (Windows drops those, so "..." or ".. " would climb), and the characters < > " | ? * and
// those below 0x20. A CP932 name reaches this as UTF-8, so its 0x5C trail bytes are inside
// its characters and separate nothing.
platform::Failure makeSafePath(std::string_view storedPath, SafePath &out,
                               PathRules rules = kHostPathRules);

// Whether a symbolic link placed at `link` (under the target folder) with `target` points
// at something inside the target folder: ".." only at the start of the target and never
// climbing above the target folder; a failure says why not. Absolute targets, empty targets
// and targets holding a NUL are refused; under Windows rules '\' separates too, and drive letters and UNC paths
// are absolute.
platform::Failure linkStaysInside(const SafePath &link, std::string_view target,
                                  PathRules rules = kHostPathRules);

// `utf8` with the letters whose case Windows ignores in file names made capitals: ASCII,
// Latin-1, Latin Extended-A, Greek, Cyrillic and the full-width Latin letters of Japanese
// text. Other characters, and bytes that are not UTF-8, are kept as they are.
std::string caseFolded(std::string_view utf8);

// The paths of one extraction that Windows would take for one file: equal but for the case of
// letters (two folders that differ so are one folder, which is harmless). Thread-safe.
// Fields: m_taken (each folded path: the path that took it first, and whether a folder),
// guarded by m_mutex.
class CaseTwins {
public:
    // Records `path`; when an earlier path differs from it only in case (and not both are
    // folders), returns that path and records nothing, else returns "".
    std::string claim(const SafePath &path, bool isFolder);
    void clear(); // forgets every path

private:
    struct Taken {
        std::string path;
        bool isFolder = false;
    };
    std::mutex m_mutex;
    std::unordered_map<std::string, Taken> m_taken;
};

} // namespace lzhfs
