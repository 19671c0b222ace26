// process_posix.cpp - fork, chdir and execv in the child; the parent learns whether the
// program started through a close-on-exec pipe. The desktop's opener is xdg-open.
#include "platform/process.h"

#include "posix_support.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

using posix::lastError;

namespace {

bool isSet(const char *variable)
{
    const char *value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// xdg-open in the first absolute folder of PATH that holds it as a program, while there is a
// display; "" otherwise.
std::string desktopOpener()
{
    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
        return {};
    }
    const char *value = std::getenv("PATH");
    const std::string_view pathVariable = value != nullptr ? value : "";
    std::size_t next = 0;
    while (next <= pathVariable.size()) {
        const std::size_t colon = std::min(pathVariable.find(':', next), pathVariable.size());
        const std::string_view folder = pathVariable.substr(next, colon - next);
        next = colon + 1;
        // An empty entry means the current folder; the opener is never taken from there.
        if (folder.empty() || folder.front() != '/') {
            continue;
        }
        const std::string candidate = std::string(folder) + "/xdg-open";
        if (isExecutableFile(candidate)) {
            return candidate;
        }
    }
    return {};
}

} // namespace

std::error_code runAndWait(const std::string &program, const std::vector<std::string> &arguments,
                           const std::string &workingFolder, int &exitStatus)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &argument : arguments) {
        argv.push_back(const_cast<char *>(argument.c_str()));
    }
    argv.push_back(nullptr);

    // The child reports a failed chdir or exec through this pipe; a successful exec closes
    // it (close-on-exec), which the parent reads as "started".
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return lastError();
    }
    const pid_t child = ::fork();
    if (child < 0) {
        const std::error_code error = lastError();
        ::close(report[0]);
        ::close(report[1]);
        return error;
    }
    if (child == 0) {
        ::close(report[0]);
        if (::chdir(workingFolder.c_str()) == 0) {
            ::execv(program.c_str(), argv.data());
        }
        const int failure = errno;
        [[maybe_unused]] const ssize_t ignored = ::write(report[1], &failure, sizeof failure);
        ::_exit(127);
    }
    ::close(report[1]);
    int failure = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);

    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (got == static_cast<ssize_t>(sizeof failure)) {
        return {failure, std::system_category()};
    }
    exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {};
}

bool isExecutableFile(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

DesktopAction desktopActionFor(const FileInfo &info)
{
    constexpr unsigned kOwnerMayRun = 0100;
    if ((info.permissions & kOwnerMayRun) != 0) {
        return DesktopAction::Run;
    }
    return desktopOpener().empty() ? DesktopAction::None : DesktopAction::Open;
}

std::error_code startAsTheDesktopDoes(DesktopAction action, const std::string &file,
                                      const std::string &workingFolder, int &exitStatus)
{
    if (action == DesktopAction::Run) {
        return runAndWait("./" + file, {}, workingFolder, exitStatus);
    }
    const std::string opener = action == DesktopAction::Open ? desktopOpener() : std::string();
    if (opener.empty()) {
        return std::make_error_code(std::errc::operation_not_supported);
    }
    return runAndWait(opener, {workingFolder + "/" + file}, workingFolder, exitStatus);
}

std::error_code restrictLibrarySearchToSystem()
{
    return {};
}

long currentProcessId()
{
    return static_cast<long>(::getpid());
}

bool processRunning(long id)
{
    // Signal 0 only asks; EPERM is a process that runs but is not ours to signal.
    return id > 0 && (::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM);
}

} // namespace platform
