// library_posix.cpp - dlopen/dlsym/dlclose behind library_primitives.h, a module's file from
// dladdr(3), and the program's folder from /proc/self/exe.
#include "../library_primitives.h"
#include "platform/module.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace platform {

namespace detail {

const std::string_view kPathSeparators = "/";
const std::string_view kLibraryPrefix = "lib";
const std::string_view kLibrarySuffix = ".so";

OpenResult openLibrary(const std::string &pathOrName)
{
    OpenResult result;
    // RTLD_LOCAL: two libraries exporting the same entry names must not bind to each other.
    result.handle = dlopen(pathOrName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (result.handle == nullptr) {
        const char *error = dlerror();
        result.error = error != nullptr ? error : "unknown dynamic loader error";
        struct stat info {};
        result.fileFound =
            pathOrName.find('/') != std::string::npos && stat(pathOrName.c_str(), &info) == 0;
    }
    return result;
}

void *findSymbol(LibraryHandle library, const char *symbol, std::string &error)
{
    dlerror(); // a null symbol value is legal, so only dlerror() tells failure apart
    void *address = dlsym(library, symbol);
    if (address == nullptr) {
        const char *reason = dlerror();
        error = reason != nullptr ? reason : std::string("entry has a null address: ") + symbol;
    }
    return address;
}

void closeLibrary(LibraryHandle library)
{
    dlclose(library);
}

} // namespace detail

std::string moduleFileOf(const void *address)
{
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return info.dli_fname;
}

std::string programFolder()
{
    std::string folder = runningProgramPath();
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    folder.erase(slash == 0 ? 1 : slash);
    return folder;
}

} // namespace platform
