// process_posix.cpp - fork, chdir and execv in the child; the parent learns whether the
// program started through a close-on-exec pipe.
#include "platform/process.h"

#include "posix_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

using posix::lastError;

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

} // namespace platform
