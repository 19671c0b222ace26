// lzh.cpp - `lzh`, a command-line front end to the archiver library. It loads the library by
// name through the platform layer exactly as the component does, turns its arguments into one
// command line (options.h), and passes that to Unlha with two callbacks: report lines are
// printed as the work goes (problems on standard error), notifications draw the progress
// line. An archive on standard input or output, and members extracted to standard output,
// go through a private temporary folder (scratch.h). Text is UTF-8 throughout (arguments,
// paths, output); what goes to the library and comes back from it (the command line, report
// lines, item names) is converted from and to the ANSI code page, UTF-8 itself on Linux.
#include "command_builder.h"
#include "help_text.h"
#include "progress_line.h"
#include "scratch.h"
#include "utf8_path.h"

#include "platform/codepage.h"
#include "platform/interrupts.h"
#include "platform/library.h"
#include "platform/path.h"
#include "platform/terminal.h"
#include "unlha32.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lzhtool::Invocation;
using platform::StandardStream;

constexpr const char *kTryHelp = "Try 'lzh --help' for more information.";
// After an interrupt the library stops within milliseconds; this long, at most, is waited for
// it before the run is ended anyway.
constexpr int kInterruptGraceSeconds = 5;

// Standard output and error. A write that fails is remembered and its stream given up, so
// that the exit status can say that something was not shown. Standard output is collected
// and written at most every 100 ms while lines come (and on the next notification after
// that, or when 64 KiB wait), so a reader sees each line soon without a system call per
// line (which doubles the time of a long listing); standard error is written at once.
// Fields: m_progress (cleared before any line), m_dataOnOutput (standard output carries an
// archive or member data, so report lines go to standard error), m_outputError and
// m_errorFailed (what failed), m_pending (output not written yet), m_lastWrite.
class Console {
public:
    explicit Console(lzhtool::ProgressLine &progress) : m_progress(progress) {}

    void setDataOnOutput(bool data) { m_dataOnOutput = data; }

    void line(std::string_view text)
    {
        m_progress.clear();
        if (m_dataOnOutput) {
            writeError(std::string(text) + "\n");
        } else {
            m_pending.append(text);
            m_pending.push_back('\n');
            flushSoon();
        }
    }

    // Writes what waits for standard output when the last write is 100 ms ago or much waits.
    void flushSoon()
    {
        const auto now = std::chrono::steady_clock::now();
        if (m_pending.size() >= kMaxPending ||
            (!m_pending.empty() && now - m_lastWrite >= std::chrono::milliseconds(100))) {
            writePending();
        }
    }

    void problem(std::string_view text) { note("lzh: " + std::string(text)); }

    // A line on standard error as it is.
    void note(std::string_view text)
    {
        m_progress.clear();
        writeError(std::string(text) + "\n");
    }

    void data(const char *bytes, std::size_t size)
    {
        m_pending.append(bytes, size);
        if (m_pending.size() >= kMaxPending) {
            writePending();
        }
    }

    // Writes what waits; false when anything written to either stream was lost (said on
    // standard error when that still works).
    bool finish()
    {
        m_progress.clear();
        writePending();
        if (!m_outputError.empty()) {
            writeError("lzh: cannot write to standard output: " + m_outputError + "\n");
        }
        return m_outputError.empty() && !m_errorFailed;
    }

private:
    static constexpr std::size_t kMaxPending = 1 << 16;

    void writePending()
    {
        m_lastWrite = std::chrono::steady_clock::now();
        if (m_outputError.empty() && !m_pending.empty()) {
            if (const std::error_code error =
                    platform::writeStandard(StandardStream::Output, m_pending)) {
                m_outputError = error.message();
            }
        }
        m_pending.clear();
    }

    void writeError(std::string_view text)
    {
        if (!m_errorFailed && platform::writeStandard(StandardStream::Error, text)) {
            m_errorFailed = true;
        }
    }

    lzhtool::ProgressLine &m_progress;
    bool m_dataOnOutput = false;
    std::string m_outputError;
    bool m_errorFailed = false;
    std::string m_pending;
    std::chrono::steady_clock::time_point m_lastWrite{};
};

// The library's entries, loaded by name. Fields: one per entry.
struct Library {
    platform::LibraryHandle handle = nullptr;
    UnlhaFunction unlha = nullptr;
    UnlhaGetVersionFunction getVersion = nullptr;
    UnlhaSetProgressCallbackFunction setProgressCallback = nullptr;
    UnlhaSetReportCallbackFunction setReportCallback = nullptr;

    Library() = default;
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
    ~Library() { platform::freeLibrary(handle); }

    // Empty when every entry was found, else what went wrong.
    std::string load()
    {
        handle = platform::loadLibrary("UNLHA32.DLL");
        if (handle == nullptr) {
            return "cannot load the archiver library: " + platform::lastLibraryError();
        }
        unlha = reinterpret_cast<UnlhaFunction>(platform::resolveEntry(handle, "Unlha"));
        getVersion = reinterpret_cast<UnlhaGetVersionFunction>(
            platform::resolveEntry(handle, "UnlhaGetVersion"));
        setProgressCallback = reinterpret_cast<UnlhaSetProgressCallbackFunction>(
            platform::resolveEntry(handle, "UnlhaSetProgressCallback"));
        setReportCallback = reinterpret_cast<UnlhaSetReportCallbackFunction>(
            platform::resolveEntry(handle, "UnlhaSetReportCallback"));
        if (unlha == nullptr || getVersion == nullptr || setProgressCallback == nullptr ||
            setReportCallback == nullptr) {
            return "the archiver library lacks an entry this program needs (an older library?)";
        }
        return {};
    }
};

// The library's command line for `invocation` in the ANSI code page; nothing, with `error`
// naming the argument, when that code page cannot hold one of them.
std::optional<std::string> libraryCommandLine(const Invocation &invocation, std::string &error)
{
    std::string line;
    if (platform::utf8ToAnsi(lzhtool::buildCommandLine(invocation), line)) {
        return line;
    }
    std::vector<std::string> texts = invocation.names;
    texts.push_back(invocation.archive);
    texts.push_back(invocation.folder.value_or(""));
    for (const std::string &text : texts) {
        std::string ignored;
        if (!platform::utf8ToAnsi(text, ignored)) {
            error = text + ": has a character the system's ANSI code page lacks, so the archiver "
                           "library cannot be given this name";
            return std::nullopt;
        }
    }
    error = "the command line has a character the system's ANSI code page lacks";
    return std::nullopt;
}

// One run: the invocation, the library, and everything the callbacks need.
// Fields: m_invocation (the archive and folder may be replaced by scratch paths), m_library,
// m_progress, m_console, m_scratch, m_archiveShownAs (the scratch archive path and "-", so
// that report lines name the archive as the user did), m_extractRoot (-O: where members land
// before they are copied out), m_endedItem, m_lost (something could not be done by the tool
// itself).
class Run {
public:
    explicit Run(const Invocation &invocation)
        : m_invocation(invocation), m_progress(!invocation.quiet), m_console(m_progress)
    {}

    int execute();

private:
    bool prepareArchive();
    bool readStandardInput(fs::path &path);
    void chooseTarget();
    bool prepareStandardOutputExtraction();
    int callLibrary();
    void onLine(int kind, const char *line);
    void copyExtracted(std::string_view path);
    void copyUnnamedExtracted(std::string_view shown);
    void writeArchiveToOutput();
    void sendToOutput(const fs::path &file, const std::string &shownAs);
    static void UNLHA_CALL lineArrived(void *context, int kind, const char *line);
    static void UNLHA_CALL progressArrived(void *context, int kind, const ExtractingInfo *info);
    bool fail(const std::string &message)
    {
        m_console.problem(message);
        m_lost = true;
        return false;
    }

    Invocation m_invocation;
    Library m_library;
    lzhtool::ProgressLine m_progress;
    Console m_console;
    lzhtool::ScratchFolder m_scratch;
    std::string m_archiveShownAs;
    fs::path m_archiveToOutput;
    fs::path m_extractRoot;
    std::string m_endedItem; // the stored path of the item that ended last
    bool m_lost = false;
};

int Run::execute()
{
    if (const std::string error = m_library.load(); !error.empty()) {
        m_console.problem(error);
        m_console.finish();
        return UNLHA_FATAL;
    }
    int result = UNLHA_FATAL;
    if (prepareArchive() && prepareStandardOutputExtraction()) {
        chooseTarget();
        result = callLibrary();
        if (const int signal = platform::interruptSignal(); signal != 0 && result > UNLHA_WARNING) {
            // The library stopped and removed its temporary files; the scratch folder goes
            // with this run. 128 + the signal, as the shell reports a program a signal ended.
            // (An interrupt that came when the work was done changes nothing.)
            m_console.finish();
            return 128 + signal;
        }
        if (result == UNLHA_BAD_COMMAND_LINE) {
            m_console.note(kTryHelp);
        }
        if (!m_archiveToOutput.empty() && result <= UNLHA_WARNING) {
            writeArchiveToOutput();
        }
    }
    if (!m_console.finish() || m_lost) {
        return result > UNLHA_FATAL ? result : UNLHA_FATAL;
    }
    return result;
}

bool Run::prepareArchive()
{
    if (m_invocation.archive != "-") {
        return true;
    }
    const char command = m_invocation.command;
    if (command == 's') {
        return fail("-: s writes its program beside the archive; name an archive file");
    }
    const bool writesArchive = command == 'a' || command == 'u' || command == 'd';
    if (writesArchive && platform::isTerminal(StandardStream::Output)) {
        return fail("-: will not write an archive to a terminal");
    }
    fs::path path;
    std::string error;
    if (command == 'a') {
        if (!m_scratch.pathFor("stdout.lzh", path, error)) {
            return fail(error);
        }
    } else if (!readStandardInput(path)) {
        return false;
    }
    if (writesArchive) {
        m_archiveToOutput = path;
        m_console.setDataOnOutput(true);
    }
    m_invocation.archive = lzhtool::utf8Of(path);
    m_archiveShownAs = platform::nativePath(m_invocation.archive); // as report lines show it
    return true;
}

bool Run::readStandardInput(fs::path &path)
{
    if (platform::isTerminal(StandardStream::Input)) {
        return fail("-: will not read an archive from a terminal");
    }
    std::string error;
    if (!m_scratch.pathFor("stdin.lzh", path, error)) {
        return fail(error);
    }
    std::ofstream file(path, std::ios::binary);
    std::vector<char> buffer(1 << 16);
    std::size_t got = 0;
    do {
        if (const std::error_code code =
                platform::readStandardInput(buffer.data(), buffer.size(), got)) {
            return fail("-: cannot read standard input: " + code.message());
        }
        file.write(buffer.data(), static_cast<std::streamsize>(got));
    } while (got > 0 && file);
    file.close();
    if (!file) {
        return fail("-: cannot keep standard input in " + lzhtool::utf8Of(path) + ": " +
                    std::strerror(errno));
    }
    return true;
}

// For e and x, a first name without the trailing '/' is the target folder when it is an
// existing folder or selects no member of the archive (probed with l, reporting nothing).
void Run::chooseTarget()
{
    Invocation &inv = m_invocation;
    if ((inv.command != 'e' && inv.command != 'x') || inv.folder || inv.names.empty()) {
        return;
    }
    const std::string &first = inv.names.front();
    std::error_code ignored;
    bool target = fs::is_directory(lzhtool::pathFromUtf8(first), ignored);
    if (!target && first.find_first_of("*?") == std::string::npos) {
        Invocation probe;
        probe.command = 'l';
        probe.archive = inv.archive;
        probe.names = {first};
        probe.switches = inv.switches;
        std::string error; // said when the command itself is run
        const std::optional<std::string> line = libraryCommandLine(probe, error);
        target = line && m_library.unlha(0, line->c_str(), nullptr, 0) == UNLHA_WARNING;
    }
    if (target) {
        inv.folder = first;
        inv.names.erase(inv.names.begin());
    }
}

bool Run::prepareStandardOutputExtraction()
{
    if (!m_invocation.toStandardOutput) {
        return true;
    }
    std::string error;
    if (!m_scratch.pathFor("members", m_extractRoot, error)) {
        return fail(error);
    }
    if (m_invocation.folder) {
        // The folder would be ignored; a name it is meant as.
        m_invocation.names.insert(m_invocation.names.begin(), *m_invocation.folder);
    }
    m_invocation.folder = lzhtool::utf8Of(m_extractRoot);
    m_invocation.switches.push_back("-x1"); // members of one name in different folders
    m_console.setDataOnOutput(true);
    return true;
}

int Run::callLibrary()
{
    if (m_invocation.verbose) {
        m_console.problem("library command line: " + lzhtool::buildCommandLine(m_invocation));
    }
    std::string error;
    const std::optional<std::string> line = libraryCommandLine(m_invocation, error);
    if (!line) {
        fail(error);
        return UNLHA_FATAL;
    }
    m_library.setReportCallback(&Run::lineArrived, this);
    m_library.setProgressCallback(&Run::progressArrived, this);
    const int result = m_library.unlha(0, line->c_str(), nullptr, 0);
    m_library.setReportCallback(nullptr, nullptr);
    m_library.setProgressCallback(nullptr, nullptr);
    return result;
}

void UNLHA_CALL Run::lineArrived(void *context, int kind, const char *line)
{
    static_cast<Run *>(context)->onLine(kind, line);
}

void UNLHA_CALL Run::progressArrived(void *context, int kind, const ExtractingInfo *info)
{
    Run &run = *static_cast<Run *>(context);
    run.m_progress.notify(kind, *info);
    run.m_console.flushSoon();
    if (kind == UNLHA_NOTIFY_ITEM_END) {
        run.m_endedItem = platform::ansiToUtf8(info->ItemName);
    }
}

void Run::onLine(int kind, const char *text)
{
    std::string line = platform::ansiToUtf8(text);
    if (!m_archiveShownAs.empty()) {
        if (const std::size_t at = line.find(m_archiveShownAs); at != std::string::npos) {
            line.replace(at, m_archiveShownAs.size(), "-");
        }
    }
    if (kind == UNLHA_LINE_PROBLEM) {
        m_console.problem(line);
        return;
    }
    if (m_invocation.toStandardOutput) {
        constexpr std::string_view kExtracted = "extracted ";
        if (line.starts_with(kExtracted)) {
            // The item that just ended is the member this line reports; its stored name has
            // the bytes on disk, where the line shows '?' for bytes that are not UTF-8. A name
            // cut to fit the record is taken from the line instead.
            const std::string_view shown = std::string_view(line).substr(kExtracted.size());
            const bool whole = m_endedItem.size() + 1 < UNLHA_ITEM_NAME_CAPACITY;
            copyExtracted(whole ? std::string_view(m_endedItem) : shown);
        }
        return;
    }
    const bool listing = m_invocation.command == 'l' || m_invocation.command == 'v';
    if (!m_invocation.quiet || listing) {
        m_console.line(line);
    }
}

// -O: a member just extracted goes to standard output, then leaves the scratch folder.
// Folders and links have no contents to show.
void Run::copyExtracted(std::string_view path)
{
    const fs::path file = m_extractRoot / lzhtool::pathFromUtf8(path);
    std::error_code ignored;
    const fs::file_status status = fs::symlink_status(file, ignored);
    if (fs::is_regular_file(status)) {
        sendToOutput(file, std::string(path));
        fs::remove(file, ignored);
    } else if (!fs::exists(status)) {
        copyUnnamedExtracted(path);
    }
}

// The name came back without the characters the ANSI code page lacks ('?' in their place),
// so the file is not found under it; it is the one file in the scratch folder, since each is
// removed once shown.
void Run::copyUnnamedExtracted(std::string_view shown)
{
    std::error_code error;
    for (fs::recursive_directory_iterator it(m_extractRoot, error), end; !error && it != end;
         it.increment(error)) {
        if (fs::is_regular_file(it->symlink_status(error))) {
            sendToOutput(it->path(), std::string(shown));
            fs::remove(it->path(), error);
            return;
        }
    }
    fail(std::string(shown) + ": extracted, but not found to be copied to standard output");
}

void Run::writeArchiveToOutput()
{
    std::error_code ignored;
    if (!fs::exists(m_archiveToOutput, ignored)) {
        return; // d deleted every member: there is no archive
    }
    sendToOutput(m_archiveToOutput, "-");
}

void Run::sendToOutput(const fs::path &file, const std::string &shownAs)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        m_console.data(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    if (!in.eof()) {
        fail(shownAs + ": cannot be read back for standard output: " + std::strerror(errno));
    }
}

// Writes `text` to standard output; false when it could not be written.
bool show(const std::string &text)
{
    return !platform::writeStandard(StandardStream::Output, text);
}

void tell(const std::string &text)
{
    platform::writeStandard(StandardStream::Error, "lzh: " + text + "\n");
}

// Text for the tool's own usage errors.
int usageError(const std::string &message)
{
    tell(message + "\n" + kTryHelp);
    return UNLHA_BAD_COMMAND_LINE;
}

int printVersion()
{
    const bool shown = show("lzh " LZH_PROGRAM_VERSION "\n");
    Library library;
    if (const std::string error = library.load(); !error.empty()) {
        tell(error);
        return UNLHA_FATAL;
    }
    const std::string versions = "library " + lzhtool::versionText(library.getVersion()) + "\n";
    return shown && show(versions) ? UNLHA_OK : UNLHA_FATAL;
}

} // namespace

int main(int argc, char **argv)
{
    platform::catchInterrupts([](int) { lzhtool::ScratchFolder::removeCurrent(); },
                              kInterruptGraceSeconds);
    const std::vector<std::string> args = platform::programArguments(argc, argv);
    Invocation invocation;
    std::string error;
    if (!lzhtool::parseArguments(args, invocation, error)) {
        return usageError(error);
    }
    if (invocation.help) {
        return show(lzhtool::usageText()) ? UNLHA_OK : UNLHA_FATAL;
    }
    if (invocation.version) {
        return printVersion();
    }
    if (invocation.command == 0) {
        return usageError("no command given");
    }
    Run run(invocation);
    return run.execute();
}
