// walk.cpp - wildcard expansion, stored paths and the recursive folder walk. The walk lists
// folders through platform/folder.h rather than std::filesystem::recursive_directory_iterator,
// which ends at the first error (or, told to skip folders it may not open, passes over them
// in silence) and cannot say which file an entry is: here every unreadable entry is reported
// and skipped, a folder reached twice through links is recognised by its identity, and the
// archive being written is left out whatever its name.
#include "walk.h"

#include "lzhfs/file_io.h"
#include "patterns.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/path.h"

#include <algorithm>

namespace unlha {

namespace {

std::string joinPath(const std::string &folder, const std::string &name)
{
    if (folder.empty()) {
        return name;
    }
    // One allocation: this runs twice for every entry of every folder walked.
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    if (folder.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

// Where a name given under `base` is on disk.
std::string diskPathOf(const std::optional<std::string> &base, const std::string &name)
{
    if (platform::isAbsolutePath(name)) {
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
    std::string resolved;
    if (platform::canonicalPath(diskPath, resolved)) {
        return {};
    }
    const std::string name = lzhfs::nameOf(resolved);
    return name == "/" ? std::string() : name;
}

const char *specialKind(platform::FileType type)
{
    switch (type) {
    case platform::FileType::Fifo:
        return "a fifo";
    case platform::FileType::Socket:
        return "a socket";
    case platform::FileType::Device:
        return "a device";
    default:
        return "not a regular file";
    }
}

// The mode an archive header stores: the Unix file type bits and the permission bits.
unsigned unixModeOf(const platform::FileInfo &info)
{
    constexpr unsigned kTypeRegular = 0100000;
    constexpr unsigned kTypeFolder = 0040000;
    constexpr unsigned kTypeLink = 0120000;
    const unsigned type = info.type == platform::FileType::Folder ? kTypeFolder
                          : info.type == platform::FileType::Link ? kTypeLink
                                                                  : kTypeRegular;
    return type | info.permissions;
}

bool isHidden(const std::string &name)
{
    return !name.empty() && name.front() == '.';
}

// Fields: m_options, m_items and m_problems (the output), m_listed (told of each item
// appended; may be empty), m_ancestors (the identity of each folder on the way down from the
// named one, to stop link loops).
class Walker {
public:
    Walker(const WalkOptions &options, std::vector<DiskItem> &items,
           std::vector<WalkProblem> &problems, const std::function<void(const DiskItem &)> &listed)
        : m_options(options), m_items(items), m_problems(problems), m_listed(listed)
    {}

    void walkName(const std::optional<std::string> &base, const std::string &name);

private:
    std::vector<std::string> expand(const std::optional<std::string> &base, const std::string &name,
                                    bool &wildcard);
    // The entry at `diskPath`. When the folder holding it is open (`parent`, the entry named
    // `name` in it), it is looked at through that folder, which spares the system walking the
    // path again for every entry of a folder.
    struct Entry {
        const std::string &diskPath;
        const platform::Folder *parent = nullptr;
        const std::string *name = nullptr;
    };
    void take(const Entry &entry, const std::string &storedPath);
    // What is at the entry: the entry itself and a link's target, or what a link points at
    // when links are followed; false, reported, when the system cannot say.
    bool lookAt(const Entry &entry, platform::FileInfo &info, std::string &linkTarget);
    // Takes the folder `item` (unless -r0 leaves it out) with its entry when one is stored.
    void takeFolder(const DiskItem &item, const std::string &storedPath,
                    const platform::FileInfo &info);
    void walkFolder(const std::string &diskPath, const std::string &storedPath,
                    const platform::FileInfo &info);
    void problem(const std::string &path, std::string reason)
    {
        m_problems.push_back({path, std::move(reason)});
    }
    void leaveOutHidden(const std::string &path) { problem(path, "hidden; -a0 leaves it out"); }
    void append(DiskItem item)
    {
        m_items.push_back(std::move(item));
        if (m_listed) {
            m_listed(m_items.back());
        }
    }
    // The entries of a folder in byte order, without "." and "..".
    bool listFolder(const std::string &diskPath, std::vector<std::string> &names);

    const WalkOptions &m_options;
    std::vector<DiskItem> &m_items;
    std::vector<WalkProblem> &m_problems;
    const std::function<void(const DiskItem &)> &m_listed;
    std::vector<platform::FileIdentity> m_ancestors;
};

bool Walker::listFolder(const std::string &diskPath, std::vector<std::string> &names)
{
    std::error_code incomplete;
    if (const std::error_code error = platform::listFolder(diskPath, names, incomplete)) {
        problem(diskPath, "cannot read the folder: " + error.message());
        return false;
    }
    if (incomplete) {
        problem(diskPath, "cannot read the whole folder: " + incomplete.message());
    }
    std::sort(names.begin(), names.end());
    return true;
}

std::vector<std::string> Walker::expand(const std::optional<std::string> &base,
                                        const std::string &name, bool &wildcard)
{
    wildcard = false;
    // An absolute name starts from its leading separators ("/", or "//" of a server); a
    // drive ("C:") comes as its first part.
    std::vector<std::string> candidates{
        name.substr(0, std::min(name.find_first_not_of('/'), name.size()))};
    for (const std::string &part : splitPath(name)) {
        std::vector<std::string> next;
        for (const std::string &candidate : candidates) {
            if (!hasWildcard(part)) {
                next.push_back(joinPath(candidate, part));
                continue;
            }
            wildcard = true;
            std::vector<std::string> entries;
            platform::FileInfo info;
            const std::string folder = diskPathOf(base, candidate);
            if (platform::fileInfo(folder, true, info) || info.type != platform::FileType::Folder ||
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
        take(Entry{diskPathOf(base, match)}, storedPathOf(base, match));
    }
}

bool Walker::lookAt(const Entry &entry, platform::FileInfo &info, std::string &linkTarget)
{
    const std::string &diskPath = entry.diskPath;
    if (const std::error_code error = entry.parent != nullptr
                                          ? entry.parent->entryInfo(*entry.name, info)
                                          : platform::fileInfo(diskPath, false, info)) {
        problem(diskPath, error == std::errc::no_such_file_or_directory
                              ? std::string("not found (or vanished), skipped")
                              : "cannot read: " + error.message());
        return false;
    }
    if (info.type != platform::FileType::Link) {
        return true;
    }
    if (!m_options.followLinks) {
        if (const std::error_code error = platform::readLink(diskPath, linkTarget)) {
            problem(diskPath, "cannot read the link: " + error.message());
            return false;
        }
    } else if (const std::error_code error = platform::fileInfo(diskPath, true, info)) {
        problem(diskPath, "symbolic link to nothing (" + error.message() + "), skipped");
        return false;
    }
    return true;
}

void Walker::takeFolder(const DiskItem &item, const std::string &storedPath,
                        const platform::FileInfo &info)
{
    if (m_options.recursion == Recursion::None) {
        problem(item.diskPath, "is a folder; -r0 leaves it out (-r1 or -r2 takes what is inside)");
        return;
    }
    if (m_options.recursion == Recursion::FilesAndFolders && m_options.keepPaths &&
        !storedPath.empty()) {
        DiskItem entry = item;
        entry.kind = ItemKind::Folder;
        append(std::move(entry));
    }
    walkFolder(item.diskPath, storedPath, info);
}

void Walker::take(const Entry &entry, const std::string &storedPath)
{
    const std::string &diskPath = entry.diskPath;
    platform::FileInfo info;
    std::string linkTarget;
    if (!lookAt(entry, info, linkTarget)) {
        return;
    }
    if (m_options.exclude && info.identity == *m_options.exclude) {
        return; // the archive being written is never packed into itself
    }
    DiskItem item;
    item.diskPath = diskPath;
    item.storedPath = m_options.keepPaths ? storedPath : lzhfs::nameOf(storedPath);
    item.mtime = info.modified;
    item.mode = unixModeOf(info);
    item.uid = info.owner;
    item.gid = info.group;
    if (item.storedPath.empty() && info.type != platform::FileType::Folder) {
        problem(diskPath, "names no file that could be stored, skipped");
        return;
    }
    if (info.type == platform::FileType::Link) {
        item.kind = ItemKind::Link;
        item.linkTarget = std::move(linkTarget);
        append(std::move(item));
    } else if (info.type == platform::FileType::Regular) {
        item.kind = ItemKind::File;
        item.size = info.size;
        append(std::move(item));
    } else if (info.type == platform::FileType::Folder) {
        takeFolder(item, storedPath, info);
    } else {
        problem(diskPath, std::string("is ") + specialKind(info.type) + ", skipped");
    }
}

void Walker::walkFolder(const std::string &diskPath, const std::string &storedPath,
                        const platform::FileInfo &info)
{
    const platform::FileIdentity id = info.identity;
    if (std::find(m_ancestors.begin(), m_ancestors.end(), id) != m_ancestors.end()) {
        problem(diskPath, "leads back into a folder it is inside of (a link loop), skipped");
        return;
    }
    std::vector<std::string> entries;
    if (!listFolder(diskPath, entries)) {
        return;
    }
    // Not opened (it can be listed but not opened): its entries are looked at by path.
    platform::Folder folder;
    const bool opened = !platform::openFolder(diskPath, folder);
    m_ancestors.push_back(id);
    for (const std::string &name : entries) {
        if (!m_options.includeHidden && isHidden(name)) {
            leaveOutHidden(joinPath(diskPath, name));
            continue;
        }
        const std::string entryPath = joinPath(diskPath, name);
        take(Entry{entryPath, opened ? &folder : nullptr, &name}, joinPath(storedPath, name));
    }
    m_ancestors.pop_back();
}

} // namespace

std::string storedPathOf(const std::optional<std::string> &base, const std::string &name)
{
    std::vector<std::string> parts;
    if (platform::isAbsolutePath(name)) {
        std::vector<std::string> baseParts;
        std::vector<std::string> full;
        const bool normal = normalize(splitPath(name), full);
        if (normal && base && platform::isAbsolutePath(*base) &&
            normalize(splitPath(*base), baseParts) && baseParts.size() <= full.size() &&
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
                std::vector<WalkProblem> &problems,
                const std::function<void(const DiskItem &)> &listed)
{
    Walker walker(options, items, problems, listed);
    for (const std::string &name : names) {
        walker.walkName(base, name);
    }
}

} // namespace unlha
