// library_primitives.h - the per-OS primitives under library.cpp: open one file (or a bare
// name through the dynamic loader's search), find a symbol, close, the program's folder.
// Internal to the platform library; each OS supplies one library_<os>.cpp.
#pragma once

#include "platform/library.h"

#include <string>
#include <string_view>

namespace platform::detail {

// Folder separators of this system; the first one is used to join paths.
extern const std::string_view kPathSeparators;
// The pieces of the platform form of a library name ("lib" + stem + ".so").
extern const std::string_view kLibraryPrefix;
extern const std::string_view kLibrarySuffix;

struct OpenResult {
    LibraryHandle handle = nullptr; // null on failure
    bool fileFound = false;         // the file was there but did not load
    std::string error;              // why it failed; empty on success
};

// Opens `pathOrName`: a path is opened as is, a bare name through the loader's search.
OpenResult openLibrary(const std::string &pathOrName);
// The address of `symbol` in `library`, or null with `error` set.
void *findSymbol(LibraryHandle library, const char *symbol, std::string &error);
void closeLibrary(LibraryHandle library);

} // namespace platform::detail
