// safe_path.cpp - the lexical rules for extracted paths and link targets.
#include "lzhfs/safe_path.h"

#include <cctype>

namespace lzhfs {

namespace {

std::vector<std::string_view> splitComponents(std::string_view path)
{
    std::vector<std::string_view> parts;
    std::size_t next = 0;
    while (true) {
        const std::size_t slash = path.find('/', next);
        parts.push_back(path.substr(next, slash == std::string_view::npos ? slash : slash - next));
        if (slash == std::string_view::npos) {
            return parts;
        }
        next = slash + 1;
    }
}

bool hasDriveLetter(std::string_view path)
{
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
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

bool makeSafePath(std::string_view storedPath, SafePath &out, std::string &reason)
{
    out.components.clear();
    if (storedPath.empty()) {
        reason = "the member has an empty name";
        return false;
    }
    if (storedPath.find('\0') != std::string_view::npos) {
        reason = "the name holds a NUL byte";
        return false;
    }
    if (storedPath.front() == '/') {
        reason = "absolute path refused";
        return false;
    }
    if (hasDriveLetter(storedPath)) {
        reason = "drive letter refused";
        return false;
    }
    if (storedPath.back() == '/') {
        storedPath.remove_suffix(1);
    }
    for (std::string_view part : splitComponents(storedPath)) {
        if (part.empty()) {
            reason = "empty folder name in the path refused";
            return false;
        }
        if (part == "..") {
            reason = "'..' in the path refused";
            return false;
        }
        if (part != ".") {
            out.components.emplace_back(part);
        }
    }
    if (out.components.empty()) {
        reason = "the name names no file";
        return false;
    }
    return true;
}

bool linkStaysInside(const SafePath &link, std::string_view target, std::string &reason)
{
    if (target.empty()) {
        reason = "symbolic link with an empty target refused";
        return false;
    }
    if (target.find('\0') != std::string_view::npos) {
        reason = "symbolic link target holds a NUL byte";
        return false;
    }
    if (target.front() == '/' || hasDriveLetter(target)) {
        reason = "symbolic link to an absolute path refused";
        return false;
    }
    // ".." may only lead the target. The folders the link sits in are real folders (the
    // extractor never creates anything through a link), so climbing from there is what it
    // looks like; after that the target only descends, and every link it may pass through
    // was itself checked by this rule, so by induction nothing leads out. A ".." after a
    // name could climb out of a link's far end ("a/x/.." with a/x -> ../..), so it is refused.
    std::size_t depth = link.components.size() - 1; // folders between the root and the link
    bool descending = false;
    for (std::string_view part : splitComponents(target)) {
        if (part.empty() || part == ".") {
            continue;
        }
        if (part != "..") {
            descending = true;
        } else if (descending) {
            reason = "symbolic link target with '..' after a name refused";
            return false;
        } else if (depth == 0) {
            reason = "symbolic link pointing out of the target folder refused";
            return false;
        } else {
            --depth;
        }
    }
    return true;
}

} // namespace lzhfs
