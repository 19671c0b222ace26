// files_posix.cpp - file and folder queries through stat(2), which follows links.
#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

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

} // namespace platform
