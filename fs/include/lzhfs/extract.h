// extract.h - putting archive members on disk under a target folder without ever writing
// outside it. Every folder on the way is opened relative to its parent without following a
// link, so an existing symbolic link is never followed; a file is decoded into a file without
// a name (else a temporary name) in its final folder and given its name only after its CRC
// matched, never by replacing what another member or someone else put there unless the
// options allow it. In a folder the extraction made itself, where nothing can be lost, a
// file is written under its own name and removed when its CRC fails or an interrupt stops
// it (a kill that cannot be caught leaves the file being written there as far as it got).
// Folder times (and modes) are applied after everything inside them was written. Several
// threads may extract members of one archive at once. Shared by the library's e/x commands
// and the self-extracting program.
#pragma once

#include "lzh/archive_reader.h"
#include "lzh/codec.h"
#include "lzh/member.h"
#include "lzhfs/file_io.h"
#include "lzhfs/safe_path.h"
#include "platform/folder.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace lzhfs {

struct ExtractOptions {
    bool keepPaths = true;        // false: every file lands in the target folder by its name
    bool restoreModes = false;    // permission bits from the archive (never setuid/setgid/sticky)
    bool replaceExisting = false; // an existing file is replaced (else it is kept)
    bool replaceNewer = false;    // with replaceExisting: also when the file on disk is newer
    PathRules pathRules = kHostPathRules; // whose names the paths must make (safe_path.h)
};

enum class ExtractOutcome : char {
    Written, // the file, folder or link is in place
    Skipped, // nothing to do (a folder entry when names only are extracted)
    Kept,    // an existing file was left alone, as the options asked
    Refused, // unsafe name or link target, or something in the way on disk
    Failed,  // the member's data is damaged or unsupported, or writing failed
};

struct ExtractResult {
    ExtractOutcome outcome = ExtractOutcome::Written;
    std::string path;   // where it went, relative to the target folder (the stored path
                        // when the name was refused)
    std::string reason; // why, for every outcome but Written and Skipped
};

// The modification time of a member in Unix seconds (UTC): level-0/1 times, which are local
// times without a zone, are converted with this machine's time zone.
std::int64_t memberTime(const lzh::MemberHeader &member);

// One folder of a lane, open. `madeHere`: this extraction created it, so it held nothing
// when it was made: no stale temporaries to look for, and nothing of anyone's to keep, so a
// file is created there under its own name (exclusively: a name taken by an earlier member,
// or by someone meanwhile, is looked at as anywhere else) and removed again when its data
// turns out damaged. `followsMask`: files created in it get the permission bits asked for
// less the file creation mask (Folder::newFilesFollowTheCreationMask).
struct LaneFolder {
    std::string name;
    platform::Folder folder;
    bool madeHere = false;
    bool followsMask = false;
};

// The folders of the path one thread extracted last, opened one below the other from the
// target folder: chain[i] is component i. Archives list a folder's members together, so most
// members find their folders open already.
struct ExtractLane {
    std::vector<LaneFolder> chain;
};

// Fields: m_options, m_creationMask, m_root (the target folder, open; only read after
// open()), m_lane (the
// single-threaded extract()'s lane), m_folders (folder entries whose time and mode are
// applied by finish(), guarded by m_foldersMutex), m_callCount (members the single-threaded
// extract() was given: their order), m_caseTwins (the paths extracted so far, under Windows
// rules).
// Several threads may extract at once, each with its own lane and reader; open() and finish()
// run alone.
class Extractor {
public:
    Extractor() = default;
    Extractor(const Extractor &) = delete;
    Extractor &operator=(const Extractor &) = delete;

    // Opens `targetFolder` (creating it and its parents when missing; it may itself be a
    // link).
    std::error_code open(const std::string &targetFolder, const ExtractOptions &options);
    // Where `member` goes under the target folder, from its name and type alone (the disk is
    // not looked at). False, with `result` saying why (Refused: an unsafe name or a special
    // file; Skipped: a folder entry when names only are extracted), when it goes nowhere.
    bool placeOf(const lzh::MemberHeader &member, SafePath &path, ExtractResult &result) const;
    // Puts `member` of the archive read by `reader` on disk. `progress` sees the bytes done.
    // Under Windows rules a member whose path differs only in letter case from one extracted
    // before is refused, since Windows would take it for that one.
    ExtractResult extract(lzh::ArchiveReader &reader, const lzh::MemberHeader &member,
                          const lzh::ProgressCallback &progress = {});
    // The same from one of several threads: each passes its own reader and lane. `order` is
    // the member's place in the archive; it orders folder entries of equal depth in finish().
    // Members whose paths overlap (one a folder of the other, or the same path) must not be
    // extracted at the same time, or which one wins is left to chance.
    ExtractResult extract(lzh::ArchiveReader &reader, const lzh::MemberHeader &member,
                          ExtractLane &lane, std::size_t order,
                          const lzh::ProgressCallback &progress = {});
    // Gives the extracted folders their times (and, with restoreModes, their modes),
    // deepest first. Call once after the last member.
    void finish();

private:
    struct FolderEntry {
        SafePath path;
        std::int64_t mtime = 0;
        std::optional<unsigned> mode;
        std::size_t order = 0;
    };

    // Opens (creating when `create`) the folders components[0, count) of `path` in `lane`;
    // returns the last (m_root when count is 0), or null with `reason` set. Without `create`
    // (folders opened to be dated) followsMask is left false: nothing is created in them.
    const LaneFolder *openFolders(ExtractLane &lane, const SafePath &path, std::size_t count,
                                  bool create, std::string &reason) const;
    // Whether an existing entry `name` in `folder` may be replaced; sets `result` otherwise.
    bool mayReplace(const platform::Folder &folder, const std::string &name,
                    const lzh::MemberHeader &member, ExtractResult &result) const;
    // The open folder a file or link at `path` goes into, its stale temporaries removed; null
    // with `result` saying why not.
    const LaneFolder *folderToWriteIn(ExtractLane &lane, const SafePath &path,
                                      ExtractResult &result) const;
    ExtractResult extractFolder(ExtractLane &lane, const SafePath &path,
                                const lzh::MemberHeader &member, std::size_t order);
    ExtractResult extractLink(ExtractLane &lane, const SafePath &path,
                              const lzh::MemberHeader &member) const;
    ExtractResult extractFile(ExtractLane &lane, const SafePath &path, lzh::ArchiveReader &reader,
                              const lzh::MemberHeader &member,
                              const lzh::ProgressCallback &progress) const;
    std::optional<unsigned> modeToRestore(const lzh::MemberHeader &member) const;
    // Whether a file asked for `mode` in `folder` gets exactly that, so that nothing needs
    // setting after.
    bool createdExactly(const LaneFolder &folder, unsigned mode) const;
    // Removes the stale temporaries in `folder` the first time a member is written there.
    void tidyOnce(const platform::Folder &folder) const;

    ExtractOptions m_options;
    std::optional<unsigned> m_creationMask; // the process's, read by open()
    LaneFolder m_root;
    ExtractLane m_lane;
    std::mutex m_foldersMutex;
    std::vector<FolderEntry> m_folders;
    std::size_t m_callCount = 0;
    CaseTwins m_caseTwins;
    mutable std::mutex m_tidiedMutex;
    mutable std::set<std::pair<std::uint64_t, std::uint64_t>> m_tidied; // folder identities
};

} // namespace lzhfs
