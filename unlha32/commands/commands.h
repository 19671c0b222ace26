// commands.h - the library's commands, one function each, and what they share. A command
// reads its parsed line, does its work, writes report lines and notifications, and returns
// a result code (UNLHA_OK, UNLHA_WARNING, UNLHA_FATAL, UNLHA_BAD_COMMAND_LINE). Commands run
// on the thread that called Unlha; they may start workers but join them before returning.
#pragma once

#include "command_line.h"
#include "commands/archive_lock.h"
#include "lzhfs/file_io.h"
#include "patterns.h"
#include "platform/file_info.h"
#include "progress.h"
#include "report.h"

#include "lzh/archive_reader.h"
#include "lzh/member.h"

#include <memory>
#include <string>
#include <vector>

namespace unlha {

struct CommandContext {
    const CommandLine &line;
    Report &report;
    Progress &progress;
};

// Runs the command of `context.line`.
int runCommand(CommandContext &context);

int runAdd(CommandContext &context);     // a, u
int runDelete(CommandContext &context);  // d
int runExtract(CommandContext &context); // e, x
int runList(CommandContext &context);    // l, v
int runTest(CommandContext &context);    // t
int runMakeSfx(CommandContext &context); // s

// Tracks the worst outcome of a command.
class ResultCode {
public:
    void warning() { raise(1); }
    void fatal() { raise(2); }
    int code() const;

private:
    void raise(int level) { m_level = level > m_level ? level : m_level; }
    int m_level = 0;
};

// An archive opened for reading with all its member headers.
// Fields: source (the open file), reader (over source), members (in archive order, up to
// the first header that failed), walkStatus (Ok, or why the walk stopped early), info (what
// the system said about the file when it was opened).
struct OpenedArchive {
    std::unique_ptr<lzhfs::FileSource> source;
    std::unique_ptr<lzh::ArchiveReader> reader;
    std::vector<lzh::MemberHeader> members;
    lzh::Status walkStatus = lzh::Status::Ok;
    platform::FileInfo info;
};

// Closes the archive's file; its member headers stay. Windows renames no file over one that
// is still open, so a command that replaces the archive closes it first.
void closeArchiveFile(OpenedArchive &archive);

// The workers a -jp value asks for: the number itself, or with 0 one per processor this
// process may run on (its affinity mask and CPU quota, not every processor of the machine).
unsigned workerCountFor(unsigned requested);

// Opens `path` and reads every member header. Returns false with `reason` when the file
// cannot be opened or holds no archive; a walk that stops partway returns true with
// walkStatus set (the members before the damage are usable).
bool openArchive(const std::string &path, const Switches &switches, OpenedArchive &out,
                 std::string &reason);

// openArchive for the archive named on the command line: when it fails, the reason (and
// `consequence`, e.g. "; nothing written") goes to the report and false is returned.
bool openLineArchive(CommandContext &context, OpenedArchive &out,
                     const std::string &consequence = {});

// The members of `archive` that `patterns` select, in archive order; their sizes together are
// the operation's total for `progress`.
std::vector<const lzh::MemberHeader *> selectMembers(const OpenedArchive &archive,
                                                     MemberPatterns &patterns, Progress &progress);

// Why `archive` may not be rewritten by a, u or d, or empty when it may: damaged partway,
// or sitting inside a self-extracting program (rewriting would drop the program).
std::string whyNotRewritable(const OpenedArchive &archive);

// The report text of a failed walk: "damaged after <n> members: <reason>".
std::string walkFailureText(const OpenedArchive &archive);

// What the reading commands say at the end: every name that matched no member (a warning),
// and a walk that stopped early (fatal). False when the archive was not read to its end.
bool reportUnmatchedAndUnread(const std::string &archivePath, const OpenedArchive &archive,
                              const MemberPatterns &patterns, Report &report, ResultCode &result);

// For a, u and d: follows links at the end of the archive's path into `file` (the file
// that is read and replaced: a link stays a link) and takes `lock` for it, saying so when
// another writer is waited for. When either fails, the report says why (with "; nothing
// done") and false is returned.
bool lockLineArchive(CommandContext &context, ArchiveLock &lock, std::string &file);

// Whether an interrupt asked the command to stop; when it did, the report says so, followed
// by `consequence` ("the archive is unchanged").
bool stopRequested(CommandContext &context, const std::string &consequence);

// For progress callbacks of the engine and of workers: false once an interrupt came.
bool stillWanted();

// What is wrong with a member whose sizes disagree, or empty when they agree: a stored
// member's data is its original bytes, so packed bytes beyond the original size belong to
// nothing (fewer is a cut member, which decoding reports).
std::string sizeMismatchText(const lzh::MemberHeader &member);

// "18092 -> 7613 bytes (42.1%)": sizes and the packed size as a percentage of the original.
std::string sizesText(std::uint64_t originalSize, std::uint64_t packedSize);
// The same text at the end of `out`, for lines built in one buffer (one per member added).
void appendSizesText(std::string &out, std::uint64_t originalSize, std::uint64_t packedSize);
// The percentage alone ("42.1%"), or "-" for an empty original.
std::string ratioText(std::uint64_t originalSize, std::uint64_t packedSize);

} // namespace unlha
