// sfx.cpp - the s command: a self-extracting program written into the archive's folder. The
// program is the stub `lzhsfx` found beside this library, the archive's bytes unchanged, and
// the trailer (sfx/trailer.h) with the options the stub extracts by. It is written through a
// temporary file renamed into place; the archive itself is only read, and a missing stub or
// an archive that does not parse writes nothing.
#include "commands/commands.h"

#include "sfx/trailer.h"
#include "unlha32.h"

#include <dlfcn.h>
#include <filesystem>
#include <sys/stat.h>

namespace unlha {

namespace {

constexpr const char *kStubFileName = "lzhsfx";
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
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void *>(&runMakeSfx), &info) == 0 || info.dli_fname == nullptr) {
        return kStubFileName;
    }
    const std::string self = info.dli_fname;
    if (self.find('/') == std::string::npos) {
        return kStubFileName;
    }
    const std::string beside = folderOf(self) + "/" + kStubFileName;
    const std::string installed = folderOf(self) + "/" + UNLHA_PRIVATE_FOLDER + "/" + kStubFileName;
    std::error_code error;
    return !std::filesystem::exists(beside, error) && std::filesystem::exists(installed, error)
               ? installed
               : beside;
}

// `name` up to its last '.', then ".EXE" ("x.lzh" -> "x.EXE", "x" -> "x.EXE").
std::string programNameFor(const std::string &archive)
{
    const std::string name = nameOf(archive);
    const std::size_t dot = name.rfind('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + std::string(kProgramExtension);
}

// The program goes beside the archive, so its name must be a plain file name.
bool plainFileName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

sfx::SfxOptions trailerOptions(const Switches &switches)
{
    sfx::SfxOptions options;
    options.newFolder = switches.sfx.extractMode == 1;
    options.runAutoRun = switches.sfx.runMode == 1;
    options.askMode = switches.sfx.askMode;
    options.keepPaths = switches.keepPaths.value_or(true);
    options.folderEntries = switches.recursion == Recursion::FilesAndFolders;
    return options;
}

std::string optionsText(const sfx::SfxOptions &options)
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
bool copyBytes(lzh::RandomSource &source, std::uint64_t size, FileSink &out, Progress &progress,
               std::uint64_t &doneSize)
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

} // namespace

int runMakeSfx(CommandContext &context)
{
    const CommandLine &line = context.line;
    Report &report = context.report;
    if (!line.names.empty()) {
        report.problemLine("bad command line: the s command takes no names after the archive (" +
                           line.names.front() + ")");
        return UNLHA_BAD_COMMAND_LINE;
    }
    const std::string name = line.switches.sfx.programName.value_or(programNameFor(line.archive));
    if (!plainFileName(name)) {
        report.problemLine("bad command line: -gr needs a file name without folders (" + name +
                           ")");
        return UNLHA_BAD_COMMAND_LINE;
    }
    const std::string folder = folderOf(line.archive);
    const std::string program = line.archive.find('/') == std::string::npos ? name
                                : folder == "/"                             ? "/" + name
                                                                            : folder + "/" + name;

    OpenedArchive archive;
    if (!openLineArchive(context, archive, "; nothing written")) {
        return UNLHA_FATAL;
    }
    if (archive.walkStatus != lzh::Status::Ok) {
        report.problem(line.archive, walkFailureText(archive) + "; nothing written");
        return UNLHA_FATAL;
    }
    struct stat existing {};
    if (::stat(program.c_str(), &existing) == 0 && existing.st_dev == archive.info.st_dev &&
        existing.st_ino == archive.info.st_ino) {
        report.problem(
            program, "is the archive itself; name the program otherwise with -gr; nothing written");
        return UNLHA_FATAL;
    }

    const std::string stub = stubPath();
    std::unique_ptr<FileSource> stubSource;
    int error = 0;
    if (!openFileSource(stub, false, stubSource, error)) {
        report.problem(stub, "the self-extracting stub cannot be opened: " +
                                 systemErrorText(error) + "; nothing written");
        return UNLHA_FATAL;
    }
    std::array<std::uint8_t, sfx::kTrailerSize> tail{};
    std::size_t tailSize = 0;
    sfx::Trailer ignored;
    const std::uint64_t stubSize = stubSource->size();
    if (stubSize <= sfx::kTrailerSize ||
        stubSource->readAt(stubSize - tail.size(), tail.data(), tail.size(), tailSize) !=
            lzh::Status::Ok ||
        sfx::decodeTrailer(std::span(tail.data(), tailSize), stubSize, ignored) !=
            sfx::TrailerStatus::Missing) {
        report.problem(stub, "is not a bare self-extracting stub; nothing written");
        return UNLHA_FATAL;
    }

    sfx::Trailer trailer;
    trailer.archiveOffset = stubSize;
    trailer.archiveSize = archive.source->size();
    trailer.options = trailerOptions(line.switches);
    const auto trailerBytes = sfx::encodeTrailer(trailer);

    ReplacingFile out;
    if (error = out.create(program, 0755); error != 0) {
        report.problem(program, "cannot create a temporary file beside the archive: " +
                                    systemErrorText(error) + "; nothing written");
        return UNLHA_FATAL;
    }
    context.progress.beginItem(name, stubSize + trailer.archiveSize + trailerBytes.size());
    std::uint64_t doneSize = 0;
    const bool written =
        copyBytes(*stubSource, stubSize, out.sink(), context.progress, doneSize) &&
        copyBytes(*archive.source, trailer.archiveSize, out.sink(), context.progress, doneSize) &&
        out.sink().write(trailerBytes.data(), trailerBytes.size()) == lzh::Status::Ok;
    if (!written) {
        const int writeError = out.sink().lastError();
        report.problem(program, "cannot write the program: " +
                                    (writeError != 0 ? systemErrorText(writeError)
                                                     : std::string("a read failed")) +
                                    "; nothing written");
        return UNLHA_FATAL;
    }
    if (error = out.setMode(0755); error == 0) {
        error = out.commit();
    }
    if (error != 0) {
        report.problem(program, "cannot put the program in place: " + systemErrorText(error) +
                                    "; nothing written");
        return UNLHA_FATAL;
    }
    context.progress.endItem();
    report.line(program + ": self-extracting program written, " +
                std::to_string(stubSize + trailer.archiveSize + trailerBytes.size()) +
                " bytes (stub " + std::to_string(stubSize) + " bytes, archive " +
                std::to_string(trailer.archiveSize) + " bytes, " +
                std::to_string(archive.members.size()) + " members)");
    report.line("  " + optionsText(trailer.options));
    return UNLHA_OK;
}

} // namespace unlha
