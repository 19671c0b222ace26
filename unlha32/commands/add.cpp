// add.cpp - the a and u commands: the new archive is the old one's members in their order,
// each copied byte for byte unless a new file of the same stored path replaces it, followed
// by the new files that replace nothing. It is written beside the archive under a temporary
// name and renamed over it only when complete; any failure leaves the old archive as it was.
#include "commands/commands.h"
#include "commands/packer.h"
#include "walk.h"

#include "lzhfs/extract.h"
#include "unlha32.h"

#include "lzh/archive_writer.h"
#include "lzh/header.h"
#include "lzh/names.h"
#include "platform/clock.h"
#include "platform/file_info.h"
#include "platform/path.h"

#include <optional>
#include <string_view>
#include <unordered_map>

namespace unlha {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// DOS attribute bits (docs/format.md "4.3 Attributes").
constexpr std::uint16_t kDosReadOnly = 0x01;
constexpr std::uint16_t kDosHidden = 0x02;
constexpr std::uint16_t kDosFolder = 0x10;
constexpr std::uint16_t kDosArchive = 0x20;

// One member of the new archive: an old member copied, or a new item (which may take the
// place of an old member, kept as the fallback when the item cannot be read).
struct PlanEntry {
    std::size_t member = kNone;
    std::size_t item = kNone;
};

lzh::MemberHeader headerFor(const DiskItem &item)
{
    lzh::MemberHeader header;
    header.path = item.storedPath;
    header.mtime = item.mtime;
    header.unixMode = static_cast<std::uint16_t>(item.mode);
    if (item.uid <= 0xFFFF) {
        header.uid = static_cast<std::uint16_t>(item.uid);
    }
    if (item.gid <= 0xFFFF) {
        header.gid = static_cast<std::uint16_t>(item.gid);
    }
    header.dosAttributes = item.kind == ItemKind::Folder ? kDosFolder : kDosArchive;
    if (lzhfs::nameOf(item.storedPath).starts_with('.')) {
        header.dosAttributes |= kDosHidden;
    }
    if ((item.mode & 0200) == 0) {
        header.dosAttributes |= kDosReadOnly;
    }
    header.linkTarget = item.linkTarget;
    return header;
}

// The local time zone's offset east of UTC at `time`, for the MS-DOS times of levels 0/1.
std::int32_t localOffsetAt(std::int64_t time)
{
    return platform::localOffsetAt(time);
}

// The report's reason for a file that could not be read when its turn came.
std::string unreadableText(std::error_code error)
{
    return (error == std::errc::no_such_file_or_directory ? std::string("vanished")
                                                          : "cannot read: " + error.message()) +
           ", skipped";
}

// State of one adding command. Fields: m_context, m_old (the archive as it was; no source
// when there was none), m_items (what the walk found), m_plan (the new archive, member by
// member), m_packer (compresses the files; made before the walk when the new archive holds
// the items in the order found, so that compressing overlaps walking), m_jobOf (for each item
// compressed in memory, its index in the packer; kNone for the rest), m_out (the temporary
// file), counters for the summary, m_result.
class AddCommand {
public:
    explicit AddCommand(CommandContext &context) : m_context(context), m_line(context.line) {}
    int run();

private:
    bool readOldArchive();
    WalkOptions walkOptions() const;
    // The workers that compress while the walk goes on: all but one for the walk and one for
    // each folder reader, when that leaves two or more. A walk sharing a processor with a
    // worker was about half as fast (the tree's walk at -jp3 on three processors: median 100 ms,
    // 48 with two workers), and the workers wait on what it finds.
    static unsigned workersWhileWalking(unsigned workers, unsigned readers);
    void walk();
    // Moves the storable items of `found` into m_items, the first of each stored path only;
    // `jobOfFound` is each one's job in the packer when it was handed over during the walk.
    void keepFirstOfEachPath(std::vector<DiskItem> &found,
                             const std::vector<std::size_t> &jobOfFound);
    void makePlan();
    // Plans the old members in their order, each kept or replaced by the item of its path;
    // marks the items so placed.
    void planOldMembers(std::vector<bool> &placed);
    // True when a header can hold the item, with what it cannot keep of it in `caveats`;
    // otherwise reports it as skipped.
    bool storable(const DiskItem &item, std::vector<lzh::HeaderCaveat> &caveats);
    // Warns about what the member's header cannot keep of item `item` as it is.
    void reportCaveats(std::size_t item, const lzh::HeaderWriteOptions &options);
    // Warns about names that differ only in Unicode normalisation.
    void warnCanonicalTwins();
    std::string_view plannedPath(const PlanEntry &entry) const;
    bool write();
    // Creates the temporary file beside the archive and the writer over it.
    bool createOutput();
    // Gives the packer the files read whole (unless they were handed to it during the walk)
    // and starts all its workers when large files will be streamed.
    void preparePacker();
    // Finishes the archive and renames it into place; false when there is nothing to write.
    bool finishArchive();
    // Writes the new member of plan entry `entry`; false on a fatal failure.
    bool writeItem(const PlanEntry &entry, Packer &packer);
    bool writePacked(const DiskItem &item, const PackedFile &packed,
                     const lzh::HeaderWriteOptions &options);
    // Streams a large file into the archive, its pieces compressed by `packer`'s workers;
    // sets `skipped` when the file could not be read.
    bool writeStreamed(const DiskItem &item, const lzh::HeaderWriteOptions &options, Packer &packer,
                       bool &skipped);
    bool copyOld(std::size_t member);
    bool writeFailed(const std::string &what);
    lzh::HeaderWriteOptions headerOptions(const DiskItem &item) const;
    lzh::EncodeOptions encodeOptions() const;
    void reportAdded(const PlanEntry &entry, std::uint64_t originalSize, std::uint64_t packedSize);
    // Warns when a file's size changed while it was packed: `read` bytes of it were stored,
    // and it has `now` bytes after reading.
    void warnIfChanged(const DiskItem &item, std::uint64_t read, std::uint64_t now);

    CommandContext &m_context;
    const CommandLine &m_line;
    std::string m_archive;     // as named on the command line, for the report
    std::string m_archiveFile; // the file read and replaced: the link at m_archive followed
    ArchiveLock m_lock;
    OpenedArchive m_old;
    bool m_exists = false;
    platform::FileInfo m_archiveInfo;
    std::vector<DiskItem> m_items;
    std::vector<PlanEntry> m_plan;
    std::optional<Packer> m_packer;
    std::vector<std::size_t> m_jobOf;
    // For each item, what its header cannot keep of it (found when it was planned, reported
    // when it is written).
    std::vector<std::vector<lzh::HeaderCaveat>> m_caveatsOf;
    lzhfs::ReplacingFile m_out;
    std::optional<lzh::ArchiveWriter> m_writer; // writes every member into m_out
    std::size_t m_addedCount = 0;
    std::size_t m_replacedCount = 0;
    std::size_t m_keptCount = 0;
    std::size_t m_skippedCount = 0;
    std::uint64_t m_originalSize = 0;
    std::uint64_t m_packedSize = 0;
    ResultCode m_result;
};

bool AddCommand::readOldArchive()
{
    if (const std::error_code error = platform::fileInfo(m_archiveFile, true, m_archiveInfo)) {
        if (error == std::errc::no_such_file_or_directory) {
            return true;
        }
        m_context.report.problem(m_archive, "cannot look at the archive: " + error.message());
        return false;
    }
    if (m_archiveInfo.type != platform::FileType::Regular) {
        m_context.report.problem(m_archive, "exists and is not a file; nothing done");
        return false;
    }
    m_exists = true;
    if (m_archiveInfo.size == 0) {
        return true; // an empty file holds no members: it is simply replaced
    }
    std::string reason;
    if (!openArchive(m_archiveFile, m_line.switches, m_old, reason)) {
        m_context.report.problem(m_archive, reason + "; left as it is");
        return false;
    }
    if (const std::string why = whyNotRewritable(m_old); !why.empty()) {
        m_context.report.problem(m_archive, why);
        return false;
    }
    return true;
}

WalkOptions AddCommand::walkOptions() const
{
    const Switches &s = m_line.switches;
    WalkOptions options;
    // A folder named is packed whole unless a switch says otherwise.
    options.includeHidden = s.includeHidden.value_or(true);
    options.recursion = s.recursion.value_or(Recursion::FilesAndFolders);
    options.followLinks = s.followLinks;
    options.keepPaths = m_line.keepPaths();
    if (m_exists) {
        options.exclude = m_archiveInfo.identity;
    }
    // With several workers to keep busy, folders are read ahead on two threads of their own
    // (one alone stays just a folder ahead of the walk, which then waits on it).
    constexpr unsigned kWorkersForLookAhead = 4;
    constexpr unsigned kLookAheadThreads = 2;
    if (workerCountFor(s.workerCount) >= kWorkersForLookAhead) {
        options.lookAheadThreads = kLookAheadThreads;
    }
    return options;
}

unsigned AddCommand::workersWhileWalking(unsigned workers, unsigned readers)
{
    return workers > readers + 2 ? workers - 1 - readers : workers;
}

void AddCommand::walk()
{
    const WalkOptions options = walkOptions();
    std::vector<std::string> names = m_line.names;
    if (names.empty()) {
        names.push_back("*"); // a base folder alone: everything in it
    }
    std::vector<WalkProblem> problems;
    std::vector<DiskItem> found;
    // Without old members the plan is the items in the order found: their files can be
    // compressed while the walk goes on.
    std::vector<std::size_t> jobOfFound;
    const unsigned workers = workerCountFor(m_line.switches.workerCount);
    if (m_old.members.empty()) {
        m_packer.emplace(m_line.switches.followLinks, encodeOptions(),
                         workersWhileWalking(workers, options.lookAheadThreads));
    }
    const auto compressEarly = [&](const DiskItem &item) {
        const bool inMemory = item.kind == ItemKind::File && item.size <= kInMemoryLimit;
        jobOfFound.push_back(inMemory ? m_packer->add(item) : kNone);
    };
    walkInputs(m_line.baseFolder, names, options, found, problems,
               m_packer ? std::function<void(const DiskItem &)>(compressEarly) : nullptr);
    if (m_packer) {
        m_packer->allowWorkers(workers);
    }
    for (const WalkProblem &problem : problems) {
        m_context.report.problem(problem.path, problem.reason);
        m_result.warning();
        ++m_skippedCount;
    }
    keepFirstOfEachPath(found, jobOfFound);
}

void AddCommand::keepFirstOfEachPath(std::vector<DiskItem> &found,
                                     const std::vector<std::size_t> &jobOfFound)
{
    // An item left out below is never taken from the packer.
    const auto leaveOut = [&](std::size_t index) {
        if (m_packer && jobOfFound[index] != kNone) {
            m_packer->drop(jobOfFound[index]);
        }
    };
    // One member per stored path: the first item found keeps it. The keys are the kept
    // items' own paths, which stay where they are: m_items is reserved for all of `found`.
    m_items.reserve(m_items.size() + found.size());
    std::unordered_map<std::string_view, std::size_t> firstByPath;
    for (std::size_t i = 0; i < found.size(); ++i) {
        DiskItem &item = found[i];
        std::vector<lzh::HeaderCaveat> caveats;
        if (!storable(item, caveats)) {
            leaveOut(i);
            continue;
        }
        const auto first = firstByPath.find(item.storedPath);
        if (first == firstByPath.end()) {
            m_items.push_back(std::move(item));
            m_caveatsOf.push_back(std::move(caveats));
            firstByPath.emplace(m_items.back().storedPath, m_items.size() - 1);
            if (m_packer) {
                m_jobOf.push_back(jobOfFound[i]);
            }
            continue;
        }
        leaveOut(i);
        if (m_items[first->second].diskPath != item.diskPath) {
            m_context.report.problem(item.diskPath, "would be stored as " + item.storedPath +
                                                        " like " + m_items[first->second].diskPath +
                                                        ", skipped");
            m_result.warning();
            ++m_skippedCount;
        }
    }
}

void AddCommand::makePlan()
{
    std::vector<bool> placed(m_items.size(), false);
    if (!m_old.members.empty()) {
        planOldMembers(placed);
    }
    m_plan.reserve(m_plan.size() + m_items.size());
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (!placed[i]) {
            m_plan.push_back({kNone, i});
        }
    }
}

void AddCommand::planOldMembers(std::vector<bool> &placed)
{
    const bool update = m_line.command == Command::Update;
    std::unordered_map<std::string_view, std::size_t> itemByPath;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        itemByPath.emplace(m_items[i].storedPath, i);
    }
    for (std::size_t m = 0; m < m_old.members.size(); ++m) {
        const lzh::MemberHeader &member = m_old.members[m];
        const auto found = itemByPath.find(member.path);
        if (found == itemByPath.end()) {
            m_plan.push_back({m, kNone});
            continue;
        }
        const std::size_t item = found->second;
        if (placed[item]) {
            continue; // a second member of that path: the new item replaces both
        }
        if (update && m_items[item].mtime <= lzhfs::memberTime(member)) {
            m_plan.push_back({m, kNone}); // the archive's copy is not older: kept
            placed[item] = true;
            continue;
        }
        m_plan.push_back({m, item});
        placed[item] = true;
    }
}

bool AddCommand::storable(const DiskItem &item, std::vector<lzh::HeaderCaveat> &caveats)
{
    lzh::MemberHeader header = headerFor(item);
    header.originalSize = item.size;
    const lzh::HeaderWriteOptions options = headerOptions(item);
    caveats = lzh::headerCaveats(header, options);
    if (std::find(caveats.begin(), caveats.end(), lzh::HeaderCaveat::NameTooLong) ==
        caveats.end()) {
        return true;
    }
    m_context.report.problem(item.storedPath,
                             lzh::headerCaveatText(lzh::HeaderCaveat::NameTooLong, options) +
                                 ", skipped");
    m_result.warning();
    ++m_skippedCount;
    return false;
}

void AddCommand::reportCaveats(std::size_t item, const lzh::HeaderWriteOptions &options)
{
    for (const lzh::HeaderCaveat caveat : m_caveatsOf[item]) {
        m_context.report.problem(m_items[item].storedPath, lzh::headerCaveatText(caveat, options));
        m_result.warning();
    }
}

std::string_view AddCommand::plannedPath(const PlanEntry &entry) const
{
    return entry.item != kNone ? std::string_view(m_items[entry.item].storedPath)
                               : std::string_view(m_old.members[entry.member].path);
}

void AddCommand::warnCanonicalTwins()
{
    // The first entry of each decomposition; a pair of old members alone was there before.
    std::unordered_map<std::string, const PlanEntry *> byDecomposition;
    byDecomposition.reserve(m_plan.size());
    for (const PlanEntry &entry : m_plan) {
        const std::string_view path = plannedPath(entry);
        const auto [first, added] =
            byDecomposition.try_emplace(lzh::canonicalDecomposition(path), &entry);
        if (added || (entry.item == kNone && first->second->item == kNone)) {
            continue;
        }
        const bool decomposed = lzh::canonicalDecomposition(path) == path;
        m_context.report.problem(
            std::string(path),
            "the same name as " + std::string(plannedPath(*first->second)) +
                (decomposed ? " with its characters decomposed" : " with its characters composed") +
                " (Unicode normalisation): some archivers extract the two "
                "as one file");
        m_result.warning();
    }
}

lzh::HeaderWriteOptions AddCommand::headerOptions(const DiskItem &item) const
{
    lzh::HeaderWriteOptions options;
    options.level = m_line.switches.headerLevel;
    options.encoding = m_line.switches.nameEncoding.value_or(lzh::NameEncoding::Utf8);
    // The offset of the member's own time, so that summer and winter times both come out
    // as the local clock showed them.
    options.dosTimeOffset = localOffsetAt(item.mtime);
    return options;
}

lzh::EncodeOptions AddCommand::encodeOptions() const
{
    lzh::EncodeOptions options;
    options.method = m_line.switches.method;
    options.level = m_line.switches.level;
    return options;
}

bool AddCommand::writeFailed(const std::string &what)
{
    m_result.fatal();
    if (stopRequested(m_context, "the archive is unchanged")) {
        return false; // the work was cut short on purpose, not by a fault
    }
    const std::error_code error = m_out.sink().lastError();
    m_context.report.problem(m_archive, what + (error ? ": " + error.message() : std::string()) +
                                            "; the archive is unchanged");
    m_result.fatal();
    return false;
}

bool AddCommand::copyOld(std::size_t member)
{
    const lzh::Status status = m_writer->copyMember(*m_old.source, m_old.members[member]);
    if (status != lzh::Status::Ok) {
        return writeFailed("cannot copy the member " + m_old.members[member].path + " (" +
                           lzh::statusText(status) + ")");
    }
    ++m_keptCount;
    return true;
}

void AddCommand::reportAdded(const PlanEntry &entry, std::uint64_t originalSize,
                             std::uint64_t packedSize)
{
    const DiskItem &item = m_items[entry.item];
    const bool replaced = entry.member != kNone;
    ++(replaced ? m_replacedCount : m_addedCount);
    m_originalSize += originalSize;
    m_packedSize += packedSize;
    // Built in one buffer: this runs once per member on the thread that writes the archive.
    constexpr std::size_t kRoomForWordsAndSizes = 64;
    std::string text;
    text.reserve(item.storedPath.size() + item.linkTarget.size() + kRoomForWordsAndSizes);
    text += replaced ? "replaced " : "added    ";
    text += platform::nativePath(item.storedPath);
    switch (item.kind) {
    case ItemKind::Folder:
        text += platform::nativePath("/");
        break;
    case ItemKind::Link:
        text += " -> ";
        text += platform::nativePath(item.linkTarget);
        break;
    case ItemKind::File:
        text += "  ";
        appendSizesText(text, originalSize, packedSize);
        break;
    }
    m_context.report.line(text);
}

void AddCommand::warnIfChanged(const DiskItem &item, std::uint64_t read, std::uint64_t now)
{
    if (read == item.size && now == read) {
        return;
    }
    const char *how = now < item.size ? "shrank" : now > item.size ? "grew" : "changed";
    m_context.report.problem(item.diskPath, std::string(how) + " while being packed (" +
                                                std::to_string(item.size) + " bytes when listed, " +
                                                std::to_string(now) + " now); the " +
                                                std::to_string(read) + " bytes read are stored");
    m_result.warning();
}

bool AddCommand::writePacked(const DiskItem &item, const PackedFile &packed,
                             const lzh::HeaderWriteOptions &options)
{
    lzh::MemberHeader header = headerFor(item);
    header.method = packed.method;
    header.methodId = std::string(lzh::methodId(packed.method));
    header.originalSize = packed.originalSize;
    header.packedSize = packed.packed.size();
    header.dataCrc = packed.crc;
    m_writer->setHeaderOptions(options);
    const lzh::Status status = m_writer->addPacked(header, packed.packed);
    if (status != lzh::Status::Ok) {
        return writeFailed("cannot write the member " + item.storedPath + " (" +
                           lzh::statusText(status) + ")");
    }
    return true;
}

bool AddCommand::writeStreamed(const DiskItem &item, const lzh::HeaderWriteOptions &options,
                               Packer &packer, bool &skipped)
{
    std::unique_ptr<lzhfs::FileSource> source;
    if (const std::error_code error =
            lzhfs::openFileSource(item.diskPath, !m_line.switches.followLinks, source)) {
        m_context.report.problem(item.diskPath, unreadableText(error));
        skipped = true;
        return true;
    }
    lzh::MemberHeader header = headerFor(item);
    header.originalSize = source->size();
    const std::uint64_t start = m_out.sink().position();
    m_writer->setHeaderOptions(options);
    const lzh::Status status = m_writer->addFile(
        header, *source, encodeOptions(),
        [&](std::uint64_t done) {
            m_context.progress.advance(done);
            return stillWanted();
        },
        [&](const lzh::EncodeOptions &encode, lzh::ByteSource &in, lzh::ByteSink &out,
            lzh::EncodeResult &result, const lzh::ProgressCallback &progress) {
            return packer.encodeLarge(encode, in, out, result, progress);
        });
    if (status == lzh::Status::Ok) {
        warnIfChanged(item, m_writer->lastWritten().originalSize, source->sizeNow());
        return true;
    }
    if (m_out.sink().lastError() || !source->lastError()) {
        return writeFailed("cannot write the member " + item.storedPath + " (" +
                           lzh::statusText(status) + ")");
    }
    // The file failed while being read: take back what was written of it.
    m_context.report.problem(item.diskPath, unreadableText(source->lastError()));
    skipped = true;
    if (m_out.sink().seek(start) != lzh::Status::Ok || m_out.sink().truncate() != lzh::Status::Ok) {
        return writeFailed("cannot take back a partly written member");
    }
    return true;
}

bool AddCommand::writeItem(const PlanEntry &entry, Packer &packer)
{
    const DiskItem &item = m_items[entry.item];
    const lzh::HeaderWriteOptions options = headerOptions(item);
    m_context.progress.beginItem(item.storedPath, item.size);
    reportCaveats(entry.item, options);
    bool skipped = false;
    bool ok = true;
    if (item.kind != ItemKind::File) {
        m_writer->setHeaderOptions(options);
        const lzh::Status status = m_writer->addEntry(headerFor(item));
        ok = status == lzh::Status::Ok || writeFailed("cannot write the entry " + item.storedPath +
                                                      " (" + lzh::statusText(status) + ")");
        if (ok) {
            reportAdded(entry, 0, 0);
        }
    } else {
        PackedFile packed;
        packed.tooLarge = true;
        if (m_jobOf[entry.item] != kNone) {
            packed = packer.take(m_jobOf[entry.item], [&](std::uint64_t done) {
                m_context.progress.advance(done);
                return stillWanted();
            });
        }
        if (packed.error) {
            m_context.report.problem(item.diskPath, unreadableText(packed.error));
            skipped = true;
        } else if (packed.status != lzh::Status::Ok) {
            ok = writeFailed("cannot compress " + item.storedPath + " (" +
                             lzh::statusText(packed.status) + ")");
        } else if (packed.tooLarge) {
            ok = writeStreamed(item, options, packer, skipped);
        } else {
            ok = writePacked(item, packed, options);
            if (ok) {
                // Read to its end: what was read is the size it had then.
                warnIfChanged(item, packed.originalSize, packed.originalSize);
            }
        }
        if (ok && !skipped) {
            reportAdded(
                entry, packed.tooLarge ? m_writer->lastWritten().originalSize : packed.originalSize,
                packed.tooLarge ? m_writer->lastWritten().packedSize : packed.packed.size());
        }
        packer.recycle(std::move(packed));
    }
    m_context.progress.endItem();
    if (!ok) {
        return false;
    }
    if (skipped) {
        m_result.warning();
        ++m_skippedCount;
        return entry.member == kNone || copyOld(entry.member);
    }
    return true;
}

bool AddCommand::createOutput()
{
    if (const std::error_code error = lzhfs::createFolders(lzhfs::folderOf(m_archiveFile))) {
        m_context.report.problem(lzhfs::folderOf(m_archiveFile),
                                 "cannot create the archive's folder: " + error.message());
        m_result.fatal();
        return false;
    }
    if (const std::error_code error = m_out.create(m_archiveFile)) {
        m_context.report.problem(m_archive, "cannot create a temporary file beside the archive: " +
                                                error.message());
        m_result.fatal();
        return false;
    }
    if (m_exists) {
        m_out.setPermissions(m_archiveInfo.permissions);
    }
    m_writer.emplace(m_out.sink());
    return true;
}

void AddCommand::preparePacker()
{
    std::vector<const DiskItem *> inMemory;
    bool largeFiles = false;
    const bool compressedEarly = m_packer.has_value();
    if (!compressedEarly) {
        m_jobOf.assign(m_items.size(), kNone);
    }
    std::uint64_t totalSize = 0;
    for (const PlanEntry &entry : m_plan) {
        if (entry.item == kNone || m_items[entry.item].kind != ItemKind::File) {
            continue;
        }
        totalSize += m_items[entry.item].size;
        if (m_items[entry.item].size > kInMemoryLimit) {
            largeFiles = true;
        } else if (!compressedEarly) {
            m_jobOf[entry.item] = inMemory.size();
            inMemory.push_back(&m_items[entry.item]);
        }
    }
    m_context.progress.expectTotal(totalSize);
    if (!compressedEarly) {
        m_packer.emplace(std::move(inMemory), m_line.switches.followLinks, encodeOptions(),
                         workerCountFor(m_line.switches.workerCount), largeFiles);
    } else if (largeFiles) {
        m_packer->handOverArrived();
    }
}

bool AddCommand::finishArchive()
{
    if (m_addedCount + m_replacedCount + m_keptCount == 0) {
        // Everything named vanished while being packed: an archive of no members helps nobody.
        m_context.report.problemLine(
            "nothing could be added; " +
            std::string(m_exists ? "the archive is unchanged" : "no archive written"));
        m_result.fatal();
        return false;
    }
    if (const lzh::Status status = m_writer->finish(); status != lzh::Status::Ok) {
        return writeFailed("cannot finish the archive");
    }
    if (!stillWanted()) {
        return writeFailed("interrupted"); // during the last member: the old archive stays
    }
    closeArchiveFile(m_old);
    if (const std::error_code error = m_out.commit()) {
        m_context.report.problem(m_archive, "cannot put the new archive in place: " +
                                                error.message() + "; the archive is unchanged");
        m_result.fatal();
        return false;
    }
    return true;
}

bool AddCommand::write()
{
    if (!createOutput()) {
        return false;
    }
    preparePacker();
    for (const PlanEntry &entry : m_plan) {
        if (!stillWanted()) {
            return writeFailed("interrupted");
        }
        const bool ok = entry.item == kNone ? copyOld(entry.member) : writeItem(entry, *m_packer);
        if (!ok) {
            return false;
        }
    }
    m_packer->dismissWorkers(); // they end while the archive is made durable
    return finishArchive();
}

int AddCommand::run()
{
    m_archive = m_line.archive;
    if (m_line.names.empty() && !m_line.baseFolder) {
        m_context.report.problemLine("bad command line: no files named to add");
        return UNLHA_BAD_COMMAND_LINE;
    }
    if (!lockLineArchive(m_context, m_lock, m_archiveFile) || !readOldArchive()) {
        return UNLHA_FATAL;
    }
    walk();
    makePlan();
    warnCanonicalTwins();
    const bool anythingNew = std::any_of(m_plan.begin(), m_plan.end(),
                                         [](const PlanEntry &e) { return e.item != kNone; });
    if (!anythingNew) {
        if (m_items.empty() && m_skippedCount > 0) {
            m_context.report.problemLine(
                "nothing could be added; " +
                std::string(m_exists ? "the archive is unchanged" : "no archive written"));
            m_result.fatal();
        } else {
            m_context.report.line(m_items.empty() ? "nothing to add"
                                                  : "every member is up to date");
        }
        return m_result.code();
    }
    if (!write()) {
        return m_result.code();
    }
    std::string summary = platform::nativePath(m_archive) + ": " + std::to_string(m_addedCount) +
                          " added, " + std::to_string(m_replacedCount) + " replaced, " +
                          std::to_string(m_keptCount) + " kept";
    if (m_skippedCount > 0) {
        summary += ", " + std::to_string(m_skippedCount) + " skipped";
    }
    m_context.report.line(summary + "; " + sizesText(m_originalSize, m_packedSize));
    return m_result.code();
}

} // namespace

int runAdd(CommandContext &context)
{
    AddCommand command(context);
    return command.run();
}

} // namespace unlha
