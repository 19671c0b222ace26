// lzh.cpp - `lzh`, a command-line front end to the archiver library. It loads the library by
// name through the platform layer exactly as the component does, passes one command line,
// prints the report and exits with the library's result code. Notifications arrive at a
// window procedure of its own, which draws a progress bar when standard error is a terminal.
#include "command_builder.h"

#include "platform/library.h"
#include "platform/messages.h"
#include "unlha32.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

// The report buffer: far more than the component's 8192 bytes, so that listing a large
// archive prints every line. Left uninitialised: the library writes what it uses.
constexpr std::size_t kReportCapacity = 16u << 20;

constexpr const char *kUsage =
    "usage: lzh COMMAND [SWITCHES] ARCHIVE [BASE/] [NAMES...]\n"
    "       lzh --help | --version\n"
    "\n"
    "commands:\n"
    "  a  add or replace files        u  add what is newer or missing\n"
    "  d  delete members              t  test every member's CRC\n"
    "  e  extract (names only)        x  extract with folders\n"
    "  l  list                        v  list with method, CRC, attributes\n"
    "  s  make a self-extracting program\n"
    "\n"
    "switches (the defaults first):\n"
    "  -a0|-a1   leave out | include hidden files; -a1 also restores modes on extraction\n"
    "  -r0|-r1|-r2  no recursion | recurse | recurse and store folder entries\n"
    "  -x0|-x1   names without | with folders\n"
    "  -l0|-l1   store links as links | store what they point to\n"
    "  -jpN      worker threads, 0 = one per processor (default)\n"
    "  -m0|-m1   keep | replace existing files when extracting\n"
    "  -c0|-c1   keep | replace files on disk that are newer than the member\n"
    "  -o5|-o6|-o7|-o0  method -lh5- | -lh6- | -lh7- | stored\n"
    "  -jlN      compression level 1 (fast) .. 9 (best), default 5\n"
    "  -h2|-h1|-h0  header level of new members\n"
    "  -jc65001|-jc932  names as UTF-8 | CP932\n"
    "  -gxAB -gwN -grNAME  self-extracting program options\n"
    "\n"
    "BASE/ (ending with '/') is the folder names are taken from, or extracted to.\n"
    "Arguments after -- are names even when they start with '-'.\n"
    "The exit status is the library's result: 0 done, 1 some items skipped, 2 failed,\n"
    "7 bad command line, 8 out of memory, 9 busy. See docs/commands.md.\n";

// Fields: m_enabled (standard error is a terminal), m_name (the current item), m_drawn (a
// bar is on the screen and must be cleared before other output).
class ProgressBar {
public:
    ProgressBar() : m_enabled(::isatty(STDERR_FILENO) == 1) {}

    void notify(std::uintptr_t kind, const ExtractingInfo *info)
    {
        if (!m_enabled) {
            return;
        }
        if (kind == UNLHA_NOTIFY_ITEM_BEGIN && info != nullptr) {
            m_name = info->ItemName;
            draw(0);
        } else if (kind == UNLHA_NOTIFY_PROGRESS && info != nullptr && info->FileSize != 0) {
            draw(static_cast<int>(100.0 * info->WriteSize / info->FileSize));
        } else if (kind == UNLHA_NOTIFY_DONE) {
            clear();
        }
    }

    void clear()
    {
        if (m_drawn) {
            std::fputs("\r\033[K", stderr);
            m_drawn = false;
        }
    }

private:
    void draw(int percent)
    {
        constexpr int kBarWidth = 30;
        winsize size{};
        int columns = 80;
        if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
            columns = size.ws_col;
        }
        const int filled = percent * kBarWidth / 100;
        std::string line = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                           std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') + "] ";
        char number[8];
        std::snprintf(number, sizeof number, "%3d%% ", percent);
        line += number;
        // Keep the line inside the terminal; names are cut by bytes, which may split a
        // character at the very edge of the screen but never wraps the line.
        const std::size_t room = columns > static_cast<int>(line.size()) + 1
                                     ? static_cast<std::size_t>(columns) - line.size()
                                     : 0;
        line += m_name.substr(0, room);
        std::fputs(line.c_str(), stderr);
        std::fputs("\033[K", stderr);
        std::fflush(stderr);
        m_drawn = true;
    }

    bool m_enabled;
    std::string m_name;
    bool m_drawn = false;
};

std::intptr_t windowProcedure(void *context, platform::WindowHandle, platform::MessageId message,
                              std::uintptr_t wParam, std::intptr_t lParam)
{
    static const platform::MessageId notifyMessage =
        platform::registerWindowMessage(UNLHA_NOTIFY_MESSAGE_NAME);
    if (message == notifyMessage) {
        static_cast<ProgressBar *>(context)->notify(
            wParam, reinterpret_cast<const ExtractingInfo *>(lParam));
    }
    return 0;
}

struct Library {
    platform::LibraryHandle handle = nullptr;
    UnlhaFunction unlha = nullptr;
    UnlhaSetOwnerWindowFunction setOwnerWindow = nullptr;
    UnlhaGetVersionFunction getVersion = nullptr;

    ~Library() { platform::freeLibrary(handle); }

    bool load()
    {
        handle = platform::loadLibrary("UNLHA32.DLL");
        if (handle == nullptr) {
            return false;
        }
        unlha = reinterpret_cast<UnlhaFunction>(platform::resolveEntry(handle, "Unlha"));
        setOwnerWindow = reinterpret_cast<UnlhaSetOwnerWindowFunction>(
            platform::resolveEntry(handle, "UnlhaSetOwnerWindow"));
        getVersion = reinterpret_cast<UnlhaGetVersionFunction>(
            platform::resolveEntry(handle, "UnlhaGetVersion"));
        return unlha != nullptr && setOwnerWindow != nullptr && getVersion != nullptr;
    }
};

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(kUsage, stderr);
        return UNLHA_BAD_COMMAND_LINE;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Library library;
    if (!library.load()) {
        std::fprintf(stderr, "lzh: cannot load the archiver library: %s\n",
                     platform::lastLibraryError().c_str());
        return UNLHA_FATAL;
    }
    if (args[0] == "--version") {
        std::printf("%s\n", lzhtool::versionText(library.getVersion()).c_str());
        return 0;
    }

    ProgressBar bar;
    // The window is this process's progress bar; its handle only has to be unique.
    const auto window = reinterpret_cast<platform::WindowHandle>(&bar);
    platform::registerWindowProcedure(window, windowProcedure, &bar);
    library.setOwnerWindow(window);

    const std::string line = lzhtool::buildCommandLine(args);
    const std::unique_ptr<char[]> report(new char[kReportCapacity]);
    report[0] = '\0';
    const int result = library.unlha(window, line.c_str(), report.get(), kReportCapacity);
    bar.clear();
    platform::unregisterWindowProcedure(window);
    std::fwrite(report.get(), 1, std::strlen(report.get()), stdout);
    return result;
}
