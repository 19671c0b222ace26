// module_win32.cpp - the program's file from GetModuleFileNameW.
#include "platform/module.h"
#include "platform/path.h"

#include "win32_support.h"

namespace platform {

namespace win32 {

std::wstring moduleFileName(HMODULE module)
{
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD size =
            ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (size == 0) {
            return {};
        }
        if (size < path.size()) {
            path.resize(size);
            return path;
        }
        path.resize(path.size() * 2); // cut off: the buffer was too small
    }
}

} // namespace win32

// A running program's file stays where it is while the program runs (the system keeps it
// open), so its path opens it.
std::string runningProgramFile()
{
    return runningProgramPath();
}

std::string runningProgramPath()
{
    return win32::displayPath(win32::moduleFileName(nullptr));
}

std::string defaultWorkingFolder()
{
    const std::string program = genericPath(runningProgramPath());
    const std::size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string(".") : program.substr(0, slash);
}

} // namespace platform
