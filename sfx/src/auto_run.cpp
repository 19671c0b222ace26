// auto_run.cpp - parsing, checking and starting the auto-run entry.
#include "sfx/auto_run.h"

#include "unlha/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sfx {

namespace {

// The line of `text` starting at `next`, without its LF or CR LF; advances `next` past it.
std::string_view takeLine(std::string_view text, std::size_t &next)
{
    const std::size_t lf = text.find('\n', next);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(next, end - next);
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    next = lf == std::string_view::npos ? text.size() : lf + 1;
    return line;
}

// Reads a quoted name at the start of `value` (quotes doubled inside).
bool readQuotedName(std::string_view value, std::string &name, std::string &error)
{
    if (value.empty() || value.front() != '"') {
        error = "the auto-run name is not in double quotes";
        return false;
    }
    name.clear();
    std::size_t next = 1;
    while (true) {
        const std::size_t quote = value.find('"', next);
        if (quote == std::string_view::npos) {
            error = "the auto-run name has no closing quote";
            return false;
        }
        name.append(value.substr(next, quote - next));
        if (quote + 1 < value.size() && value[quote + 1] == '"') {
            name.push_back('"');
            next = quote + 2;
            continue;
        }
        if (quote + 1 != value.size()) {
            error = "text after the quoted auto-run name (arguments are not supported)";
            return false;
        }
        break;
    }
    if (name.empty()) {
        error = "the auto-run name is empty";
        return false;
    }
    std::replace(name.begin(), name.end(), '\\', '/');
    return true;
}

// Opens the folders of `path` one below the other from `folderFd` without following links;
// returns the last folder's fd, or an invalid one with errno set.
unlha::UniqueFd openParentFolder(int folderFd, const unlha::SafePath &path)
{
    unlha::UniqueFd current(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    for (std::size_t i = 0; current.valid() && i + 1 < path.components.size(); ++i) {
        current = unlha::UniqueFd(::openat(current.get(), path.components[i].c_str(),
                                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return current;
}

} // namespace

bool parseAutoRunFile(std::string_view text, std::string &name, std::string &error)
{
    std::size_t next = 0;
    while (next < text.size()) {
        const std::string_view line = takeLine(text, next);
        if (line.starts_with(kAutoRunKey)) {
            return readQuotedName(line.substr(kAutoRunKey.size()), name, error);
        }
    }
    error = "the auto-run file has no line starting with " + std::string(kAutoRunKey);
    return false;
}

bool resolveAutoRun(std::string_view name, const std::vector<std::string> &writtenFiles,
                    unlha::SafePath &out, std::string &error)
{
    std::string reason;
    if (!unlha::makeSafePath(name, out, reason)) {
        error = reason;
        return false;
    }
    const std::string joined = out.joined();
    if (std::find(writtenFiles.begin(), writtenFiles.end(), joined) == writtenFiles.end()) {
        error = "it is not one of the files extracted";
        return false;
    }
    return true;
}

bool chooseAutoRunAction(int folderFd, const unlha::SafePath &path, const std::string &opener,
                         AutoRunAction &out, std::string &error)
{
    const unlha::UniqueFd parent = openParentFolder(folderFd, path);
    struct stat info {};
    if (!parent.valid() || ::fstatat(parent.get(), std::string(path.name()).c_str(), &info,
                                     AT_SYMLINK_NOFOLLOW) != 0) {
        error = unlha::systemErrorText(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "it is not a regular file";
        return false;
    }
    if ((info.st_mode & S_IXUSR) != 0) {
        out = AutoRunAction::Run;
    } else {
        out = opener.empty() ? AutoRunAction::Print : AutoRunAction::Open;
    }
    return true;
}

std::string findOpener(std::string_view pathVariable, bool hasDisplay)
{
    if (!hasDisplay) {
        return {};
    }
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
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

bool runAndWait(const std::string &program, const std::vector<std::string> &arguments,
                const std::string &workingFolder, int &exitStatus, std::string &error)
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
        error = unlha::systemErrorText(errno);
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        error = unlha::systemErrorText(errno);
        ::close(report[0]);
        ::close(report[1]);
        return false;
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
        error = unlha::systemErrorText(failure);
        return false;
    }
    exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

} // namespace sfx
