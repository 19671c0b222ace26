// files_posix.cpp - file and folder queries through stat(2), which follows links; deleting
// and creating files with unlink(2) and open(2).
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

namespace {

// The mode of what `path` names after following links; 0 when nothing is there.
mode_t modeOf(std::string_view path)
{
    if (path.empty()) {
        return 0;
    }
    const std::string terminated(path);
    struct stat info {};
    return stat(terminated.c_str(), &info) == 0 ? info.st_mode : 0;
}

} // namespace

bool fileExists(std::string_view path)
{
    const mode_t mode = modeOf(path);
    return mode != 0 && !S_ISDIR(mode);
}

bool folderExists(std::string_view path)
{
    return S_ISDIR(modeOf(path));
}

bool deleteFile(std::string_view path)
{
    if (path.empty() || folderExists(path)) {
        return false;
    }
    const std::string terminated(path);
    return unlink(terminated.c_str()) == 0;
}

Failure writeNewFile(std::string_view path, std::string_view content)
{
    const std::string terminated(path);
    const int fd = open(terminated.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return Failure(std::strerror(errno));
    }
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t count = write(fd, content.data() + written, content.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            const int writeError = errno;
            close(fd);
            return Failure(std::strerror(writeError));
        }
        written += static_cast<std::size_t>(count);
    }
    if (close(fd) != 0) {
        return Failure(std::strerror(errno));
    }
    return {};
}

} // namespace platform
