// extract.cpp - the extractor: folders opened one inside the other by name, temporary
// names, CRC before rename, times and modes.
#include "lzhfs/extract.h"

#include "lzhfs/temporaries.h"

#include "platform/clock.h"

#include <algorithm>
#include <cstdio>

namespace lzhfs {

namespace {

// Permission bits that may be restored: never setuid, setgid or sticky.
constexpr unsigned kPermissionBits = 0777;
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
    return lzhfs::temporaryName(kExtractStem);
}

// Creates the file of a member in `folder` with permission bits `permissions` (the file
// creation mask applies): without a name where the file system allows, else under a
// temporary name, which goes into `temp`.
std::error_code createMemberFile(const platform::Folder &folder, unsigned permissions,
                                 platform::File &file, std::string &temp)
{
    std::error_code error = folder.createUnnamedFile(permissions, file);
    while (error == std::errc::operation_not_supported || error == std::errc::file_exists) {
        temp = temporaryName();
        error = folder.createFile(temp, permissions, file);
    }
    return error;
}

bool isSpecialType(unsigned mode)
{
    const unsigned type = mode & kTypeMask;
    return type != 0 && type != kTypeRegular && type != kTypeFolder && type != kTypeLink;
}

// What stands at `name` in `folder`, for messages; empty when nothing does.
std::string describeEntry(const platform::Folder &folder, const std::string &name)
{
    platform::FileInfo info;
    if (folder.entryInfo(name, info)) {
        return {};
    }
    if (info.type == platform::FileType::Link) {
        return "a symbolic link";
    }
    if (info.type == platform::FileType::Folder) {
        return "a folder";
    }
    return "a file";
}

// A file of a member being written: where it goes, and the mode it gets (`modeAtCreation`:
// asked for when it is created, which gives it exactly).
struct NewFile {
    const platform::Folder &folder;
    const std::string &name;
    const lzh::MemberHeader &member;
    std::optional<unsigned> mode;
    bool modeAtCreation = false;

    unsigned permissions() const { return modeAtCreation ? *mode : 0666; }
};

// `result` failed for `reason`, or as it was when there is none.
ExtractResult failedIf(std::string reason, ExtractResult result)
{
    if (!reason.empty()) {
        result.outcome = ExtractOutcome::Failed;
        result.reason = std::move(reason);
    }
    return result;
}

// Decodes the member through `sink` and writes out what is left in it; empty when the data
// came out whole, else why not.
std::string decodeInto(const NewFile &made, FileSink &sink, lzh::ArchiveReader &reader,
                       const lzh::ProgressCallback &progress)
{
    lzh::Status status = reader.extract(made.member, sink, progress);
    if (status == lzh::Status::Ok) {
        status = sink.flush();
    }
    if (status == lzh::Status::Ok) {
        return {};
    }
    // A failed write is the disk's fault, not the archive's: say what the system said.
    const std::error_code writeError = sink.lastError();
    return writeError ? "cannot write: " + writeError.message()
                      : std::string(lzh::statusText(status));
}

// The mode and time are restored as well as the system allows; the data is what counts.
void giveModeAndTime(const NewFile &made, const platform::File &file)
{
    if (made.mode && !made.modeAtCreation) {
        file.setPermissions(*made.mode);
    }
    file.setModified(memberTime(made.member));
}

// Removes `name` from `folder` when it is still `file`, not what someone may have put in its
// place since.
void removeIfItIsStill(const platform::Folder &folder, const std::string &name,
                       const platform::File &file)
{
    platform::FileInfo ours;
    platform::FileInfo there;
    if (!file.info(ours) && !folder.entryInfo(name, there) && there.identity == ours.identity) {
        folder.remove(name);
    }
}

// Writes the member into `file`, created under its own name in a folder the extraction made;
// removes it again when the data is damaged. Returns why it failed, or empty.
std::string writeUnderItsName(const NewFile &made, platform::File file, lzh::ArchiveReader &reader,
                              const lzh::ProgressCallback &progress)
{
    FileSink sink(std::move(file));
    std::string failure = decodeInto(made, sink, reader, progress);
    if (!failure.empty()) {
        removeIfItIsStill(made.folder, made.name, sink.file());
        return failure;
    }
    giveModeAndTime(made, sink.file());
    return {};
}

// Gives the written file `file` the name `name` in `folder`, replacing what is there: a file
// without a name (`temp` empty) is linked as `name` when that is free, else under a temporary
// name first, which is then renamed over `name`.
std::error_code putInPlace(const platform::Folder &folder, const platform::File &file,
                           std::string &temp, const std::string &name)
{
    if (temp.empty()) {
        std::error_code error = folder.linkFile(file, name);
        if (error != std::errc::file_exists) {
            return error;
        }
        do {
            temp = temporaryName();
            error = folder.linkFile(file, temp);
        } while (error == std::errc::file_exists);
        if (error) {
            temp.clear();
            return error;
        }
    }
    return folder.rename(temp, name);
}

// Writes the member into a file without a name (else under a temporary one) and gives it its
// name once the data came out whole. Returns why it failed, or empty.
std::string writeAside(const NewFile &made, lzh::ArchiveReader &reader,
                       const lzh::ProgressCallback &progress)
{
    std::string temp; // stays empty while the file has no name
    platform::File file;
    if (const std::error_code error =
            createMemberFile(made.folder, made.permissions(), file, temp)) {
        return "cannot create a file in its folder: " + error.message();
    }
    FileSink sink(std::move(file));
    std::string failure = decodeInto(made, sink, reader, progress);
    if (failure.empty()) {
        giveModeAndTime(made, sink.file());
        if (const std::error_code error = putInPlace(made.folder, sink.file(), temp, made.name)) {
            failure = "cannot put the file in place: " + error.message();
        }
    }
    if (!failure.empty() && !temp.empty()) {
        made.folder.remove(temp);
    }
    return failure;
}

} // namespace

std::int64_t memberTime(const lzh::MemberHeader &member)
{
    if (!member.mtimeIsLocal) {
        return member.mtime;
    }
    // The engine read the local wall-clock time as if it were UTC.
    return platform::localWallTimeToUtc(member.mtime);
}

std::error_code Extractor::open(const std::string &targetFolder, const ExtractOptions &options)
{
    m_options = options;
    m_lane.chain.clear();
    m_folders.clear();
    m_callCount = 0;
    m_caseTwins.clear();
    m_tidied.clear();
    const std::string folder = targetFolder.empty() ? "." : targetFolder;
    if (const std::error_code error = createFolders(folder)) {
        return error;
    }
    m_creationMask = platform::fileCreationMask();
    if (const std::error_code error = platform::openFolder(folder, m_root.folder)) {
        return error;
    }
    m_root.followsMask = m_root.folder.newFilesFollowTheCreationMask();
    return {};
}

const LaneFolder *Extractor::openFolders(ExtractLane &lane, const SafePath &path, std::size_t count,
                                         bool create, std::string &reason) const
{
    auto &chain = lane.chain;
    std::size_t same = 0;
    while (same < chain.size() && same < count && chain[same].name == path.components[same]) {
        ++same;
    }
    chain.resize(same);
    const LaneFolder *parent = same == 0 ? &m_root : &chain[same - 1];
    for (std::size_t i = same; i < count; ++i) {
        const std::string &name = path.components[i];
        const std::error_code made = create ? parent->folder.createChild(name)
                                            : std::make_error_code(std::errc::file_exists);
        if (made && made != std::errc::file_exists) {
            reason = "cannot create folder " + name + ": " + made.message();
            return nullptr;
        }
        platform::Folder folder;
        if (const std::error_code error = parent->folder.openChild(name, folder)) {
            const std::string what = describeEntry(parent->folder, name);
            reason = (what.empty() || what == "a folder")
                         ? "cannot open folder " + name + ": " + error.message()
                         : "'" + name + "' on the way is " + what + ", not a folder";
            return nullptr;
        }
        // A folder made here takes its parent's default access list, if any, as its own: the
        // parent's answer is its answer. Folders only opened to be dated need none.
        const bool madeHere = !made;
        const bool followsMask =
            create && (madeHere ? parent->followsMask : folder.newFilesFollowTheCreationMask());
        chain.push_back(LaneFolder{name, std::move(folder), madeHere, followsMask});
        parent = &chain.back();
    }
    return parent;
}

bool Extractor::mayReplace(const platform::Folder &folder, const std::string &name,
                           const lzh::MemberHeader &member, ExtractResult &result) const
{
    platform::FileInfo info;
    if (folder.entryInfo(name, info)) {
        return true; // nothing there
    }
    if (info.type == platform::FileType::Folder) {
        result.outcome = ExtractOutcome::Refused;
        result.reason = "a folder of that name is in the way";
        return false;
    }
    if (!m_options.replaceExisting) {
        result.outcome = ExtractOutcome::Kept;
        result.reason = "exists, kept";
        return false;
    }
    if (!m_options.replaceNewer && info.modified > memberTime(member)) {
        result.outcome = ExtractOutcome::Kept;
        result.reason = "the file on disk is newer, kept";
        return false;
    }
    return true;
}

std::optional<unsigned> Extractor::modeToRestore(const lzh::MemberHeader &member) const
{
    if (!m_options.restoreModes) {
        return std::nullopt;
    }
    if (member.unixMode) {
        return *member.unixMode & kPermissionBits;
    }
    if (member.dosAttributes & kDosReadOnly) {
        return member.isDirectory() ? 0555u : 0444u;
    }
    return std::nullopt;
}

bool Extractor::createdExactly(const LaneFolder &folder, unsigned mode) const
{
    return folder.followsMask && m_creationMask && (mode & *m_creationMask) == 0;
}

bool Extractor::placeOf(const lzh::MemberHeader &member, SafePath &path,
                        ExtractResult &result) const
{
    if (const platform::Failure refused = makeSafePath(member.path, path, m_options.pathRules)) {
        result.reason = refused.why();
        result.outcome = ExtractOutcome::Refused;
        result.path = member.path;
        return false;
    }
    if (!m_options.keepPaths) {
        if (member.isDirectory() && !member.isSymlink()) {
            result.outcome = ExtractOutcome::Skipped;
            result.path = path.joined();
            return false;
        }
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
    if (m_options.pathRules == PathRules::Windows) {
        const std::string twin =
            m_caseTwins.claim(path, member.isDirectory() && !member.isSymlink());
        if (!twin.empty()) {
            result.outcome = ExtractOutcome::Refused;
            result.path = path.joined();
            result.reason = "differs from " + twin +
                            " only in letter case, which Windows takes for the same name";
            return result;
        }
    }
    if (member.isSymlink()) {
        return extractLink(lane, path, member);
    }
    if (member.isDirectory()) {
        return extractFolder(lane, path, member, order);
    }
    return extractFile(lane, path, reader, member, progress);
}

ExtractResult Extractor::extractFolder(ExtractLane &lane, const SafePath &path,
                                       const lzh::MemberHeader &member, std::size_t order)
{
    ExtractResult result;
    result.path = path.joined();
    if (openFolders(lane, path, path.components.size(), true, result.reason) == nullptr) {
        result.outcome = ExtractOutcome::Refused;
        return result;
    }
    const std::lock_guard lock(m_foldersMutex);
    m_folders.push_back(FolderEntry{path, memberTime(member), modeToRestore(member), order});
    return result;
}

const LaneFolder *Extractor::folderToWriteIn(ExtractLane &lane, const SafePath &path,
                                             ExtractResult &result) const
{
    const LaneFolder *folder =
        openFolders(lane, path, path.components.size() - 1, true, result.reason);
    if (folder == nullptr) {
        result.outcome = ExtractOutcome::Refused;
        return nullptr;
    }
    if (!folder->madeHere) {
        tidyOnce(folder->folder);
    }
    return folder;
}

void Extractor::tidyOnce(const platform::Folder &folder) const
{
    platform::FileInfo info;
    if (folder.info(info)) {
        return;
    }
    {
        const std::lock_guard lock(m_tidiedMutex);
        if (!m_tidied.emplace(info.identity.volume, info.identity.index).second) {
            return;
        }
    }
    removeStaleTemporaries(folder, kExtractStem);
}

ExtractResult Extractor::extractLink(ExtractLane &lane, const SafePath &path,
                                     const lzh::MemberHeader &member) const
{
    ExtractResult result;
    result.path = path.joined();
    if (const platform::Failure refused =
            linkStaysInside(path, member.linkTarget, m_options.pathRules)) {
        result.reason = refused.why();
        result.outcome = ExtractOutcome::Refused;
        return result;
    }
    const std::string name(path.name());
    const LaneFolder *in = folderToWriteIn(lane, path, result);
    if (in == nullptr || !mayReplace(in->folder, name, member, result)) {
        return result;
    }
    const platform::Folder *folder = &in->folder;
    std::string temp = temporaryName();
    while (const std::error_code error = folder->createLink(temp, member.linkTarget)) {
        if (error != std::errc::file_exists) {
            result.outcome = ExtractOutcome::Failed;
            result.reason = "cannot create the link: " + error.message();
            return result;
        }
        temp = temporaryName();
    }
    // A link's time is a nicety: a failure to set it goes unreported.
    folder->setEntryModified(temp, memberTime(member));
    if (const std::error_code error = folder->rename(temp, name)) {
        result.outcome = ExtractOutcome::Failed;
        result.reason = "cannot put the link in place: " + error.message();
        folder->remove(temp);
    }
    return result;
}

ExtractResult Extractor::extractFile(ExtractLane &lane, const SafePath &path,
                                     lzh::ArchiveReader &reader, const lzh::MemberHeader &member,
                                     const lzh::ProgressCallback &progress) const
{
    ExtractResult result;
    result.path = path.joined();
    const LaneFolder *in = folderToWriteIn(lane, path, result);
    if (in == nullptr) {
        return result;
    }
    const std::string name(path.name());
    const std::optional<unsigned> mode = modeToRestore(member);
    // A mode the creation gives exactly is asked for then, and needs no setting after.
    const NewFile made{in->folder, name, member, mode, mode && createdExactly(*in, *mode)};
    if (in->madeHere) {
        platform::File file;
        const std::error_code error = in->folder.createFile(name, made.permissions(), file);
        if (!error) {
            return failedIf(writeUnderItsName(made, std::move(file), reader, progress),
                            std::move(result));
        }
        if (error != std::errc::file_exists) {
            return failedIf("cannot create the file: " + error.message(), std::move(result));
        }
        // An earlier member took the name, or someone else did meanwhile: as anywhere else.
    }
    if (!mayReplace(in->folder, name, member, result)) {
        return result;
    }
    return failedIf(writeAside(made, reader, progress), std::move(result));
}

void Extractor::finish()
{
    m_lane.chain.clear();
    // Deepest first, so that a folder made read-only does not stop its subfolders' turn; in
    // archive order among equals, so that of two entries of one folder the later one counts.
    std::sort(m_folders.begin(), m_folders.end(), [](const FolderEntry &a, const FolderEntry &b) {
        if (a.path.components.size() != b.path.components.size()) {
            return a.path.components.size() > b.path.components.size();
        }
        return a.order < b.order;
    });
    for (const FolderEntry &entry : m_folders) {
        std::string reason;
        const LaneFolder *folder =
            openFolders(m_lane, entry.path, entry.path.components.size(), false, reason);
        if (folder == nullptr) {
            continue; // removed or replaced meanwhile: nothing of ours to date
        }
        // As for files, the time and mode are restored as well as the system allows.
        folder->folder.setModified(entry.mtime);
        if (entry.mode) {
            folder->folder.setPermissions(*entry.mode);
        }
    }
    m_folders.clear();
    m_lane.chain.clear();
}

} // namespace lzhfs
