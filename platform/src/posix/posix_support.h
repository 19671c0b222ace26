// posix_support.h - errno as the platform layer's std::error_code, handles as descriptors,
// stat results as FileInfo. Internal to the POSIX sources.
#pragma once

#include "platform/file.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace platform::posix {

// The error the last failed call of this thread left in errno.
inline std::error_code lastError()
{
    return {errno, std::system_category()};
}

// The error of a call that returns 0 on success and -1 with errno on failure.
inline std::error_code errorOf(int result)
{
    return result == 0 ? std::error_code() : lastError();
}

inline int fdOf(NativeHandle handle)
{
    return static_cast<int>(handle);
}

FileInfo infoOf(const struct stat &st);

// Unnamed files (O_TMPFILE) in the folder `folder` (a descriptor, or AT_FDCWD with a path),
// and giving one a name; see createUnnamed in file.h.
std::error_code openUnnamed(int folder, const char *path, unsigned permissions, File &out);
std::error_code linkUnnamed(const File &file, int folder, const char *path);

// Both timestamps for utimensat/futimens: the access time left alone, the modification time
// set to `seconds`.
struct ModifiedTimes {
    struct timespec times[2];
    explicit ModifiedTimes(std::int64_t seconds);
};

} // namespace platform::posix
