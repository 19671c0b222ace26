// library_posix.cpp - dlopen/dlsym/dlclose behind library_primitives.h, and the program's
// folder from /proc/self/exe.
#include "../library_primitives.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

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

std::string programFolder()
{
    char path[PATH_MAX];
    const ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
    if (size <= 0) {
        return {};
    }
    std::string folder(path, static_cast<std::size_t>(size));
    const std::size_t slash = folder.rfind('/');
    folder.erase(slash == 0 ? 1 : slash);
    return folder;
}

} // namespace platform
