// walk.cpp - wildcard expansion, stored paths and the recursive folder walk.
#include "walk.h"

#include "patterns.h"
#include "unlha/file_io.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace unlha {

namespace {

bool isAbsolute(std::string_view path)
{
    return !path.empty() && path.front() == '/';
}

std::string joinPath(const std::string &folder, const std::string &name)
{
    if (folder.empty()) {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Where a name given under `base` is on disk.
std::string diskPathOf(const std::optional<std::string> &base, const std::string &name)
{
    if (isAbsolute(name)) {
        return name;
    }
    if (name.empty()) {
        return base ? *base : std::string(".");
    }
    return base ? joinPath(*base, name) : name;
}

// Resolves "." and ".." lexically; false when ".." climbs above the start.
bool normalize(const std::vector<std::string> &parts, std::vector<std::string> &out)
{
    out.clear();
    for (const std::string &part : parts) {
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            if (out.empty()) {
                return false;
            }
            out.pop_back();
        } else {
            out.push_back(part);
        }
    }
    return true;
}

std::string joinParts(const std::vector<std::string> &parts, std::size_t from = 0)
{
    std::string path;
    for (std::size_t i = from; i < parts.size(); ++i) {
        if (!path.empty()) {
            path += '/';
        }
        path += parts[i];
    }
    return path;
}

// The last component of what `diskPath` really names, for names whose own text cannot say.
std::string realName(const std::string &diskPath)
{
    char *resolved = ::realpath(diskPath.c_str(), nullptr);
    if (resolved == nullptr) {
        return {};
    }
    std::string name = nameOf(resolved);
    std::free(resolved);
    return name == "/" ? std::string() : name;
}

std::string readLinkTarget(const std::string &path, int &error)
{
    std::string target(256, '\0');
    while (true) {
        const ssize_t size = ::readlink(path.c_str(), target.data(), target.size());
        if (size < 0) {
            error = errno;
            return {};
        }
        if (static_cast<std::size_t>(size) < target.size()) {
            target.resize(static_cast<std::size_t>(size));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

const char *specialKind(mode_t mode)
{
    if (S_ISFIFO(mode)) {
        return "a fifo";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    return "not a regular file";
}

bool isHidden(const std::string &name)
{
    return !name.empty() && name.front() == '.';
}

// Fields: m_options, m_items and m_problems (the output), m_ancestors (device and inode of
// each folder on the way down from the named one, to stop link loops).
class Walker {
public:
    Walker(const WalkOptions &options, std::vector<DiskItem> &items,
           std::vector<WalkProblem> &problems)
        : m_options(options), m_items(items), m_problems(problems)
    {}

    void walkName(const std::optional<std::string> &base, const std::string &name);

private:
    std::vector<std::string> expand(const std::optional<std::string> &base, const std::string &name,
                                    bool &wildcard);
    void take(const std::string &diskPath, const std::string &storedPath);
    void walkFolder(const std::string &diskPath, const std::string &storedPath,
                    const struct stat &st);
    void problem(const std::string &path, std::string reason)
    {
        m_problems.push_back({path, std::move(reason)});
    }
    void leaveOutHidden(const std::string &path) { problem(path, "hidden; -a0 leaves it out"); }
    // The entries of a folder in byte order, without "." and "..".
    bool listFolder(const std::string &diskPath, std::vector<std::string> &names);

    const WalkOptions &m_options;
    std::vector<DiskItem> &m_items;
    std::vector<WalkProblem> &m_problems;
    std::vector<std::pair<dev_t, ino_t>> m_ancestors;
};

bool Walker::listFolder(const std::string &diskPath, std::vector<std::string> &names)
{
    names.clear();
    DIR *folder = ::opendir(diskPath.c_str());
    if (folder == nullptr) {
        problem(diskPath, "cannot read the folder: " + systemErrorText(errno));
        return false;
    }
    errno = 0;
    while (const dirent *entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    const int error = errno;
    ::closedir(folder);
    if (error != 0) {
        problem(diskPath, "cannot read the whole folder: " + systemErrorText(error));
    }
    std::sort(names.begin(), names.end());
    return true;
}

std::vector<std::string> Walker::expand(const std::optional<std::string> &base,
                                        const std::string &name, bool &wildcard)
{
    wildcard = false;
    std::vector<std::string> candidates{isAbsolute(name) ? "/" : ""};
    for (const std::string &part : splitPath(name)) {
        std::vector<std::string> next;
        for (const std::string &candidate : candidates) {
            if (!hasWildcard(part)) {
                next.push_back(joinPath(candidate, part));
                continue;
            }
            wildcard = true;
            std::vector<std::string> entries;
            struct stat st {};
            const std::string folder = diskPathOf(base, candidate);
            if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
                !listFolder(folder, entries)) {
                continue;
            }
            for (const std::string &entry : entries) {
                if (!matchComponent(part, entry)) {
                    continue;
                }
                // Under -a0 a wildcard takes hidden names only when it asks for them.
                if (m_options.includeHidden || isHidden(part) || !isHidden(entry)) {
                    next.push_back(joinPath(candidate, entry));
                } else {
                    leaveOutHidden(joinPath(folder, entry));
                }
            }
        }
        candidates = std::move(next);
    }
    return candidates;
}

void Walker::walkName(const std::optional<std::string> &base, const std::string &name)
{
    bool wildcard = false;
    const std::vector<std::string> matches = expand(base, name, wildcard);
    if (wildcard && matches.empty()) {
        problem(name, "no file matches");
        return;
    }
    for (const std::string &match : matches) {
        take(diskPathOf(base, match), storedPathOf(base, match));
    }
}

void Walker::take(const std::string &diskPath, const std::string &storedPath)
{
    struct stat st {};
    if (::lstat(diskPath.c_str(), &st) != 0) {
        problem(diskPath, errno == ENOENT ? std::string("not found (or vanished), skipped")
                                          : "cannot read: " + systemErrorText(errno));
        return;
    }
    std::string linkTarget;
    if (S_ISLNK(st.st_mode)) {
        if (!m_options.followLinks) {
            int error = 0;
            linkTarget = readLinkTarget(diskPath, error);
            if (error != 0) {
                problem(diskPath, "cannot read the link: " + systemErrorText(error));
                return;
            }
        } else if (::stat(diskPath.c_str(), &st) != 0) {
            problem(diskPath, "symbolic link to nothing (" + systemErrorText(errno) + "), skipped");
            return;
        }
    }
    if (m_options.exclude && st.st_dev == m_options.exclude->first &&
        st.st_ino == m_options.exclude->second) {
        return; // the archive being written is never packed into itself
    }
    DiskItem item;
    item.diskPath = diskPath;
    item.storedPath = m_options.keepPaths ? storedPath : nameOf(storedPath);
    item.mtime = st.st_mtim.tv_sec;
    item.mode = st.st_mode;
    item.uid = st.st_uid;
    item.gid = st.st_gid;
    if (item.storedPath.empty() && !S_ISDIR(st.st_mode)) {
        problem(diskPath, "names no file that could be stored, skipped");
        return;
    }
    if (S_ISLNK(st.st_mode)) {
        item.kind = ItemKind::Link;
        item.linkTarget = std::move(linkTarget);
        m_items.push_back(std::move(item));
    } else if (S_ISREG(st.st_mode)) {
        item.kind = ItemKind::File;
        item.size = static_cast<std::uint64_t>(st.st_size);
        m_items.push_back(std::move(item));
    } else if (S_ISDIR(st.st_mode)) {
        if (m_options.recursion == Recursion::None) {
            problem(diskPath, "is a folder; -r0 leaves it out (-r1 or -r2 takes what is inside)");
            return;
        }
        if (m_options.recursion == Recursion::FilesAndFolders && m_options.keepPaths &&
            !storedPath.empty()) {
            item.kind = ItemKind::Folder;
            m_items.push_back(item);
        }
        walkFolder(diskPath, storedPath, st);
    } else {
        problem(diskPath, std::string("is ") + specialKind(st.st_mode) + ", skipped");
    }
}

void Walker::walkFolder(const std::string &diskPath, const std::string &storedPath,
                        const struct stat &st)
{
    const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
    if (std::find(m_ancestors.begin(), m_ancestors.end(), id) != m_ancestors.end()) {
        problem(diskPath, "leads back into a folder it is inside of (a link loop), skipped");
        return;
    }
    std::vector<std::string> entries;
    if (!listFolder(diskPath, entries)) {
        return;
    }
    m_ancestors.push_back(id);
    for (const std::string &entry : entries) {
        if (!m_options.includeHidden && isHidden(entry)) {
            leaveOutHidden(joinPath(diskPath, entry));
            continue;
        }
        take(joinPath(diskPath, entry), joinPath(storedPath, entry));
    }
    m_ancestors.pop_back();
}

} // namespace

std::string storedPathOf(const std::optional<std::string> &base, const std::string &name)
{
    std::vector<std::string> parts;
    if (isAbsolute(name)) {
        std::vector<std::string> baseParts;
        std::vector<std::string> full;
        const bool normal = normalize(splitPath(name), full);
        if (normal && base && isAbsolute(*base) && normalize(splitPath(*base), baseParts) &&
            baseParts.size() <= full.size() &&
            std::equal(baseParts.begin(), baseParts.end(), full.begin())) {
            return joinParts(full, baseParts.size());
        }
        return full.empty() ? std::string() : full.back();
    }
    if (normalize(splitPath(name), parts)) {
        return joinParts(parts);
    }
    return realName(diskPathOf(base, name));
}

void walkInputs(const std::optional<std::string> &base, const std::vector<std::string> &names,
                const WalkOptions &options, std::vector<DiskItem> &items,
                std::vector<WalkProblem> &problems)
{
    Walker walker(options, items, problems);
    for (const std::string &name : names) {
        walker.walkName(base, name);
    }
}

} // namespace unlha
