// library.h - loading a shared library by name, resolving its entries, freeing it.
// The handle is opaque and pointer-sized; a null handle is the failure.
#pragma once

#include "platform/export.h"

#include <string>
#include <string_view>

namespace platform {

using LibraryHandle = void *;

// Loads `name` (UTF-8). For a name like "UNLHA32.DLL" it tries, in order: the running
// program's own folder, then the dynamic loader's ordinary search; in each, the name as
// given, then its platform form ("libunlha32.so": lower-case stem, "lib" prefix, ".so").
// A name holding a path separator is loaded as given only. Returns null on failure;
// lastLibraryError() then says why.
PLATFORM_API LibraryHandle loadLibrary(std::string_view name);

// The address of the exported entry `symbol`, or null.
PLATFORM_API void *resolveEntry(LibraryHandle library, const char *symbol);

// Frees a handle from loadLibrary; null is ignored.
PLATFORM_API void freeLibrary(LibraryHandle library);

// The reason of the last failure of loadLibrary or resolveEntry on this thread.
PLATFORM_API std::string lastLibraryError();

// The platform form of a library name: "UNLHA32.DLL" -> "libunlha32.so". Names already in
// that form come back unchanged.
PLATFORM_API std::string platformLibraryName(std::string_view name);

// The path of the program or library holding `address` (code or data of it); empty when
// the system cannot say.
PLATFORM_API std::string moduleFileOf(const void *address);

// The folder of the running program, without a trailing separator.
PLATFORM_API std::string programFolder();

} // namespace platform
