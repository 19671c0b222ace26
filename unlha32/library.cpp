// library.cpp - the call guard, the notification target and the top-level catch.
#include "library.h"

#include "command_line.h"
#include "commands/commands.h"
#include "progress.h"
#include "report.h"

#include "platform/codepage.h"
#include "platform/messages.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <new>

namespace unlha {

namespace {

std::atomic<UnlhaWindow> g_ownerWindow{0};

// The callbacks of later calls, each with its context; read once at the start of a call.
struct Callbacks {
    UnlhaProgressCallback progress = nullptr;
    void *progressContext = nullptr;
    UnlhaReportCallback report = nullptr;
    void *reportContext = nullptr;
};
std::mutex g_callbacksMutex;
Callbacks g_callbacks;

Callbacks currentCallbacks()
{
    const std::lock_guard lock(g_callbacksMutex);
    return g_callbacks;
}
// Held for the whole of a call: commands share the process's current folder and the
// owner window, and the component expects one command at a time.
std::mutex g_callMutex;
// Set on the thread that is inside a call, so that a call from its notification handler is
// refused instead of waiting for itself.
thread_local bool t_inCall = false;

class InCall {
public:
    InCall() { t_inCall = true; }
    ~InCall() { t_inCall = false; }
    InCall(const InCall &) = delete;
    InCall &operator=(const InCall &) = delete;
};

int runGuarded(const char *commandLine, Report &report, Progress &progress)
{
    try {
        CommandLine line;
        std::string error;
        if (commandLine == nullptr) {
            report.problemLine("bad command line: none given");
            return UNLHA_BAD_COMMAND_LINE;
        }
        // Callers write in the ANSI code page; inside, text is UTF-8.
        if (!parseCommandLine(platform::ansiToUtf8(commandLine), line, error)) {
            report.problemLine("bad command line: " + error);
            return UNLHA_BAD_COMMAND_LINE;
        }
        CommandContext context{line, report, progress};
        return runCommand(context);
    } catch (const std::bad_alloc &) {
        report.problemLine("out of memory; files are as they were");
        return UNLHA_OUT_OF_MEMORY;
    } catch (const std::exception &e) {
        report.problemLine(std::string("internal error: ") + e.what());
        return UNLHA_FATAL;
    } catch (...) {
        report.problemLine("internal error");
        return UNLHA_FATAL;
    }
}

} // namespace

void setOwnerWindow(UnlhaWindow window)
{
    g_ownerWindow.store(window);
}

void setProgressCallback(UnlhaProgressCallback callback, void *context)
{
    const std::lock_guard lock(g_callbacksMutex);
    g_callbacks.progress = callback;
    g_callbacks.progressContext = context;
}

void setReportCallback(UnlhaReportCallback callback, void *context)
{
    const std::lock_guard lock(g_callbacksMutex);
    g_callbacks.report = callback;
    g_callbacks.reportContext = context;
}

int runUnlha(UnlhaWindow window, const char *commandLine, char *output, std::uint32_t outputSize)
{
    try {
        if (t_inCall) {
            Report report(outputSize);
            report.problemLine("busy: another command of this library is running on this thread");
            report.render(output, outputSize);
            return UNLHA_BUSY;
        }
        const std::lock_guard lock(g_callMutex);
        const InCall inCall;
        const UnlhaWindow owner = g_ownerWindow.load();
        const platform::WindowHandle target = owner != 0 ? owner : window;
        const platform::MessageId message =
            platform::registerWindowMessage(UNLHA_NOTIFY_MESSAGE_NAME);
        const Callbacks callbacks = currentCallbacks();
        Progress progress([target, message, callbacks](int kind, const ExtractingInfo &info) {
            if (target != 0) {
                platform::sendMessage(target, message, static_cast<std::uintptr_t>(kind),
                                      reinterpret_cast<std::intptr_t>(&info));
            }
            if (callbacks.progress != nullptr) {
                callbacks.progress(callbacks.progressContext, kind, &info);
            }
        });
        LineSink sink;
        if (callbacks.report != nullptr) {
            sink = [callbacks](bool problem, std::string_view text) {
                const std::string line(text); // zero-terminated for C
                callbacks.report(callbacks.reportContext,
                                 problem ? UNLHA_LINE_PROBLEM : UNLHA_LINE_REPORT, line.c_str());
            };
        }
        Report report(outputSize, std::move(sink));
        const int result = runGuarded(commandLine, report, progress);
        try {
            progress.finish();
        } catch (...) {
            report.problemLine("the owner window failed while handling the last notification");
        }
        report.render(output, outputSize);
        return result;
    } catch (...) {
        // Only allocation can fail out here (the report itself); say so if anything fits.
        if (output != nullptr && outputSize > 0) {
            output[0] = '\0';
        }
        return UNLHA_OUT_OF_MEMORY;
    }
}

} // namespace unlha
