// extract.cpp - the extractor: safe folder walking with openat, temporary names, CRC before
// rename, times and modes.
#include "unlha/extract.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace unlha {

namespace {

// Permission bits that may be restored: never setuid, setgid or sticky.
constexpr unsigned kPermissionBits = 0777;
// The top four bits of a Unix mode hold the file type, the rest permissions and flags: 0x81A4
// (octal 100644) masks to 0x8000, a regular file.
constexpr unsigned kTypeMask = 0xF000;
constexpr unsigned kTypeRegular = 0x8000;
constexpr unsigned kTypeFolder = 0x4000;
constexpr unsigned kTypeLink = 0xA000;
// DOS attribute "read-only" (docs/format.md "4.3 Attributes").
constexpr std::uint16_t kDosReadOnly = 0x01;

// A temporary name that does not depend on the member's name, so it stays short whatever
// the name's length. Created exclusively; a clash only costs another try.
std::string temporaryName()
{
    // One generator per thread, seeded on that thread's first call, so lanes working at the same
    // time draw names without a lock.
    thread_local std::mt19937_64 random{randomBits()};
    char name[32];
    // Four characters, sixteen hex digits and four more make 24, which with the terminator fits
    // the 32 bytes.
    std::snprintf(name, sizeof name, ".lzh%016llx.tmp", static_cast<unsigned long long>(random()));
    return name;
}

// A mode without type bits carries permissions only and is not special: 0x01A4 gives type 0 and
// false, while 0x21B6, a character device, gives 0x2000 and true.
bool isSpecialType(unsigned mode)
{
    const unsigned type = mode & kTypeMask;
    return type != 0 && type != kTypeRegular && type != kTypeFolder && type != kTypeLink;
}

struct timespec secondsToTimespec(std::int64_t seconds)
{
    struct timespec ts {};
    ts.tv_sec = static_cast<time_t>(seconds);
    return ts;
}

// What stands at `name` in `folder`, for messages; empty when nothing does.
std::string describeEntry(int folder, const std::string &name)
{
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW makes a link describe itself instead of what it points to.
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return {};
    }
    if (S_ISLNK(st.st_mode)) {
        return "a symbolic link";
    }
    if (S_ISDIR(st.st_mode)) {
        return "a folder";
    }
    return "a file";
}

} // namespace

// Gives the member's time as seconds since the epoch in UTC, converting it only when the header
// marks it as local. The newer-than check and the time stamps both go through here, so they
// compare and set the same value.
std::int64_t memberTime(const lzh::MemberHeader &member)
{
    if (!member.mtimeIsLocal) {
        return member.mtime;
    }
    // The engine read the local wall-clock time as if it were UTC: take that wall-clock
    // time apart again and read it in the local zone.
    const time_t asUtc = static_cast<time_t>(member.mtime);
    struct tm wall {};
    if (gmtime_r(&asUtc, &wall) == nullptr) {
        return member.mtime;
    }
    // gmtime_r leaves tm_isdst at 0, which would shift summer times by an hour; -1 lets mktime
    // decide from the date. In a zone two hours ahead of UTC, a stored 12:00 becomes 10:00 UTC.
    wall.tm_isdst = -1;
    const time_t local = mktime(&wall);
    return local == static_cast<time_t>(-1) ? member.mtime : static_cast<std::int64_t>(local);
}

// Must succeed before anything is extracted, since folder walks start at m_root. It drops what an
// earlier run left behind and returns 0 or an errno. Links in the target path itself are followed;
// only the folders below it are opened with O_NOFOLLOW.
int Extractor::open(const std::string &targetFolder, const ExtractOptions &options)
{
    m_options = options;
    // The cached descriptors belong to the previous root; kept, they could match by name and lead
    // into the old tree.
    m_lane.chain.clear();
    m_folders.clear();
    m_callCount = 0;
    const std::string folder = targetFolder.empty() ? "." : targetFolder;
    if (const int error = createFolders(folder); error != 0) {
        return error;
    }
    m_root.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return m_root.valid() ? 0 : errno;
}

// Returns a descriptor for the folder named by the first `count` components, or -1 with `reason`
// set. The descriptor stays owned by the lane's chain (by m_root when `count` is 0), so callers
// must not close it, and the next walk on the same lane may.
int Extractor::openFolders(ExtractLane &lane, const SafePath &path, std::size_t count, bool create,
                           std::string &reason) const
{
    auto &chain = lane.chain;
    std::size_t same = 0;
    // Reuses the folders shared with the previous walk. With a, b, c in the chain and a/b/d
    // wanted, `same` ends at 2: c is closed by the resize below and only d is opened, relative to
    // b.
    while (same < chain.size() && same < count && chain[same].first == path.components[same]) {
        ++same;
    }
    chain.resize(same);
    int parent = same == 0 ? m_root.get() : chain[same - 1].second.get();
    for (std::size_t i = same; i < count; ++i) {
        const std::string &name = path.components[i];
        // EEXIST is no failure: an earlier member or another lane may have made the folder.
        // Whether the entry really is a folder is settled by the openat that follows.
        if (create && ::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
            reason = "cannot create folder " + name + ": " + systemErrorText(errno);
            return -1;
        }
        // Each component is opened by itself, relative to its parent, because O_NOFOLLOW covers
        // only the last part of a path. A link at any level therefore fails here instead of
        // redirecting the walk.
        UniqueFd fd(
            ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid()) {
            // Saved first, because describeEntry makes a system call of its own that can overwrite
            // errno.
            const int error = errno;
            const std::string what = describeEntry(parent, name);
            // If nothing or a folder stands there, the system's error is the useful explanation;
            // otherwise the message names what blocks the way.
            reason = (what.empty() || what == "a folder")
                         ? "cannot open folder " + name + ": " + systemErrorText(error)
                         : "'" + name + "' on the way is " + what + ", not a folder";
            return -1;
        }
        // Read before the move, which leaves `fd` holding -1.
        parent = fd.get();
        chain.emplace_back(name, std::move(fd));
    }
    return parent;
}

// Decides whether the final name may be taken over, and fills in `result` only when it returns
// false. The entry itself is examined, so an existing link counts like a file: the later rename
// replaces the link and leaves its target alone.
bool Extractor::mayReplace(int folder, const std::string &name, const lzh::MemberHeader &member,
                           ExtractResult &result) const
{
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return true; // nothing there
    }
    if (S_ISDIR(st.st_mode)) {
        result.outcome = ExtractOutcome::Refused;
        result.reason = "a folder of that name is in the way";
        return false;
    }
    if (!m_options.replaceExisting) {
        result.outcome = ExtractOutcome::Kept;
        result.reason = "exists, kept";
        return false;
    }
    // Compares whole seconds, and equal times do not count as newer: a file at 1000.9 s against a
    // member at 1000 is replaced, one at 1001 is kept.
    if (!m_options.replaceNewer && st.st_mtim.tv_sec > memberTime(member)) {
        result.outcome = ExtractOutcome::Kept;
        result.reason = "the file on disk is newer, kept";
        return false;
    }
    return true;
}

// An empty result means the permissions stay as creation and the umask left them. A stored Unix
// mode wins over the DOS attribute; for instance octal 104755 loses its setuid bit and becomes
// 0755.
std::optional<unsigned> Extractor::modeToRestore(const lzh::MemberHeader &member) const
{
    if (!m_options.restoreModes) {
        return std::nullopt;
    }
    if (member.unixMode) {
        return *member.unixMode & kPermissionBits;
    }
    if (member.dosAttributes & kDosReadOnly) {
        // Folders keep their execute bits, without which they could not be entered.
        return member.isDirectory() ? 0555u : 0444u;
    }
    return std::nullopt;
}

// Turns the stored path into the one to use, or returns false with `result` ready to hand back. It
// runs before the disk is touched.
bool Extractor::placeOf(const lzh::MemberHeader &member, SafePath &path,
                        ExtractResult &result) const
{
    if (!makeSafePath(member.path, path, result.reason)) {
        result.outcome = ExtractOutcome::Refused;
        result.path = member.path;
        return false;
    }
    if (!m_options.keepPaths) {
        // A member may report itself as both folder and link; it then counts as a link, in the
        // same order as the dispatch in extract().
        if (member.isDirectory() && !member.isSymlink()) {
            result.outcome = ExtractOutcome::Skipped;
            result.path = path.joined();
            return false;
        }
        // Leaves only the last component, so a/b/c.txt lands as c.txt directly in the target
        // folder. There must be at least one component.
        path.components.erase(path.components.begin(), path.components.end() - 1);
    }
    if (member.unixMode && isSpecialType(*member.unixMode)) {
        result.outcome = ExtractOutcome::Refused;
        result.path = path.joined();
        result.reason = "not a file, folder or link; not created";
        return false;
    }
    return true;
}

// The form for a single caller: it uses the extractor's own lane and numbers the calls itself, so
// that finish() can tell which of two entries for one folder came later.
ExtractResult Extractor::extract(lzh::ArchiveReader &reader, const lzh::MemberHeader &member,
                                 const lzh::ProgressCallback &progress)
{
    return extract(reader, member, m_lane, m_callCount++, progress);
}

ExtractResult Extractor::extract(lzh::ArchiveReader &reader, const lzh::MemberHeader &member,
                                 ExtractLane &lane, std::size_t order,
                                 const lzh::ProgressCallback &progress)
{
    ExtractResult result;
    SafePath path;
    if (!placeOf(member, path, result)) {
        return result;
    }
    if (member.isSymlink()) {
        return extractLink(lane, path, member);
    }
    if (member.isDirectory()) {
        return extractFolder(lane, path, member, order);
    }
    return extractFile(lane, path, reader, member, progress);
}

// Only creates the folder and notes its time and mode for finish(). Set now, the time would change
// with each entry added later, and a read-only mode could keep those entries out.
ExtractResult Extractor::extractFolder(ExtractLane &lane, const SafePath &path,
                                       const lzh::MemberHeader &member, std::size_t order)
{
    ExtractResult result;
    result.path = path.joined();
    if (openFolders(lane, path, path.components.size(), true, result.reason) < 0) {
        result.outcome = ExtractOutcome::Refused;
        return result;
    }
    // m_folders is shared between lanes. The walk above needs no lock because each chain belongs
    // to its own lane.
    const std::lock_guard lock(m_foldersMutex);
    m_folders.push_back(FolderEntry{path, memberTime(member), modeToRestore(member), order});
    return result;
}

ExtractResult Extractor::extractLink(ExtractLane &lane, const SafePath &path,
                                     const lzh::MemberHeader &member) const
{
    ExtractResult result;
    result.path = path.joined();
    // The target is judged before any folder is created, so a refused link leaves nothing behind.
    if (!linkStaysInside(path, member.linkTarget, result.reason)) {
        result.outcome = ExtractOutcome::Refused;
        return result;
    }
    // Leaves out the last component, which is the link's own name; extractFile does the same.
    const int folder = openFolders(lane, path, path.components.size() - 1, true, result.reason);
    if (folder < 0) {
        result.outcome = ExtractOutcome::Refused;
        return result;
    }
    const std::string name(path.name());
    if (!mayReplace(folder, name, member, result)) {
        return result;
    }
    std::string temp = temporaryName();
    // symlinkat never replaces an entry but fails with EEXIST, so a taken name just leads to a new
    // one.
    while (::symlinkat(member.linkTarget.c_str(), folder, temp.c_str()) != 0) {
        if (errno != EEXIST) {
            result.outcome = ExtractOutcome::Failed;
            result.reason = "cannot create the link: " + systemErrorText(errno);
            return result;
        }
        temp = temporaryName();
    }
    // UTIME_OMIT leaves the access time alone; only the modification time is set.
    const struct timespec times[2] = {{0, UTIME_OMIT}, secondsToTimespec(memberTime(member))};
    ::utimensat(folder, temp.c_str(), times, AT_SYMLINK_NOFOLLOW); // a link's time is a nicety
    if (::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) {
        result.outcome = ExtractOutcome::Failed;
        result.reason = "cannot put the link in place: " + systemErrorText(errno);
        ::unlinkat(folder, temp.c_str(), 0);
    }
    return result;
}

// Writes the data under a temporary name in the destination folder and renames it only after
// extraction, flush, mode and time are done. Until then an existing file of the final name keeps
// its contents.
ExtractResult Extractor::extractFile(ExtractLane &lane, const SafePath &path,
                                     lzh::ArchiveReader &reader, const lzh::MemberHeader &member,
                                     const lzh::ProgressCallback &progress) const
{
    ExtractResult result;
    result.path = path.joined();
    const int folder = openFolders(lane, path, path.components.size() - 1, true, result.reason);
    if (folder < 0) {
        result.outcome = ExtractOutcome::Refused;
        return result;
    }
    const std::string name(path.name());
    if (!mayReplace(folder, name, member, result)) {
        return result;
    }
    std::string temp;
    UniqueFd fd;
    while (!fd.valid()) {
        temp = temporaryName();
        // O_EXCL guarantees a new file. The umask reduces 0666, and that result stands when
        // modeToRestore() has nothing to restore.
        fd.reset(::openat(folder, temp.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd.valid() && errno != EEXIST) {
            result.outcome = ExtractOutcome::Failed;
            result.reason = "cannot create a file in its folder: " + systemErrorText(errno);
            return result;
        }
    }
    // The caller builds the message before this runs, so a reason made from errno is complete
    // before unlinkat can change it.
    const auto fail = [&](std::string reason) {
        ::unlinkat(folder, temp.c_str(), 0);
        result.outcome = ExtractOutcome::Failed;
        result.reason = std::move(reason);
        return result;
    };
    FileSink sink(std::move(fd));
    lzh::Status status = reader.extract(member, sink, progress);
    // The last bytes may still sit in the sink's buffer. They have to be written before the time
    // is set, since a later write would move it again.
    if (status == lzh::Status::Ok) {
        status = sink.flush();
    }
    if (status != lzh::Status::Ok) {
        // A failed write is the disk's fault, not the archive's: say what the system said.
        const bool writeFailed = sink.lastError() != 0;
        return fail(writeFailed ? "cannot write: " + systemErrorText(sink.lastError())
                                : std::string(lzh::statusText(status)));
    }
    if (const std::optional<unsigned> mode = modeToRestore(member)) {
        ::fchmod(sink.fd(), *mode);
    }
    const struct timespec times[2] = {{0, UTIME_OMIT}, secondsToTimespec(memberTime(member))};
    ::futimens(sink.fd(), times);
    if (::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) {
        return fail("cannot put the file in place: " + systemErrorText(errno));
    }
    return result;
}

// Applies the postponed folder times and modes. It reads m_folders without the lock, so every lane
// must have finished.
void Extractor::finish()
{
    m_lane.chain.clear();
    // Deepest first, so that a folder made read-only does not stop its subfolders' turn; in
    // archive order among equals, so that of two entries of one folder the later one counts.
    std::sort(m_folders.begin(), m_folders.end(), [](const FolderEntry &a, const FolderEntry &b) {
        // For example a/b/c is handled before a/b, and a/b before a.
        if (a.path.components.size() != b.path.components.size()) {
            return a.path.components.size() > b.path.components.size();
        }
        return a.order < b.order;
    });
    for (const FolderEntry &entry : m_folders) {
        std::string reason;
        // Nothing is created here, so a folder that has disappeared is passed over.
        const int fd = openFolders(m_lane, entry.path, entry.path.components.size(), false, reason);
        if (fd < 0) {
            continue; // removed or replaced meanwhile: nothing of ours to date
        }
        const struct timespec times[2] = {{0, UTIME_OMIT}, secondsToTimespec(entry.mtime)};
        ::futimens(fd, times);
        if (entry.mode) {
            ::fchmod(fd, *entry.mode);
        }
    }
    m_folders.clear();
    m_lane.chain.clear();
}

} // namespace unlha
