// file_info.h - what the system says about a file: its type, size, time, permission bits,
// owner and identity, in types of our own. Part of the platform layer's OS primitives.
//
// Errors: every function of the platform layer's primitives returns a std::error_code (the
// empty code on success): errno values in the system category here, GetLastError values on
// Windows (in a category of the platform layer that matches the system category's conditions
// and gives its messages in UTF-8). Callers compare it with std::errc conditions (file_exists,
// no_such_file_or_directory, ...) and put its message() (the system's sentence) into their
// reports next to the file's name. Results come back through out-parameters.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

namespace platform {

enum class FileType : char {
    Regular,
    Folder,
    Link,
    Fifo,
    Socket,
    Device,
    Other,
};

// Which file an open handle or a path is, whatever name it was reached by: two identities
// are equal exactly when they are the same file. POSIX: device and inode; Windows: volume
// serial number and file index (st_ino is always 0 there).
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;

    bool operator==(const FileIdentity &) const = default;
};

// The DOS attribute bits a file keeps where the system has them (Windows), laid out as in an
// archive header's attribute byte: read-only 0x01, hidden 0x02, system 0x04, archive 0x20.
inline constexpr std::uint8_t kDosAttributeMask = 0x27;

struct FileInfo {
    FileType type = FileType::Other;
    std::uint64_t size = 0;    // bytes, for regular files
    std::int64_t modified = 0; // last modification, Unix seconds
    unsigned permissions = 0;  // rwx for owner, group and others, setuid/setgid/sticky (07777)
    unsigned owner = 0;        // user and group ids; 0 where the system has none
    unsigned group = 0;
    FileIdentity identity;
    std::uint8_t attributes = 0; // DOS attribute bits (kDosAttributeMask); 0 where none are kept
};

// What is at `path`; a link is followed when `followLinks`, else described itself.
std::error_code fileInfo(const std::string &path, bool followLinks, FileInfo &out);

} // namespace platform
