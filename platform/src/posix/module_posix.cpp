// module_posix.cpp - the program's file through /proc/self/exe.
#include "platform/module.h"

#include <unistd.h>

#include <climits>

namespace platform {

std::string runningProgramFile()
{
    return "/proc/self/exe";
}

std::string runningProgramPath()
{
    char path[PATH_MAX];
    // readlink adds no terminating null, so the string is cut by the returned length; a failure
    // (-1) gives an empty string, which programFolder() passes on as empty.
    const ssize_t size = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return size > 0 ? std::string(path, static_cast<std::size_t>(size)) : std::string();
}

std::string defaultWorkingFolder()
{
    return ".";
}

} // namespace platform
