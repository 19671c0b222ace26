// walk.cpp - wildcard expansion, stored paths and the recursive folder walk. The walk lists
// folders through platform/folder.h rather than std::filesystem::recursive_directory_iterator,
// which ends at the first error (or, told to skip folders it may not open, passes over them
// in silence) and cannot say which file an entry is: here every unreadable entry is reported
// and skipped, a folder reached twice through links is recognised by its identity, and the
// archive being written is left out whatever its name. Folders may be read ahead of the walk
// on threads of their own (FolderLookAhead below); the walk comes out the same either way.
#include "walk.h"

#include "lzhfs/file_io.h"
#include "patterns.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/path.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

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

// What a folder held when it was read: its entries in byte order, without "." and "..", and
// what each one is (a link described itself) or why that could not be told. Hidden entries
// left out by -a0 are not looked at.
struct FolderListing {
    std::error_code error;      // the folder could not be read: no entries
    std::error_code incomplete; // the listing broke off: the entries read before it did
    std::vector<std::string> names;
    std::vector<platform::FileInfo> infos;
    std::vector<std::error_code> infoErrors;
};

FolderListing readFolder(const std::string &diskPath, bool includeHidden)
{
    FolderListing listing;
    listing.error = platform::listFolder(diskPath, listing.names, listing.incomplete);
    if (listing.error) {
        return listing;
    }
    std::sort(listing.names.begin(), listing.names.end());
    // Looked at through the open folder, which spares the system walking the path again for
    // every entry; by path when the folder can be listed but not opened.
    platform::Folder folder;
    const bool opened = !platform::openFolder(diskPath, folder);
    listing.infos.resize(listing.names.size());
    listing.infoErrors.resize(listing.names.size());
    for (std::size_t i = 0; i < listing.names.size(); ++i) {
        const std::string &name = listing.names[i];
        if (!includeHidden && isHidden(name)) {
            continue;
        }
        listing.infoErrors[i] =
            opened ? folder.entryInfo(name, listing.infos[i])
                   : platform::fileInfo(joinPath(diskPath, name), false, listing.infos[i]);
    }
    return listing;
}

// Reads folders ahead of the walk on a few threads of its own. Each folder read, by them or
// by the walk, has its subfolders queued, the first on top, so that the readers go down the
// tree in about the order the walk does and are ahead of it by the time it comes to a
// folder. The walk takes each listing when its turn comes and treats it exactly as one it
// read itself, so what it finds and reports does not depend on how far ahead the readers
// are; a folder nobody has started on yet is read by the walk itself.
//
// Fields under m_mutex: m_queued (folders to read, the next at the back), m_slots (each folder
// queued, being read or read and not yet taken, by disk path), m_heldEntries (the entries of
// the listings read and not yet taken; the readers pause above kMaxHeldEntries so that
// memory stays bounded on any tree), m_idleReaders and m_walkWaits (who sleeps: a wake-up is
// a system call, made only for a thread that waits), m_stopping. m_wake wakes the readers,
// m_read the walk.
class FolderLookAhead {
public:
    FolderLookAhead(unsigned threads, bool includeHidden) : m_includeHidden(includeHidden)
    {
        // Fewer readers than asked for (the system may refuse a thread) only read less ahead.
        for (unsigned i = 0; i < threads; ++i) {
            try {
                m_readers.emplace_back([this] { readAhead(); });
            } catch (const std::system_error &) {
                break;
            }
        }
    }
    ~FolderLookAhead()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread &reader : m_readers) {
            reader.join();
        }
    }
    FolderLookAhead(const FolderLookAhead &) = delete;
    FolderLookAhead &operator=(const FolderLookAhead &) = delete;

    // Whether any reader runs: without one, what is queued would only pile up.
    bool running() const { return !m_readers.empty(); }

    // The listing of the folder at `diskPath`; `ancestors` are the identities of the folders
    // it is inside of and its own, so that the readers never go round a loop.
    FolderListing take(const std::string &diskPath,
                       const std::vector<platform::FileIdentity> &ancestors)
    {
        std::unique_lock lock(m_mutex);
        const auto slot = m_slots.find(diskPath);
        if (slot == m_slots.end() || slot->second.state == State::Queued) {
            if (slot != m_slots.end()) {
                m_slots.erase(slot); // its place in m_queued is passed over
            }
            lock.unlock();
            FolderListing listing = readFolder(diskPath, m_includeHidden);
            lock.lock();
            const std::size_t queued = queueSubfolders(diskPath, ancestors, listing);
            wakeReaders(queued, lock);
            return listing;
        }
        // By reference: the slots may be rehashed while the walk waits.
        Slot &read = slot->second;
        m_walkWaits = true;
        m_read.wait(lock, [&] { return read.state == State::Read; });
        m_walkWaits = false;
        FolderListing listing = std::move(read.listing);
        m_slots.erase(diskPath);
        const bool readersPaused = m_heldEntries >= kMaxHeldEntries;
        m_heldEntries -= listing.names.size();
        wakeReaders(readersPaused ? m_readers.size() : 0, lock);
        return listing;
    }

private:
    static constexpr std::size_t kMaxHeldEntries = std::size_t{1} << 13;
    enum class State : char { Queued, Reading, Read };
    struct Slot {
        State state = State::Queued;
        FolderListing listing;
    };
    struct Queued {
        std::string diskPath;
        std::vector<platform::FileIdentity> ancestors; // its own identity last
    };

    void readAhead()
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            ++m_idleReaders;
            m_wake.wait(lock, [&] {
                return m_stopping || (!m_queued.empty() && m_heldEntries < kMaxHeldEntries);
            });
            --m_idleReaders;
            if (m_stopping) {
                return;
            }
            const Queued next = std::move(m_queued.back());
            m_queued.pop_back();
            const auto found = m_slots.find(next.diskPath);
            if (found == m_slots.end() || found->second.state != State::Queued) {
                continue; // the walk read it itself
            }
            Slot &slot = found->second; // stays in place while others are added
            slot.state = State::Reading;
            lock.unlock();
            FolderListing listing = readFolder(next.diskPath, m_includeHidden);
            lock.lock();
            const std::size_t queued = queueSubfolders(next.diskPath, next.ancestors, listing);
            m_heldEntries += listing.names.size();
            slot.listing = std::move(listing);
            slot.state = State::Read;
            if (m_walkWaits) {
                m_read.notify_one();
            }
            // This reader takes the next folder itself: only the others need waking.
            wakeReaders(queued > 0 ? queued - 1 : 0, lock);
        }
    }

    // Wakes up to `wanted` idle readers, none while they are paused (they would only go back
    // to sleep); `lock` holds m_mutex, and still does on return.
    void wakeReaders(std::size_t wanted, std::unique_lock<std::mutex> &lock)
    {
        if (m_heldEntries >= kMaxHeldEntries) {
            return;
        }
        const std::size_t count = std::min(wanted, m_idleReaders);
        if (count == 0) {
            return;
        }
        lock.unlock();
        for (std::size_t i = 0; i < count; ++i) {
            m_wake.notify_one();
        }
        lock.lock();
    }

    // Queues the folders among the entries of `listing` (read from `diskPath`), the first
    // on top, and gives their number. Links are not followed: the walk reads what they lead
    // to itself.
    std::size_t queueSubfolders(const std::string &diskPath,
                                const std::vector<platform::FileIdentity> &ancestors,
                                const FolderListing &listing)
    {
        std::size_t queued = 0;
        for (std::size_t i = listing.names.size(); i-- > 0;) {
            const std::string &name = listing.names[i];
            const platform::FileInfo &info = listing.infos[i];
            if ((!m_includeHidden && isHidden(name)) || listing.infoErrors[i] ||
                info.type != platform::FileType::Folder ||
                std::find(ancestors.begin(), ancestors.end(), info.identity) != ancestors.end()) {
                continue;
            }
            std::string path = joinPath(diskPath, name);
            if (!m_slots.try_emplace(path).second) {
                continue;
            }
            std::vector<platform::FileIdentity> inside = ancestors;
            inside.push_back(info.identity);
            m_queued.push_back({std::move(path), std::move(inside)});
            ++queued;
        }
        return queued;
    }

    const bool m_includeHidden;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_read;
    std::vector<Queued> m_queued;
    std::unordered_map<std::string, Slot> m_slots;
    std::size_t m_heldEntries = 0;
    std::size_t m_idleReaders = 0;
    bool m_walkWaits = false;
    bool m_stopping = false;
    std::vector<std::thread> m_readers;
};

// Fields: m_options, m_items and m_problems (the output), m_listed (told of each item
// appended; may be empty), m_ancestors (the identity of each folder on the way down from the
// named one, to stop link loops), m_lookAhead (reads folders ahead of the walk, when the
// options ask for it, from the first folder on; m_lookAheadTried once it was started).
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
    // The entry at `diskPath`, with what its folder's listing says it is when it comes from
    // one (`info`, or `infoError` when that could not be told).
    struct Entry {
        const std::string &diskPath;
        const platform::FileInfo *info = nullptr;
        std::error_code infoError;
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
    // Starts the folder readers at the first folder walked, when the options ask for them:
    // a walk of files alone (one large file named) does not wait for their threads.
    void startLookAhead();
    // The entries of a folder in byte order, without "." and "..".
    bool listFolder(const std::string &diskPath, std::vector<std::string> &names);
    // Reports what kept the folder at `diskPath` from being read, whole or at all; false when
    // nothing of it was.
    bool reportListing(const std::string &diskPath, std::error_code error,
                       std::error_code incomplete);

    const WalkOptions &m_options;
    std::vector<DiskItem> &m_items;
    std::vector<WalkProblem> &m_problems;
    const std::function<void(const DiskItem &)> &m_listed;
    std::vector<platform::FileIdentity> m_ancestors;
    std::optional<FolderLookAhead> m_lookAhead;
    bool m_lookAheadTried = false;
};

void Walker::startLookAhead()
{
    if (m_lookAheadTried || m_options.lookAheadThreads == 0 ||
        m_options.recursion == Recursion::None) {
        return;
    }
    m_lookAheadTried = true;
    m_lookAhead.emplace(m_options.lookAheadThreads, m_options.includeHidden);
    if (!m_lookAhead->running()) {
        m_lookAhead.reset();
    }
}

bool Walker::listFolder(const std::string &diskPath, std::vector<std::string> &names)
{
    std::error_code incomplete;
    const std::error_code error = platform::listFolder(diskPath, names, incomplete);
    std::sort(names.begin(), names.end());
    return reportListing(diskPath, error, incomplete);
}

bool Walker::reportListing(const std::string &diskPath, std::error_code error,
                           std::error_code incomplete)
{
    if (error) {
        problem(diskPath, "cannot read the folder: " + error.message());
        return false;
    }
    if (incomplete) {
        problem(diskPath, "cannot read the whole folder: " + incomplete.message());
    }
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
        take(Entry{diskPathOf(base, match), nullptr, {}}, storedPathOf(base, match));
    }
}

bool Walker::lookAt(const Entry &entry, platform::FileInfo &info, std::string &linkTarget)
{
    const std::string &diskPath = entry.diskPath;
    if (entry.info != nullptr) {
        info = *entry.info;
    }
    if (const std::error_code error =
            entry.info != nullptr ? entry.infoError : platform::fileInfo(diskPath, false, info)) {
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
    m_ancestors.push_back(id);
    startLookAhead();
    const FolderListing listing = m_lookAhead ? m_lookAhead->take(diskPath, m_ancestors)
                                              : readFolder(diskPath, m_options.includeHidden);
    if (reportListing(diskPath, listing.error, listing.incomplete)) {
        for (std::size_t i = 0; i < listing.names.size(); ++i) {
            const std::string &name = listing.names[i];
            const std::string entryPath = joinPath(diskPath, name);
            if (!m_options.includeHidden && isHidden(name)) {
                leaveOutHidden(entryPath);
                continue;
            }
            take(Entry{entryPath, &listing.infos[i], listing.infoErrors[i]},
                 joinPath(storedPath, name));
        }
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
