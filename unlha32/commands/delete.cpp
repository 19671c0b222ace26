// delete.cpp - the d command: the archive rewritten without the selected members, every other
// member copied byte for byte, through a temporary file renamed over the old one. When no
// member remains the archive file is removed.
#include "commands/commands.h"
#include "patterns.h"

#include "unlha32.h"

#include "lzh/archive_writer.h"
#include "platform/file.h"

namespace unlha {

int runDelete(CommandContext &context)
{
    const CommandLine &line = context.line;
    Report &report = context.report;
    if (line.names.empty()) {
        report.problemLine("bad command line: no members named to delete");
        return UNLHA_BAD_COMMAND_LINE;
    }
    OpenedArchive archive;
    if (!openLineArchive(context, archive)) {
        return UNLHA_FATAL;
    }
    if (const std::string why = whyNotRewritable(archive); !why.empty()) {
        report.problem(line.archive, why);
        return UNLHA_FATAL;
    }
    ResultCode result;
    MemberPatterns patterns(line.names);
    std::vector<const lzh::MemberHeader *> kept;
    std::vector<const lzh::MemberHeader *> deleted;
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
        if (const std::error_code error = platform::removeFile(line.archive)) {
            report.problem(line.archive, "cannot remove the emptied archive: " + error.message());
            return UNLHA_FATAL;
        }
        for (const lzh::MemberHeader *member : deleted) {
            report.line("deleted  " + member->path);
        }
        report.line(line.archive + ": every member deleted; the archive file was removed");
        return result.code();
    }
    lzhfs::ReplacingFile out;
    if (const std::error_code error = out.create(line.archive)) {
        report.problem(line.archive,
                       "cannot create a temporary file beside the archive: " + error.message());
        return UNLHA_FATAL;
    }
    out.setPermissions(archive.info.permissions);
    lzh::ArchiveWriter writer(out.sink());
    for (const lzh::MemberHeader *member : kept) {
        if (const lzh::Status status = writer.copyMember(*archive.source, *member);
            status != lzh::Status::Ok) {
            report.problem(line.archive, "cannot copy the member " + member->path + " (" +
                                             lzh::statusText(status) +
                                             "); the archive is unchanged");
            return UNLHA_FATAL;
        }
    }
    if (writer.finish() != lzh::Status::Ok) {
        report.problem(line.archive,
                       "cannot write the new archive: " + out.sink().lastError().message() +
                           "; the archive is unchanged");
        return UNLHA_FATAL;
    }
    if (const std::error_code error = out.commit()) {
        report.problem(line.archive, "cannot put the new archive in place: " + error.message() +
                                         "; the archive is unchanged");
        return UNLHA_FATAL;
    }
    for (const lzh::MemberHeader *member : deleted) {
        report.line("deleted  " + member->path);
    }
    report.line(line.archive + ": " + std::to_string(deleted.size()) + " deleted, " +
                std::to_string(kept.size()) + " kept");
    return result.code();
}

} // namespace unlha
