// library_win32.cpp - LoadLibraryExW/GetProcAddress/FreeLibrary behind library_primitives.h,
// a module's file from GetModuleHandleExW, and the program's folder from GetModuleFileNameW.
// A bare name is searched for in the system's safe places only (the program's folder, the
// system folder), never the current folder: a DLL put there must not be loaded.
#include "../library_primitives.h"
#include "platform/module.h"

#include "win32_support.h"

namespace platform {

namespace {

std::string messageOf(DWORD error)
{
    return win32::systemErrorCategory().message(static_cast<int>(error));
}

} // namespace

namespace detail {

const std::string_view kPathSeparators = "\\/";
const std::string_view kLibraryPrefix = "";
const std::string_view kLibrarySuffix = ".dll";

OpenResult openLibrary(const std::string &pathOrName)
{
    OpenResult result;
    const bool isPath = pathOrName.find_first_of(kPathSeparators) != std::string::npos;
    const std::wstring wide = isPath ? win32::extendedPath(pathOrName) : win32::widen(pathOrName);
    const DWORD search = isPath
                             ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
                             : LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    result.handle = ::LoadLibraryExW(wide.c_str(), nullptr, search);
    if (result.handle == nullptr) {
        result.error = messageOf(::GetLastError());
        result.fileFound = isPath && ::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    return result;
}

void *findSymbol(LibraryHandle library, const char *symbol, std::string &error)
{
    const FARPROC address = ::GetProcAddress(static_cast<HMODULE>(library), symbol);
    if (address == nullptr) {
        error = std::string(symbol) + ": " + messageOf(::GetLastError());
    }
    return reinterpret_cast<void *>(address);
}

void closeLibrary(LibraryHandle library)
{
    ::FreeLibrary(static_cast<HMODULE>(library));
}

} // namespace detail

std::string moduleFileOf(const void *address)
{
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(address), &module)) {
        return {};
    }
    return win32::displayPath(win32::moduleFileName(module));
}

std::string programFolder()
{
    std::string folder = runningProgramPath();
    const std::size_t separator = folder.find_last_of(detail::kPathSeparators);
    if (separator == std::string::npos) {
        return {};
    }
    folder.erase(separator);
    return folder;
}

} // namespace platform
