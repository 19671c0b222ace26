// sfx.cpp - the s command: a self-extracting program written into the archive's folder. The
// program is the stub `lzhsfx` found beside this library, the archive's bytes unchanged, and
// the trailer (lzhfs/sfx_trailer.h) with the options the stub extracts by. It is written through a
// temporary file renamed into place; the archive itself is only read, and a missing stub or
// an archive that does not parse writes nothing.
#include "commands/commands.h"

#include "lzhfs/sfx_trailer.h"
#include "platform/file_info.h"
#include "platform/library.h"
#include "platform/path.h"
#include "unlha32.h"

namespace unlha {

namespace {

constexpr const char *kStubFileName = UNLHA_STUB_FILE_NAME;
// The extension a program named after its archive gets.
constexpr std::string_view kProgramExtension = ".EXE";
// Bytes moved per read while copying the stub and the archive.
constexpr std::size_t kCopyBufferSize = 256 * 1024;

// The stub's path: beside the file this code was loaded from (the library, or a program
// that links the commands statically; both live in the build's bin folder), or, when only
// there, in the private folder below it where the library is installed with it
// (<libdir>/libunlha32.so, <libdir>/lzhdemo/lzhsfx).
std::string stubPath()
{
    const std::string self =
        platform::genericPath(platform::moduleFileOf(reinterpret_cast<const void *>(&runMakeSfx)));
    if (self.find('/') == std::string::npos) {
        return kStubFileName;
    }
    const std::string folder = lzhfs::folderOf(self);
    const std::string beside = folder + "/" + kStubFileName;
    const std::string installed = folder + "/" + UNLHA_PRIVATE_FOLDER + "/" + kStubFileName;
    platform::FileInfo ignored;
    return platform::fileInfo(beside, true, ignored) &&
                   !platform::fileInfo(installed, true, ignored)
               ? installed
               : beside;
}

// `name` up to its last '.', then ".EXE" ("x.lzh" -> "x.EXE", "x" -> "x.EXE").
std::string programNameFor(const std::string &archive)
{
    const std::string name = lzhfs::nameOf(archive);
    const std::size_t dot = name.rfind('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + std::string(kProgramExtension);
}

// The program goes beside the archive, so its name must be a plain file name.
bool plainFileName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

lzhfs::SfxOptions trailerOptions(const Switches &switches)
{
    lzhfs::SfxOptions options;
    options.newFolder = switches.sfx.extractMode == 1;
    options.runAutoRun = switches.sfx.runMode == 1;
    options.askMode = switches.sfx.askMode;
    options.keepPaths = switches.keepPaths.value_or(true);
    options.folderEntries = switches.recursion == Recursion::FilesAndFolders;
    return options;
}

std::string optionsText(const lzhfs::SfxOptions &options)
{
    return std::string(options.newFolder ? "extracts into a new folder named after the program"
                                         : "extracts into the current folder") +
           (options.asks() ? ", asks first" : ", asks nothing") +
           (options.keepPaths ? ", keeps folders" : ", names only") +
           (options.folderEntries ? " with folder entries" : "") +
           (options.runAutoRun ? ", runs the auto-run entry"
                               : ", shows where the auto-run entry is");
}

// Appends `size` bytes of `source` to `out`; false when reading or writing fails.
bool copyBytes(lzh::RandomSource &source, std::uint64_t size, lzhfs::FileSink &out,
               Progress &progress, std::uint64_t &doneSize)
{
    std::vector<std::uint8_t> buffer(kCopyBufferSize);
    for (std::uint64_t next = 0; next < size;) {
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - next));
        std::size_t gotSize = 0;
        if (source.readAt(next, buffer.data(), wanted, gotSize) != lzh::Status::Ok ||
            gotSize != wanted || out.write(buffer.data(), gotSize) != lzh::Status::Ok) {
            return false;
        }
        next += gotSize;
        doneSize += gotSize;
        progress.advance(doneSize);
    }
    return true;
}

// Where the program goes: `name` (from -gr or the archive's name) in the archive's folder.
// False, with the command line reported as bad, when the s command cannot take this line.
bool programPathFor(const CommandLine &line, Report &report, std::string &name,
                    std::string &program)
{
    if (!line.names.empty()) {
        report.problemLine("bad command line: the s command takes no names after the archive (" +
                           line.names.front() + ")");
        return false;
    }
    name = line.switches.sfx.programName.value_or(programNameFor(line.archive));
    if (!plainFileName(name)) {
        report.problemLine("bad command line: -gr needs a file name without folders (" + name +
                           ")");
        return false;
    }
    const std::string folder = lzhfs::folderOf(line.archive);
    program = line.archive.find('/') == std::string::npos ? name
              : folder == "/"                             ? "/" + name
                                                          : folder + "/" + name;
    return true;
}

// Opens the stub and checks that it carries no archive of its own yet.
bool openBareStub(Report &report, std::unique_ptr<lzhfs::FileSource> &out)
{
    const std::string stub = stubPath();
    if (const std::error_code error = lzhfs::openFileSource(stub, false, out)) {
        report.problem(stub, "the self-extracting stub cannot be opened: " + error.message() +
                                 "; nothing written");
        return false;
    }
    std::array<std::uint8_t, lzhfs::kTrailerSize> tail{};
    std::size_t tailSize = 0;
    lzhfs::Trailer ignored;
    const std::uint64_t stubSize = out->size();
    if (stubSize <= lzhfs::kTrailerSize ||
        out->readAt(stubSize - tail.size(), tail.data(), tail.size(), tailSize) !=
            lzh::Status::Ok ||
        lzhfs::decodeTrailer(std::span(tail.data(), tailSize), stubSize, ignored) !=
            lzhfs::TrailerStatus::Missing) {
        report.problem(stub, "is not a bare self-extracting stub; nothing written");
        return false;
    }
    return true;
}

// Writes stub, archive and trailer to `program` through a temporary file renamed into place.
bool writeProgram(CommandContext &context, const std::string &program, const std::string &name,
                  lzh::RandomSource &stub, lzh::RandomSource &archive,
                  const lzhfs::Trailer &trailer)
{
    Report &report = context.report;
    const auto trailerBytes = lzhfs::encodeTrailer(trailer);
    lzhfs::ReplacingFile out;
    if (const std::error_code error = out.create(program, 0755)) {
        report.problem(program, "cannot create a temporary file beside the archive: " +
                                    error.message() + "; nothing written");
        return false;
    }
    context.progress.beginItem(name,
                               trailer.archiveOffset + trailer.archiveSize + trailerBytes.size());
    std::uint64_t doneSize = 0;
    const bool written =
        copyBytes(stub, trailer.archiveOffset, out.sink(), context.progress, doneSize) &&
        copyBytes(archive, trailer.archiveSize, out.sink(), context.progress, doneSize) &&
        out.sink().write(trailerBytes.data(), trailerBytes.size()) == lzh::Status::Ok;
    if (!written) {
        const std::error_code writeError = out.sink().lastError();
        report.problem(program,
                       "cannot write the program: " +
                           (writeError ? writeError.message() : std::string("a read failed")) +
                           "; nothing written");
        return false;
    }
    std::error_code error = out.setPermissions(0755);
    if (!error) {
        error = out.commit();
    }
    if (error) {
        report.problem(program,
                       "cannot put the program in place: " + error.message() + "; nothing written");
        return false;
    }
    context.progress.endItem();
    return true;
}

void reportWritten(Report &report, const std::string &program, const lzhfs::Trailer &trailer,
                   std::size_t memberCount)
{
    const std::uint64_t stubSize = trailer.archiveOffset;
    report.line(platform::nativePath(program) + ": self-extracting program written, " +
                std::to_string(stubSize + trailer.archiveSize + lzhfs::kTrailerSize) +
                " bytes (stub " + std::to_string(stubSize) + " bytes, archive " +
                std::to_string(trailer.archiveSize) + " bytes, " + std::to_string(memberCount) +
                " members)");
    report.line("  " + optionsText(trailer.options));
}

} // namespace

int runMakeSfx(CommandContext &context)
{
    const CommandLine &line = context.line;
    Report &report = context.report;
    std::string name;
    std::string program;
    if (!programPathFor(line, report, name, program)) {
        return UNLHA_BAD_COMMAND_LINE;
    }
    OpenedArchive archive;
    if (!openLineArchive(context, archive, "; nothing written")) {
        return UNLHA_FATAL;
    }
    if (archive.walkStatus != lzh::Status::Ok) {
        report.problem(line.archive, walkFailureText(archive) + "; nothing written");
        return UNLHA_FATAL;
    }
    platform::FileInfo existing;
    if (!platform::fileInfo(program, true, existing) &&
        existing.identity == archive.info.identity) {
        report.problem(
            program, "is the archive itself; name the program otherwise with -gr; nothing written");
        return UNLHA_FATAL;
    }
    std::unique_ptr<lzhfs::FileSource> stub;
    if (!openBareStub(report, stub)) {
        return UNLHA_FATAL;
    }
    lzhfs::Trailer trailer;
    trailer.archiveOffset = stub->size();
    trailer.archiveSize = archive.source->size();
    trailer.options = trailerOptions(line.switches);
    if (!writeProgram(context, program, name, *stub, *archive.source, trailer)) {
        return UNLHA_FATAL;
    }
    reportWritten(report, program, trailer, archive.members.size());
    return UNLHA_OK;
}

} // namespace unlha
