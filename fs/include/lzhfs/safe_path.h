// safe_path.h - deciding whether a member's stored path may be created under a target folder,
// and whether a symbolic link stays inside it. Pure text rules, no file system: the
// extractor adds the checks that need one (no component may be an existing link).
// Part of the fs layer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lzhfs {

// A stored path reduced to plain names, each one folder level: no empty name, no "." or
// "..", no '/' and no NUL inside a name.
struct SafePath {
    std::vector<std::string> components;

    std::string joined() const; // components with '/' between them
    std::string_view name() const { return components.back(); }
};

// Makes `storedPath` ('/'-separated, as the engine gives it) safe. Refused, with the reason
// in `reason`: an empty path, a NUL byte, an absolute path, a drive letter ("C:..."), an
// empty component ("a//b"), a ".." component, and a path that names nothing ("." alone).
// One trailing '/' (a folder written that way) and "." components are dropped.
bool makeSafePath(std::string_view storedPath, SafePath &out, std::string &reason);

// Whether a symbolic link placed at `link` (under the target folder) with `target` points
// at something inside the target folder: ".." only at the start of the target and never
// climbing above the target folder. Absolute targets, empty targets and targets holding a
// NUL are refused.
bool linkStaysInside(const SafePath &link, std::string_view target, std::string &reason);

} // namespace lzhfs
