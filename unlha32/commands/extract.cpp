// extract.cpp - the e and x commands: the selected members put under the base folder (the
// current folder without one), created when missing, through the extractor's safe rules, on
// worker threads; the report and the notifications follow the archive's order.
#include "commands/commands.h"
#include "commands/extract_queue.h"
#include "patterns.h"

#include "lzhfs/extract.h"
#include "unlha32.h"

#include "platform/path.h"

namespace unlha {

namespace {

// Every switch is copied as parsed except the modes one, which may be unset: value_or(true) makes
// restoring modes the default.
lzhfs::ExtractOptions extractOptionsFor(const CommandLine &line)
{
    lzhfs::ExtractOptions options;
    options.keepPaths = line.keepPaths();
    options.restoreModes = line.switches.includeHidden.value_or(true); // -a0 turns it off
    options.replaceExisting = line.switches.replaceExisting;
    options.replaceNewer = line.switches.replaceNewer;
    return options;
}

// What the summary counts, and the result so far.
struct ExtractTally {
    // The two counts need not add up to the selected members: an outcome of Skipped enters
    // neither.
    std::size_t writtenCount = 0;
    std::size_t skippedCount = 0;
    std::uint64_t writtenSize = 0;
    ResultCode result;
};

// Reports what became of `member` and counts it.
void reportDone(const lzh::MemberHeader &member, const lzhfs::ExtractResult &done, Report &report,
                ExtractTally &tally)
{
    switch (done.outcome) {
    case lzhfs::ExtractOutcome::Written:
        ++tally.writtenCount;
        // This adds the size stated in the member's header, not a count of bytes written, so the
        // total is only as exact as the headers.
        tally.writtenSize += member.originalSize;
        report.line("extracted " + platform::nativePath(done.path));
        // A mismatch leaves the file counted as extracted and only lowers the result to a warning.
        if (const std::string mismatch = sizeMismatchText(member); !mismatch.empty()) {
            tally.result.warning();
            report.problem(done.path, mismatch);
        }
        break;
    // Passed over in silence: no line, no count and no change to the result.
    case lzhfs::ExtractOutcome::Skipped:
        break;
    case lzhfs::ExtractOutcome::Kept:
    case lzhfs::ExtractOutcome::Refused:
        ++tally.skippedCount;
        tally.result.warning();
        report.problem(done.path, done.reason + ", skipped");
        break;
    case lzhfs::ExtractOutcome::Failed:
        ++tally.skippedCount;
        // Kept and refused members only warn, while a failure makes the result fatal; the loop in
        // runExtract still goes on to the next member.
        tally.result.fatal();
        report.problem(done.path, done.reason);
        break;
    }
}

std::string summaryText(const ExtractTally &tally, const std::string &target)
{
    std::string summary = std::to_string(tally.writtenCount) + " extracted (" +
                          std::to_string(tally.writtenSize) + " bytes) into " +
                          platform::nativePath(target);
    if (tally.skippedCount > 0) {
        summary += ", " + std::to_string(tally.skippedCount) + " not extracted";
    }
    return summary;
}

} // namespace

int runExtract(CommandContext &context)
{
    const CommandLine &line = context.line;
    Report &report = context.report;
    OpenedArchive archive;
    if (!openLineArchive(context, archive)) {
        return UNLHA_FATAL;
    }
    const std::string target = line.baseFolder.value_or(".");
    lzhfs::Extractor extractor;
    if (const std::error_code error = extractor.open(target, extractOptionsFor(line))) {
        report.problem(target, "cannot open or create the target folder: " + error.message());
        return UNLHA_FATAL;
    }
    MemberPatterns patterns(line.names);
    const std::vector<const lzh::MemberHeader *> selected =
        selectMembers(archive, patterns, context.progress);
    ExtractTally tally;
    // Declared after the extractor and the archive, which it holds by reference, so that it is
    // destroyed first and its workers have stopped before either goes away.
    ExtractQueue queue(extractor, archive, selected, workerCountFor(line.switches.workerCount));
    for (std::size_t i = 0; i < selected.size(); ++i) {
        // Leaving here skips finish() and the summary; the queue's destructor stops the workers.
        // They run ahead of this loop, so more files may be on disk than the count says.
        if (stopRequested(context, std::to_string(tally.writtenCount) + " extracted before it")) {
            return UNLHA_FATAL;
        }
        const lzh::MemberHeader &member = *selected[i];
        context.progress.beginItem(member.path, member.originalSize);
        // Blocks until member i is done, whichever worker has it, which keeps the report in
        // archive order.
        const lzhfs::ExtractResult done =
            queue.take(i, [&](std::uint64_t size) { context.progress.advance(size); });
        context.progress.endItem();
        reportDone(member, done, report, tally);
    }
    // Every member has been taken by now, so no worker is still inside the extractor.
    extractor.finish();
    // Takes tally.result and may change it, so it has to come before code() is read.
    reportUnmatchedAndUnread(line.archive, archive, patterns, report, tally.result);
    report.line(summaryText(tally, target));
    return tally.result.code();
}

} // namespace unlha
