// win32_support.h - what the Windows sources share: the last error as a std::error_code,
// handles, UTF-8 <-> UTF-16, paths in the form that reaches the wide file calls whole (long
// paths, names the shell would trim), FILETIME <-> Unix seconds, and what a handle says
// about its file as FileInfo. Internal to the Windows sources.
#pragma once

#include "platform/file.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace platform::win32 {

// The category of GetLastError values: the system category's, except that message() is
// UTF-8 (as every text of the platform layer), not the ANSI code page.
const std::error_category &systemErrorCategory();

// The error the last failed call of this thread left in GetLastError.
inline std::error_code lastError()
{
    return {static_cast<int>(::GetLastError()), systemErrorCategory()};
}

// The error of a call that returns nonzero on success.
inline std::error_code errorOf(BOOL succeeded)
{
    return succeeded ? std::error_code() : lastError();
}

inline HANDLE handleOf(NativeHandle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

inline NativeHandle nativeOf(HANDLE handle)
{
    return reinterpret_cast<NativeHandle>(handle);
}

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);

// `path` (UTF-8, either separator) as an absolute path with the \\?\ prefix, so that it
// may exceed MAX_PATH and no name in it is trimmed or read as a device: "." and ".." are
// resolved here, against the current folder for a relative path.
std::wstring extendedPath(std::string_view path);
// The same for a path already in UTF-16.
std::wstring extendedPath(std::wstring path);

// The file the loaded module (null: the program) was loaded from, with the \\?\ prefix when
// the system gave one.
std::wstring moduleFileName(HMODULE module);

// The path of what `handle` has open, with the \\?\ prefix.
std::error_code pathOf(HANDLE handle, std::wstring &out);

// `path` without the \\?\ prefix that pathOf and extendedPath add, as UTF-8.
std::string displayPath(std::wstring_view path);

// 100-nanosecond ticks since 1601 <-> Unix seconds.
std::int64_t unixSecondsOf(const FILETIME &time);
FILETIME fileTimeOf(std::int64_t unixSeconds);

// What the open `handle` is, its size, time and identity (volume serial and file index).
std::error_code infoOfHandle(HANDLE handle, FileInfo &out);

// Opens `path` with `access`, shared with every other opener, without following a link
// (junction or symbolic link) at its end; folders open too.
std::error_code openUnfollowed(const std::wstring &path, DWORD access, HANDLE &out);

// The target a symbolic link or junction stores, from the `size` bytes that
// FSCTL_GET_REPARSE_POINT gave: the name meant for display when there is one.
std::error_code linkTargetOf(const std::uint8_t *data, std::size_t size, std::wstring &out);

// Creates the file `path` with `access`, failing when anything (a link included) is there;
// `permissions` without the owner's write bit makes it read-only.
std::error_code createNew(const std::wstring &path, DWORD access, unsigned permissions, File &out);
// Renames `from` over `to` in one step; a read-only `to` is replaced too.
std::error_code replace(const std::wstring &from, const std::wstring &to);
// Removes the file or link `path` (a link to a folder too, never the folder it names).
std::error_code removeEntry(const std::wstring &path);

// The error that stands for "a link was in the way" on every system.
inline std::error_code linkRefused()
{
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
}

} // namespace platform::win32
