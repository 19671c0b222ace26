// commands.cpp - dispatch, result codes, and opening an archive for the reading commands.
#include "commands/commands.h"

#include "unlha32.h"

#include "lzhfs/file_io.h"
#include "platform/interrupts.h"
#include "platform/system.h"

#include <charconv>
#include <iterator>

namespace unlha {

// Routes a parsed command line to its handler and supplies the steps those handlers share. A
// reading command fills an OpenedArchive through openLineArchive, which walks the headers once
// into a list; selectMembers then hands out pointers into that list, and reportUnmatchedAndUnread
// turns leftover patterns and a broken walk into report lines and a result level. A command that
// replaces an archive takes lockLineArchive before reading, and asks whyNotRewritable while the
// reader is still open. The interrupt signal is the one piece of process-wide state here, polled
// through stillWanted. The text helpers at the end format sizes for report lines.
int runCommand(CommandContext &context)
{
    switch (context.line.command) {
    case Command::Add:
    case Command::Update:
        return runAdd(context);
    case Command::Delete:
        return runDelete(context);
    case Command::Extract:
    case Command::ExtractPaths:
        return runExtract(context);
    case Command::List:
    case Command::ListVerbose:
        return runList(context);
    case Command::Test:
        return runTest(context);
    case Command::MakeSfx:
        return runMakeSfx(context);
    }
    // Reached only when the command value matches no case above.
    return UNLHA_BAD_COMMAND_LINE;
}

int ResultCode::code() const
{
    // The level only ever rises, so a warning raised after a fatal error still yields UNLHA_FATAL.
    return m_level == 0 ? UNLHA_OK : m_level == 1 ? UNLHA_WARNING : UNLHA_FATAL;
}

unsigned workerCountFor(unsigned requested)
{
    if (requested != 0) {
        // An explicit count is passed on as it is, with no upper limit applied here.
        return requested;
    }
    return platform::usableProcessorCount();
}

void closeArchiveFile(OpenedArchive &archive)
{
    // The reader was built over a reference to the source, so it has to go first. Afterwards both
    // pointers are null: whyNotRewritable, which calls through the reader, must run before this.
    archive.reader.reset();
    archive.source.reset();
}

bool openArchive(const std::string &path, const Switches &switches, OpenedArchive &out,
                 std::string &reason)
{
    if (const std::error_code error = lzhfs::openFileSource(path, false, out.source)) {
        reason =
            error == std::errc::invalid_argument ? "not a file" : "cannot open: " + error.message();
        return false;
    }
    out.source->file().info(out.info);
    lzh::ParseOptions options;
    options.encoding = switches.nameEncoding.value_or(lzh::NameEncoding::Auto);
    // The reader refers to the FileSource that `out.source` owns, so that source must outlive it.
    out.reader = std::make_unique<lzh::ArchiveReader>(*out.source, options);
    if (const lzh::Status status = out.reader->open(); status != lzh::Status::Ok) {
        reason = status == lzh::Status::NoArchive
                     ? std::string("not an LZH archive")
                     : "cannot read: " + std::string(lzh::statusText(status));
        return false;
    }
    while (true) {
        lzh::MemberHeader member;
        bool atEnd = false;
        out.walkStatus = out.reader->next(member, atEnd);
        // A failed header and the regular end both leave the loop before the push, so `members`
        // holds only headers that were read whole. Only walkStatus tells the two endings apart,
        // and the function returns true for both.
        if (out.walkStatus != lzh::Status::Ok || atEnd) {
            break;
        }
        out.members.push_back(std::move(member));
    }
    return true;
}

bool openLineArchive(CommandContext &context, OpenedArchive &out, const std::string &consequence)
{
    std::string reason;
    if (openArchive(context.line.archive, context.line.switches, out, reason))
        return true;
    context.report.problem(context.line.archive, reason + consequence);
    return false;
}

bool lockLineArchive(CommandContext &context, ArchiveLock &lock, std::string &file)
{
    // Report lines name the path as the user typed it, while the lock is taken on `file`, the path
    // after links are followed. Two writers that reach one archive through different links
    // therefore compete for the same lock.
    const std::string &archive = context.line.archive;
    if (const std::error_code error = lzhfs::followLinks(archive, file)) {
        context.report.problem(archive,
                               "cannot follow the link: " + error.message() + "; nothing done");
        return false;
    }
    // The callback runs at most once per take(), at the first failed try, so a long wait adds a
    // single line to the report.
    const std::error_code error = lock.take(file, kArchiveLockPatience, [&] {
        context.report.problem(archive, "waiting for another process that is writing it");
    });
    if (!error) {
        return true;
    }
    if (error == std::errc::timed_out) {
        context.report.problem(archive, "another process is writing it still after " +
                                            std::to_string(kArchiveLockPatience.count()) +
                                            " seconds; nothing done");
    } else if (error == std::errc::interrupted) {
        context.report.problem(archive,
                               "interrupted while waiting for another process; nothing done");
    } else {
        context.report.problem(archive, "cannot lock it: " + error.message() + "; nothing done");
    }
    return false;
}

bool stillWanted()
{
    return platform::interruptSignal() == 0;
}

bool stopRequested(CommandContext &context, const std::string &consequence)
{
    if (stillWanted()) {
        return false;
    }
    context.report.problemLine("interrupted; " + consequence);
    return true;
}

std::vector<const lzh::MemberHeader *> selectMembers(const OpenedArchive &archive,
                                                     MemberPatterns &patterns, Progress &progress)
{
    std::vector<const lzh::MemberHeader *> selected;
    std::uint64_t totalSize = 0;
    for (const lzh::MemberHeader &member : archive.members) {
        if (patterns.select(member.path)) {
            // These pointers aim into archive.members, so they stay valid only while that vector
            // is neither changed nor destroyed. closeArchiveFile leaves it alone.
            selected.push_back(&member);
            totalSize += member.originalSize;
        }
    }
    progress.expectTotal(totalSize);
    return selected;
}

std::string whyNotRewritable(const OpenedArchive &archive)
{
    // Damage is tested first: an archive that is both damaged and embedded in a program is
    // reported as damaged.
    if (archive.walkStatus != lzh::Status::Ok) {
        return walkFailureText(archive) + "; not rewritten";
    }
    if (archive.reader->archiveOffset() > 0) {
        return "the archive sits inside a program (" +
               std::to_string(archive.reader->archiveOffset()) + " bytes before it); not rewritten";
    }
    return {};
}

std::string walkFailureText(const OpenedArchive &archive)
{
    // The count is of headers read before the failure, so a first header that fails gives "after 0
    // members" and a second one "after 1 member".
    const std::size_t count = archive.members.size();
    return "the archive is damaged after " + std::to_string(count) + " member" +
           (count == 1 ? "" : "s") + ": " + lzh::statusText(archive.walkStatus);
}

bool reportUnmatchedAndUnread(const std::string &archivePath, const OpenedArchive &archive,
                              const MemberPatterns &patterns, Report &report, ResultCode &result)
{
    // Unmatched names are reported even when the walk broke off; the fatal result below then
    // outranks their warning.
    for (const std::string &pattern : patterns.unused()) {
        report.problem(pattern, "no member matches");
        result.warning();
    }
    if (archive.walkStatus == lzh::Status::Ok) {
        return true;
    }
    report.problem(archivePath, walkFailureText(archive));
    result.fatal();
    return false;
}

namespace {

void appendNumber(std::string &out, std::uint64_t value)
{
    // A 64-bit value has at most 20 decimal digits, so to_chars cannot run out of room. It writes
    // no terminating null, which is why the append goes by `end`.
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    out.append(digits, end);
}

void appendRatioText(std::string &out, std::uint64_t originalSize, std::uint64_t packedSize)
{
    // An empty original would make the division below one by zero.
    if (originalSize == 0) {
        out += '-';
        return;
    }
    // to_chars gives printf's "%.1f" digits, without the format parsing that made this a tenth
    // of the writing thread's work per member of a tree of small files.
    char text[32];
    // Converting to double before multiplying keeps large sizes from overflowing. For 18092 and
    // 7613 this is 42.079..., printed as "42.1%". The largest possible result, 2^64-1 packed bytes
    // for an original of 1, needs 24 characters and fits the buffer.
    const double percent =
        100.0 * static_cast<double>(packedSize) / static_cast<double>(originalSize);
    const auto end =
        std::to_chars(std::begin(text), std::end(text), percent, std::chars_format::fixed, 1).ptr;
    out.append(text, end);
    out += '%';
}

} // namespace

std::string ratioText(std::uint64_t originalSize, std::uint64_t packedSize)
{
    std::string text;
    appendRatioText(text, originalSize, packedSize);
    return text;
}

void appendSizesText(std::string &out, std::uint64_t originalSize, std::uint64_t packedSize)
{
    appendNumber(out, originalSize);
    out += " -> ";
    appendNumber(out, packedSize);
    out += " bytes (";
    appendRatioText(out, originalSize, packedSize);
    out += ')';
}

std::string sizesText(std::uint64_t originalSize, std::uint64_t packedSize)
{
    std::string text;
    appendSizesText(text, originalSize, packedSize);
    return text;
}

std::string sizeMismatchText(const lzh::MemberHeader &member)
{
    // Only stored members can be judged by size alone. With 120 packed bytes for an original of
    // 100 the text is returned; equal sizes, or fewer packed bytes, give an empty string.
    if (!lzh::methodStored(member.method) || member.packedSize <= member.originalSize) {
        return {};
    }
    return "inconsistent member: " + std::to_string(member.packedSize) +
           " bytes stored for an original of " + std::to_string(member.originalSize) +
           " (the bytes past it are ignored)";
}

} // namespace unlha
