// delete.cpp - the d command: the archive rewritten without the selected members, every other
// member copied byte for byte, through a temporary file renamed over the old one. When no
// member remains the archive file is removed.
#include "commands/commands.h"
#include "patterns.h"

#include "unlha32.h"

#include "lzh/archive_writer.h"
#include "platform/file.h"
#include "platform/path.h"

namespace unlha {

namespace {

using MemberList = std::vector<const lzh::MemberHeader *>;

void reportDeleted(Report &report, const MemberList &deleted)
{
    for (const lzh::MemberHeader *member : deleted) {
        report.line("deleted  " + platform::nativePath(member->path));
    }
}

// Removes the archive file `file` (the archive named `archive`), of which no member is left.
int removeEmptied(const std::string &archive, const std::string &file, Report &report,
                  const MemberList &deleted, const ResultCode &result)
{
    if (const std::error_code error = platform::removeFile(file)) {
        report.problem(archive, "cannot remove the emptied archive: " + error.message());
        return UNLHA_FATAL;
    }
    reportDeleted(report, deleted);
    report.line(platform::nativePath(archive) +
                ": every member deleted; the archive file was removed");
    return result.code();
}

// Writes the `kept` members of `archive` to a temporary file and renames it over `file`, the
// archive's file; false, reported, when that fails or is interrupted and the archive is left
// as it was.
bool rewriteWith(CommandContext &context, const std::string &file, OpenedArchive &archive,
                 const MemberList &kept)
{
    const std::string &path = context.line.archive; // for the report
    Report &report = context.report;
    lzhfs::ReplacingFile out;
    if (const std::error_code error = out.create(file)) {
        report.problem(path,
                       "cannot create a temporary file beside the archive: " + error.message());
        return false;
    }
    out.setPermissions(archive.info.permissions);
    lzh::ArchiveWriter writer(out.sink());
    for (const lzh::MemberHeader *member : kept) {
        if (stopRequested(context, "the archive is unchanged")) {
            return false;
        }
        if (const lzh::Status status = writer.copyMember(*archive.source, *member);
            status != lzh::Status::Ok) {
            report.problem(path, "cannot copy the member " + member->path + " (" +
                                     lzh::statusText(status) + "); the archive is unchanged");
            return false;
        }
    }
    if (writer.finish() != lzh::Status::Ok) {
        report.problem(path, "cannot write the new archive: " + out.sink().lastError().message() +
                                 "; the archive is unchanged");
        return false;
    }
    closeArchiveFile(archive);
    if (const std::error_code error = out.commit()) {
        report.problem(path, "cannot put the new archive in place: " + error.message() +
                                 "; the archive is unchanged");
        return false;
    }
    return true;
}

} // namespace

int runDelete(CommandContext &context)
{
    const CommandLine &line = context.line;
    Report &report = context.report;
    if (line.names.empty()) {
        report.problemLine("bad command line: no members named to delete");
        return UNLHA_BAD_COMMAND_LINE;
    }
    ArchiveLock lock;
    std::string file; // the link at line.archive followed
    if (!lockLineArchive(context, lock, file)) {
        return UNLHA_FATAL;
    }
    OpenedArchive archive;
    if (std::string reason; !openArchive(file, line.switches, archive, reason)) {
        report.problem(line.archive, reason);
        return UNLHA_FATAL;
    }
    if (const std::string why = whyNotRewritable(archive); !why.empty()) {
        report.problem(line.archive, why);
        return UNLHA_FATAL;
    }
    ResultCode result;
    MemberPatterns patterns(line.names);
    MemberList kept;
    MemberList deleted;
    for (const lzh::MemberHeader &member : archive.members) {
        (patterns.select(member.path) ? deleted : kept).push_back(&member);
    }
    for (const std::string &pattern : patterns.unused()) {
        report.problem(pattern, "no member matches");
        result.warning();
    }
    if (deleted.empty()) {
        report.line("nothing deleted; the archive is unchanged");
        return result.code();
    }
    if (kept.empty()) {
        return removeEmptied(line.archive, file, report, deleted, result);
    }
    if (!rewriteWith(context, file, archive, kept)) {
        return UNLHA_FATAL;
    }
    reportDeleted(report, deleted);
    report.line(platform::nativePath(line.archive) + ": " + std::to_string(deleted.size()) +
                " deleted, " + std::to_string(kept.size()) + " kept");
    return result.code();
}

} // namespace unlha
