// program.cpp - the self-extracting program's run: locate, check the whole archive, ask,
// extract, then start or show the auto-run entry. Nothing is written before every member
// header has been read and found inside the file, so a cut-short program writes nothing.
#include "sfx/program.h"

#include "lzhfs/extract.h"
#include "sfx/auto_run.h"
#include "sfx/program_options.h"
#include "sfx/self_archive.h"

#include "lzh/archive_reader.h"
#include "platform/folder.h"
#include "platform/module.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/terminal.h"

#include <cstdarg>
#include <cstdio>
#include <optional>

namespace sfx {

namespace {

// Formats as printf does and writes the text, unbuffered, through the platform layer, which
// gives a console the characters of the UTF-8 (names included) and a pipe or file its bytes.
[[gnu::format(gnu_printf, 2, 3)]] void print(platform::StandardStream stream, const char *format,
                                             ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list measuring;
    va_copy(measuring, arguments);
    const int size = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    va_end(arguments);
    platform::writeStandard(stream, text);
}

// The members to extract and the auto-run configuration, from one walk over every header.
struct Contents {
    std::vector<lzh::MemberHeader> members;         // everything but the configuration
    std::optional<lzh::MemberHeader> autoRunMember; // the "$" member, when there is one
    std::uint64_t fileCount = 0;
    std::uint64_t folderCount = 0;
    std::uint64_t linkCount = 0;
    std::uint64_t totalSize = 0; // original bytes of the files
};

// What the "$" member says: a name, or why there is none.
struct AutoRunEntry {
    bool present = false; // the archive has a "$" member
    std::string name;     // valid when error is empty
    std::string error;
};

// The counts of one extraction.
struct Tally {
    std::uint64_t files = 0;
    std::uint64_t folders = 0;
    std::uint64_t links = 0;
    std::uint64_t kept = 0;
    std::uint64_t problems = 0; // refused or failed
    std::vector<std::string> writtenFiles;
};

void printError(const std::string &text)
{
    print(platform::StandardStream::Error, "%s\n", text.c_str());
}

std::string plural(std::uint64_t count, const char *one, const char *many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "3 files, 1 folder, 120 bytes" (links only when there are some).
std::string summaryText(const Contents &contents)
{
    std::string text = plural(contents.fileCount, "file", "files") + ", " +
                       plural(contents.folderCount, "folder", "folders");
    if (contents.linkCount != 0) {
        text += ", " + plural(contents.linkCount, "link", "links");
    }
    return text + ", " + plural(contents.totalSize, "byte", "bytes");
}

// Walks every header; a member cut short by the end of the file ends the walk with
// Truncated, so nothing is extracted from an incomplete program.
platform::Failure readContents(lzh::ArchiveReader &reader, Contents &out)
{
    lzh::Status status = reader.open();
    if (status == lzh::Status::NoArchive) {
        return platform::Failure("this program holds no archive it can read (it is the bare "
                                 "stub, or it was cut short or damaged)");
    }
    while (status == lzh::Status::Ok) {
        lzh::MemberHeader member;
        bool atEnd = false;
        status = reader.next(member, atEnd);
        if (status != lzh::Status::Ok || atEnd) {
            break;
        }
        // Only the first configuration member counts; a later one is not extracted either.
        if (member.path == kAutoRunMemberPath && !member.isDirectory()) {
            if (!out.autoRunMember) {
                out.autoRunMember = member;
            }
            continue;
        }
        if (member.isDirectory()) {
            ++out.folderCount;
        } else if (member.isSymlink()) {
            ++out.linkCount;
        } else {
            ++out.fileCount;
            out.totalSize += member.originalSize;
        }
        out.members.push_back(std::move(member));
    }
    if (status == lzh::Status::Truncated) {
        return platform::Failure("the archive inside this program is cut short (the file is "
                                 "incomplete); nothing extracted");
    }
    if (status != lzh::Status::Ok) {
        return platform::Failure(std::string("the archive inside this program is damaged: ") +
                                 lzh::statusText(status) + "; nothing extracted");
    }
    return {};
}

AutoRunEntry readAutoRun(lzh::ArchiveReader &reader, const Contents &contents)
{
    AutoRunEntry entry;
    if (!contents.autoRunMember) {
        return entry;
    }
    entry.present = true;
    const lzh::MemberHeader &member = *contents.autoRunMember;
    if (member.originalSize > kAutoRunFileCapacity) {
        entry.error = "the auto-run file is too large";
        return entry;
    }
    lzh::VectorSink text;
    const lzh::Status status = reader.extract(member, text);
    if (status != lzh::Status::Ok) {
        entry.error = std::string("the auto-run file cannot be read: ") + lzh::statusText(status);
        return entry;
    }
    const std::vector<std::uint8_t> &bytes = text.bytes();
    if (const platform::Failure failure = parseAutoRunFile(
            std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()),
            entry.name)) {
        entry.error = failure.why();
    }
    return entry;
}

void printListing(const Contents &contents, const AutoRunEntry &autoRun)
{
    print(platform::StandardStream::Output, "%12s %12s  %-6s %s\n", "size", "packed", "method",
          "name");
    for (const lzh::MemberHeader &member : contents.members) {
        if (member.isDirectory()) {
            print(platform::StandardStream::Output, "%12s %12s  %-6s %s/\n", "", "",
                  member.methodId.c_str(), member.path.c_str());
        } else if (member.isSymlink()) {
            print(platform::StandardStream::Output, "%12s %12s  %-6s %s -> %s\n", "", "",
                  member.methodId.c_str(), member.path.c_str(), member.linkTarget.c_str());
        } else {
            print(platform::StandardStream::Output, "%12llu %12llu  %-6s %s\n",
                  static_cast<unsigned long long>(member.originalSize),
                  static_cast<unsigned long long>(member.packedSize), member.methodId.c_str(),
                  member.path.c_str());
        }
    }
    print(platform::StandardStream::Output, "%s\n", summaryText(contents).c_str());
    if (autoRun.present) {
        print(platform::StandardStream::Output, "auto-run: %s\n",
              autoRun.error.empty() ? autoRun.name.c_str() : ("refused: " + autoRun.error).c_str());
    }
}

// Asks on the terminal; only an answer starting with 'y' counts as yes.
bool userAgrees(const Contents &contents, const std::string &where)
{
    print(platform::StandardStream::Error, "Extract %s into %s? [y/N] ",
          summaryText(contents).c_str(), where.c_str());
    char answer[64];
    if (std::fgets(answer, sizeof answer, stdin) == nullptr) {
        print(platform::StandardStream::Error, "\n");
        return false;
    }
    return answer[0] == 'y' || answer[0] == 'Y';
}

std::string absolutePath(const std::string &path)
{
    std::string absolute;
    return platform::canonicalPath(path, absolute) ? path : absolute;
}

// Progress on a terminal: one line rewritten in place while a member is decoded.
lzh::ProgressCallback terminalProgress(const lzh::MemberHeader &member)
{
    if (!platform::isTerminal(platform::StandardStream::Error) || member.originalSize == 0) {
        return {};
    }
    return [&member](std::uint64_t doneSize) {
        print(platform::StandardStream::Error, "\r%3llu%%  %s",
              static_cast<unsigned long long>(doneSize * 100 / member.originalSize),
              member.path.c_str());
        return true;
    };
}

void clearProgressLine()
{
    if (platform::isTerminal(platform::StandardStream::Error)) {
        print(platform::StandardStream::Error, "\r\033[K");
    }
}

// "3 files, 1 folder and 2 links": files always, folders and links when there are some.
std::string extractedText(const Tally &tally)
{
    std::vector<std::string> parts{plural(tally.files, "file", "files")};
    if (tally.folders != 0) {
        parts.push_back(plural(tally.folders, "folder", "folders"));
    }
    if (tally.links != 0) {
        parts.push_back(plural(tally.links, "link", "links"));
    }
    std::string text = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) {
        text += (i + 1 == parts.size() ? " and " : ", ") + parts[i];
    }
    return text;
}

void account(const lzh::MemberHeader &member, const lzhfs::ExtractResult &result, Tally &tally)
{
    using lzhfs::ExtractOutcome;
    switch (result.outcome) {
    case lzhfs::ExtractOutcome::Written:
        if (member.isSymlink()) {
            ++tally.links;
            print(platform::StandardStream::Output, "link       %s -> %s\n", result.path.c_str(),
                  member.linkTarget.c_str());
        } else if (member.isDirectory()) {
            ++tally.folders;
            print(platform::StandardStream::Output, "folder     %s/\n", result.path.c_str());
        } else {
            ++tally.files;
            tally.writtenFiles.push_back(result.path);
            print(platform::StandardStream::Output, "extracted  %s\n", result.path.c_str());
        }
        break;
    case lzhfs::ExtractOutcome::Skipped:
        break;
    case lzhfs::ExtractOutcome::Kept:
        ++tally.kept;
        print(platform::StandardStream::Output, "kept       %s (%s)\n", result.path.c_str(),
              result.reason.c_str());
        break;
    case lzhfs::ExtractOutcome::Refused:
        ++tally.problems;
        printError("refused    " + result.path + ": " + result.reason);
        break;
    case lzhfs::ExtractOutcome::Failed:
        ++tally.problems;
        printError("failed     " + result.path + ": " + result.reason);
        break;
    }
}

// Extracts every member into `target`; fails when the folder cannot be opened.
platform::Failure extractAll(lzh::ArchiveReader &reader, const Contents &contents,
                             const lzhfs::SfxOptions &options, const std::string &target,
                             Tally &tally)
{
    lzhfs::ExtractOptions extractOptions;
    extractOptions.keepPaths = options.keepPaths;
    // A self-extracting program reproduces what was packed, execute bits included (an
    // auto-run script needs them); the extractor never restores setuid, setgid or sticky.
    extractOptions.restoreModes = true;
    lzhfs::Extractor extractor;
    if (const std::error_code openError = extractor.open(target, extractOptions)) {
        return platform::Failure("cannot open the folder " + target, openError);
    }
    for (const lzh::MemberHeader &member : contents.members) {
        if (member.isDirectory() && !options.folderEntries) {
            continue;
        }
        const lzhfs::ExtractResult result =
            extractor.extract(reader, member, terminalProgress(member));
        clearProgressLine();
        account(member, result, tally);
    }
    extractor.finish();
    return {};
}

// Decides where the files go (--to, a new folder named after the program, or the folder the
// program works in: platform::defaultWorkingFolder), asks first when the program was made to
// ask, and creates the new folder only after a yes. Returns kExitOk with `target` set, or the status to end with.
int prepareTarget(const ProgramOptions &options, const lzhfs::SfxOptions &sfxOptions,
                  const Contents &contents, const std::string &programName, std::string &target)
{
    const bool newFolder = !options.target && sfxOptions.newFolder;
    const std::string base = platform::defaultWorkingFolder();
    target = options.target ? *options.target : base;
    platform::Folder parent;
    if (const std::error_code error = platform::openFolder(base, parent); error && newFolder) {
        printError(programName + ": cannot open the folder " + base + ": " + error.message());
        return kExitFatal;
    }
    const std::string folderName = folderNameFor(programName);
    if (sfxOptions.asks()) {
        const std::string where =
            newFolder ? absolutePath(base) + "/" + firstFreeFolderName(parent, folderName)
                      : absolutePath(target);
        if (!userAgrees(contents, where)) {
            print(platform::StandardStream::Output, "Nothing extracted.\n");
            return kExitIncomplete;
        }
    }
    if (newFolder) {
        std::string created;
        if (const platform::Failure failure = createNumberedFolder(parent, folderName, created)) {
            printError(programName + ": " + failure.why());
            return kExitFatal;
        }
        target = base == "." ? created : base + "/" + created;
    }
    return kExitOk;
}

// Starts, opens or shows the auto-run entry once everything was extracted into `target`.
void handleAutoRun(const AutoRunEntry &autoRun, const Tally &tally, const std::string &target,
                   bool run)
{
    if (!autoRun.present) {
        return;
    }
    if (!autoRun.error.empty()) {
        printError("auto-run entry refused: " + autoRun.error);
        return;
    }
    lzhfs::SafePath path;
    if (const platform::Failure refused = resolveAutoRun(autoRun.name, tally.writtenFiles, path)) {
        printError("auto-run entry \"" + autoRun.name + "\" refused: " + refused.why());
        return;
    }
    platform::Folder folder;
    if (const std::error_code failure = platform::openFolder(target, folder)) {
        printError("cannot open the folder " + target + ": " + failure.message());
        return;
    }
    platform::DesktopAction action = platform::DesktopAction::None;
    if (const platform::Failure refused = chooseAutoRunAction(folder, path, action)) {
        printError("auto-run entry \"" + autoRun.name + "\" refused: " + refused.why());
        return;
    }
    const std::string fullPath = platform::nativePath(target + "/" + path.joined());
    if (!run || action == platform::DesktopAction::None) {
        print(platform::StandardStream::Output, "The auto-run entry is %s%s\n", fullPath.c_str(),
              run ? "" : " (not started)");
        return;
    }
    int exitStatus = 0;
    const std::error_code failure =
        platform::startAsTheDesktopDoes(action, path.joined(), target, exitStatus);
    if (failure) {
        printError("cannot start the auto-run entry " + fullPath + ": " + failure.message());
    } else if (exitStatus != 0) {
        printError("the auto-run entry " + fullPath + " ended with status " +
                   std::to_string(exitStatus));
    }
}

// "<counts> extracted into <where>; <n> files already there kept."
void printExtracted(const Tally &tally, const std::string &where)
{
    print(platform::StandardStream::Output, "%s extracted into %s", extractedText(tally).c_str(),
          where.c_str());
    if (tally.kept != 0) {
        print(platform::StandardStream::Output, "; %s already there kept",
              plural(tally.kept, "file", "files").c_str());
    }
    print(platform::StandardStream::Output, ".\n");
}

} // namespace

int runSelfExtractor(const std::vector<std::string> &arguments, const std::string &programPath,
                     const std::string &programName)
{
    ProgramOptions options;
    if (const platform::Failure failure = parseProgramOptions(arguments, options)) {
        printError(programName + ": " + failure.why() + "\n" + usageText(programName));
        return kExitFatal;
    }
    if (options.help) {
        print(platform::StandardStream::Output, "%s", usageText(programName).c_str());
        return kExitOk;
    }
    SelfArchive self;
    if (const platform::Failure failure = openSelfArchive(programPath, self)) {
        printError(programName + ": " + failure.why());
        return kExitFatal;
    }
    if (self.trailerStatus == lzhfs::TrailerStatus::Missing) {
        printError(programName + ": note: " + lzhfs::trailerStatusText(self.trailerStatus) +
                   "; searching the file for an archive and using the default options");
    }
    lzh::ArchiveReader reader(self.source());
    Contents contents;
    if (const platform::Failure failure = readContents(reader, contents)) {
        printError(programName + ": " + failure.why());
        return kExitFatal;
    }
    const AutoRunEntry autoRun = readAutoRun(reader, contents);
    if (options.list) {
        printListing(contents, autoRun);
        return kExitOk;
    }

    std::string target;
    if (const int status = prepareTarget(options, self.options, contents, programName, target);
        status != kExitOk) {
        return status;
    }
    Tally tally;
    if (const platform::Failure failure =
            extractAll(reader, contents, self.options, target, tally)) {
        printError(programName + ": " + failure.why());
        return kExitFatal;
    }
    const std::string where = absolutePath(target);
    printExtracted(tally, where);
    if (tally.problems != 0) {
        printError(programName + ": " + plural(tally.problems, "member was", "members were") +
                   " not extracted; the auto-run entry is not started");
        return kExitIncomplete;
    }
    handleAutoRun(autoRun, tally, where, self.options.runAutoRun && !options.noRun);
    return kExitOk;
}

} // namespace sfx
