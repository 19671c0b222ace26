// files.h - file and folder queries. Paths are in the ANSI code page (UTF-8 here).
#pragma once

#include "platform/export.h"
#include "platform/failure.h"

#include <string>
#include <string_view>

namespace platform {

// True when a file (not a folder) exists at `path`; links are followed.
PLATFORM_API bool fileExists(std::string_view path);
// True when a folder exists at `path`; links are followed.
PLATFORM_API bool folderExists(std::string_view path);
// Deletes the file at `path`; false when it could not.
PLATFORM_API bool deleteFile(std::string_view path);
// Creates the file at `path` anew (an existing file is emptied first) holding exactly
// `content`; the failure says why it could not be created or written.
PLATFORM_API Failure writeNewFile(std::string_view path, std::string_view content);

} // namespace platform
