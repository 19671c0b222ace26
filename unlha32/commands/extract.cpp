// extract.cpp - the e and x commands: the selected members put under the base folder (the
// current folder without one), created when missing, through the extractor's safe rules, on
// worker threads; the report and the notifications follow the archive's order.
#include "commands/commands.h"
#include "commands/extract_queue.h"
#include "patterns.h"

#include "lzhfs/extract.h"
#include "unlha32.h"

namespace unlha {

int runExtract(CommandContext &context)
{
    const CommandLine &line = context.line;
    Report &report = context.report;
    OpenedArchive archive;
    if (!openLineArchive(context, archive)) {
        return UNLHA_FATAL;
    }
    ResultCode result;
    lzhfs::ExtractOptions options;
    options.keepPaths = line.keepPaths();
    options.restoreModes = line.switches.includeHidden.value_or(true); // -a0 turns it off
    options.replaceExisting = line.switches.replaceExisting;
    options.replaceNewer = line.switches.replaceNewer;
    const std::string target = line.baseFolder.value_or(".");
    lzhfs::Extractor extractor;
    if (const std::error_code error = extractor.open(target, options)) {
        report.problem(target, "cannot open or create the target folder: " + error.message());
        return UNLHA_FATAL;
    }
    MemberPatterns patterns(line.names);
    const std::vector<const lzh::MemberHeader *> selected =
        selectMembers(archive, patterns, context.progress);
    std::size_t writtenCount = 0;
    std::size_t skippedCount = 0;
    std::uint64_t writtenSize = 0;
    ExtractQueue queue(extractor, archive, selected, workerCountFor(line.switches.workerCount));
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const lzh::MemberHeader &member = *selected[i];
        context.progress.beginItem(member.path, member.originalSize);
        const lzhfs::ExtractResult done =
            queue.take(i, [&](std::uint64_t size) { context.progress.advance(size); });
        context.progress.endItem();
        switch (done.outcome) {
        case lzhfs::ExtractOutcome::Written:
            ++writtenCount;
            writtenSize += member.originalSize;
            report.line("extracted " + done.path);
            if (const std::string mismatch = sizeMismatchText(member); !mismatch.empty()) {
                result.warning();
                report.problem(done.path, mismatch);
            }
            break;
        case lzhfs::ExtractOutcome::Skipped:
            break;
        case lzhfs::ExtractOutcome::Kept:
        case lzhfs::ExtractOutcome::Refused:
            ++skippedCount;
            result.warning();
            report.problem(done.path, done.reason + ", skipped");
            break;
        case lzhfs::ExtractOutcome::Failed:
            ++skippedCount;
            result.fatal();
            report.problem(done.path, done.reason);
            break;
        }
    }
    extractor.finish();
    for (const std::string &pattern : patterns.unused()) {
        report.problem(pattern, "no member matches");
        result.warning();
    }
    if (archive.walkStatus != lzh::Status::Ok) {
        report.problem(line.archive, walkFailureText(archive));
        result.fatal();
    }
    std::string summary = std::to_string(writtenCount) + " extracted (" +
                          std::to_string(writtenSize) + " bytes) into " + target;
    if (skippedCount > 0) {
        summary += ", " + std::to_string(skippedCount) + " not extracted";
    }
    report.line(summary);
    return result.code();
}

} // namespace unlha
