// file_win32.cpp - handles are Win32 file handles opened through the wide calls with
// extended (\\?\) paths; reads and writes at an offset through OVERLAPPED offsets on
// synchronous handles; readers on several threads get handles with file objects of their own
// (ReOpenFile), one each or one overlapped handle for all, since the system lets one read at
// a time through a synchronous file object; exclusive creation with CREATE_NEW on the name
// itself (a link there is not followed); replacing with MoveFileExW. Files are opened with
// FILE_SHARE_DELETE so that they can be renamed or removed while open, as on POSIX systems.

// Before any header: the C runtime declares rand_s only when asked to.
#define _CRT_RAND_S

#include "platform/file.h"

#include "win32_support.h"

#include <winioctl.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace platform {

using win32::errorOf;
using win32::handleOf;
using win32::lastError;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The largest piece one ReadFile or WriteFile call moves.
constexpr std::size_t kMaxPiece = 1u << 30;

OVERLAPPED overlappedAt(std::uint64_t offset)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

std::error_code setBasicAttributes(HANDLE handle, DWORD attributes)
{
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        return lastError();
    }
    basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return errorOf(::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic));
}

DWORD attributesOf(HANDLE handle)
{
    FILE_BASIC_INFO basic{};
    return ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
               ? basic.FileAttributes
               : 0;
}

// Runs `change` on `path`; when the system refuses because `path` is read-only (which a
// POSIX rename or unlink would not mind), clears that bit and tries once more, putting the
// bit back if the second try fails too.
template <typename Change>
std::error_code evenIfReadOnly(const std::wstring &path, Change change)
{
    if (change()) {
        return {};
    }
    std::error_code error = lastError();
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (error.value() != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
        !(attributes & FILE_ATTRIBUTE_READONLY)) {
        return error;
    }
    if (!::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        return error;
    }
    if (change()) {
        return {};
    }
    error = lastError();
    ::SetFileAttributesW(path.c_str(), attributes);
    return error;
}

} // namespace

std::error_code Handle::close()
{
    if (!isOpen()) {
        return {};
    }
    return errorOf(::CloseHandle(handleOf(release())));
}

std::error_code Handle::info(FileInfo &out) const
{
    return win32::infoOfHandle(handleOf(m_handle), out);
}

namespace {

// Runs `change` (which returns an error code) on `handle`; when the handle was not opened to
// change attributes (a folder is opened for listing only), on a second handle of the same
// file or folder that is. The path stays the object's while the first handle is open.
template <typename Change>
std::error_code withAttributeAccess(HANDLE handle, Change change)
{
    std::error_code error = change(handle);
    if (error.value() != ERROR_ACCESS_DENIED) {
        return error;
    }
    std::wstring path;
    HANDLE writable = INVALID_HANDLE_VALUE;
    if (win32::pathOf(handle, path) ||
        win32::openUnfollowed(path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, writable)) {
        return error;
    }
    const Handle owner(win32::nativeOf(writable));
    return change(writable);
}

} // namespace

std::error_code Handle::setPermissions(unsigned permissions) const
{
    return withAttributeAccess(handleOf(m_handle), [permissions](HANDLE handle) {
        DWORD attributes = attributesOf(handle) & ~FILE_ATTRIBUTE_NORMAL;
        attributes = (permissions & 0200) ? attributes & ~FILE_ATTRIBUTE_READONLY
                                          : attributes | FILE_ATTRIBUTE_READONLY;
        return setBasicAttributes(handle, attributes);
    });
}

std::error_code Handle::setAttributes(std::uint8_t attributes) const
{
    return withAttributeAccess(handleOf(m_handle), [attributes](HANDLE handle) {
        const DWORD kept = attributesOf(handle) & ~(kDosAttributeMask | FILE_ATTRIBUTE_NORMAL);
        return setBasicAttributes(handle, kept | (attributes & kDosAttributeMask));
    });
}

std::error_code Handle::setModified(std::int64_t seconds) const
{
    const FILETIME time = win32::fileTimeOf(seconds);
    return withAttributeAccess(handleOf(m_handle), [&time](HANDLE handle) {
        return errorOf(::SetFileTime(handle, nullptr, nullptr, &time));
    });
}

std::error_code Handle::sync() const
{
    // The names in a folder are kept by the file system's journal, and FlushFileBuffers
    // refuses a folder opened for reading: there is nothing to put on the disk for it.
    if (attributesOf(handleOf(m_handle)) & FILE_ATTRIBUTE_DIRECTORY) {
        return {};
    }
    return errorOf(::FlushFileBuffers(handleOf(m_handle)));
}

std::error_code Handle::tryLock(bool &taken) const
{
    // Windows locks keep everyone else from the bytes they cover, readers too, so the lock
    // covers one byte far past the end of any file: it keeps other writers out and nobody
    // from reading.
    taken = false;
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFE;
    at.OffsetHigh = 0x7FFFFFFF;
    if (::LockFileEx(handleOf(m_handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                     0, &at)) {
        taken = true;
        return {};
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION) {
        return {};
    }
    // A folder cannot be locked this way.
    if (error == ERROR_INVALID_FUNCTION || error == ERROR_INVALID_PARAMETER ||
        error == ERROR_NOT_SUPPORTED) {
        return std::make_error_code(std::errc::operation_not_supported);
    }
    return {static_cast<int>(error), win32::systemErrorCategory()};
}

std::error_code Handle::duplicateInto(Handle &out) const
{
    HANDLE copy = nullptr;
    const HANDLE process = ::GetCurrentProcess();
    if (!::DuplicateHandle(process, handleOf(m_handle), process, &copy, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
        return lastError();
    }
    out = Handle(win32::nativeOf(copy));
    return {};
}

namespace {

// Reads `size` bytes at `offset` in pieces of at most kMaxPiece, each through
// `readPiece(at, piece, count)` (false with the system's error set on failure); fewer
// (`got`) only at the end of the file.
template <typename ReadPiece>
std::error_code readInPieces(std::uint64_t offset, void *dst, std::size_t size, std::size_t &got,
                             ReadPiece readPiece)
{
    got = 0;
    auto *bytes = static_cast<std::uint8_t *>(dst);
    while (got < size) {
        const auto piece = static_cast<DWORD>(std::min(size - got, kMaxPiece));
        OVERLAPPED at = overlappedAt(offset + got);
        DWORD count = 0;
        if (!readPiece(at, bytes + got, piece, count)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) {
                return {};
            }
            return lastError();
        }
        got += count;
        if (count < piece) {
            return {}; // the end of the file
        }
    }
    return {};
}

} // namespace

std::error_code File::readAt(std::uint64_t offset, void *dst, std::size_t size,
                             std::size_t &got) const
{
    const HANDLE file = handleOf(native());
    return readInPieces(offset, dst, size, got,
                        [file](OVERLAPPED &at, std::uint8_t *to, DWORD piece, DWORD &count) {
                            return ::ReadFile(file, to, piece, &count, &at) != 0;
                        });
}

namespace {

// A handle of `file` with a file object of its own (DuplicateHandle shares the object), for
// reading, opened with `flags`: the system serialises the reads of a synchronous handle on
// its file object, and those of an overlapped one it does not.
std::error_code reopen(HANDLE file, DWORD flags, File &out)
{
    const HANDLE handle = ::ReOpenFile(file, GENERIC_READ, kShareAll, flags);
    if (handle == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    out = File(win32::nativeOf(handle));
    return {};
}

} // namespace

std::error_code File::reopenForReading(File &out) const
{
    return reopen(handleOf(native()), 0, out);
}

std::error_code File::reopenForConcurrentReads(File &out) const
{
    return reopen(handleOf(native()), FILE_FLAG_OVERLAPPED, out);
}

std::error_code File::readConcurrently(std::uint64_t offset, void *dst, std::size_t size,
                                       std::size_t &got) const
{
    // Each read waits for its own event: reads of other threads complete on the same handle.
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) {
        got = 0;
        return lastError();
    }
    const Handle owner(win32::nativeOf(event));
    const HANDLE file = handleOf(native());
    return readInPieces(offset, dst, size, got,
                        [file, event](OVERLAPPED &at, std::uint8_t *to, DWORD piece, DWORD &count) {
                            at.hEvent = event;
                            // The count comes from the result, even of a read done at once.
                            const bool started = ::ReadFile(file, to, piece, nullptr, &at) ||
                                                 ::GetLastError() == ERROR_IO_PENDING;
                            return started && ::GetOverlappedResult(file, &at, &count, TRUE) != 0;
                        });
}

std::error_code File::writeAt(std::uint64_t offset, const void *data, std::size_t size) const
{
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    std::size_t done = 0;
    while (done < size) {
        const auto piece = static_cast<DWORD>(std::min(size - done, kMaxPiece));
        OVERLAPPED at = overlappedAt(offset + done);
        DWORD count = 0;
        if (!::WriteFile(handleOf(native()), bytes + done, piece, &count, &at)) {
            return lastError();
        }
        done += count;
    }
    return {};
}

std::error_code File::resize(std::uint64_t size) const
{
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return errorOf(
        ::SetFileInformationByHandle(handleOf(native()), FileEndOfFileInfo, &end, sizeof end));
}

void File::startWriteBack(std::uint64_t, std::uint64_t) const
{
    // Windows has no request to start writing out a range without waiting for it.
}

std::error_code openForReading(const std::string &path, bool followLinks, File &out)
{
    const std::wstring wide = win32::extendedPath(path);
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr,
                                        OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    File file(win32::nativeOf(handle));
    if (!followLinks) {
        FileInfo info;
        if (const std::error_code error = file.info(info)) {
            return error;
        }
        if (info.type == FileType::Link) {
            return win32::linkRefused();
        }
    }
    out = std::move(file);
    return {};
}

namespace win32 {

// CREATE_NEW on the name itself: whatever is there, a dangling link included, makes it fail.
std::error_code createNew(const std::wstring &path, DWORD access, unsigned permissions, File &out)
{
    const DWORD attributes = (permissions & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    const HANDLE handle = ::CreateFileW(path.c_str(), access, kShareAll, nullptr, CREATE_NEW,
                                        attributes | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    out = File(nativeOf(handle));
    return {};
}

std::error_code replace(const std::wstring &from, const std::wstring &to)
{
    return evenIfReadOnly(to, [&] {
        return ::MoveFileExW(from.c_str(), to.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    });
}

std::error_code removeEntry(const std::wstring &path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // A link to a folder (or a junction) is removed as a folder, without touching its target.
    const bool folderLink = attributes != INVALID_FILE_ATTRIBUTES &&
                            (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                            (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !folderLink) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    return evenIfReadOnly(path, [&] {
        return (folderLink ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str())) != 0;
    });
}

} // namespace win32

std::error_code createExclusive(const std::string &path, unsigned permissions, File &out)
{
    return win32::createNew(win32::extendedPath(path), GENERIC_READ | GENERIC_WRITE, permissions,
                            out);
}

// Windows keeps no permission bits, so there is no mask to leave them to.
std::optional<unsigned> fileCreationMask()
{
    return std::nullopt;
}

// Windows has no file without a name that could be given one later: temporary files are
// named from the start.
std::error_code createUnnamed(const std::string &, unsigned, File &)
{
    return std::make_error_code(std::errc::operation_not_supported);
}

std::error_code linkUnnamed(const File &, const std::string &)
{
    return std::make_error_code(std::errc::operation_not_supported);
}

std::error_code replaceFile(const std::string &from, const std::string &to)
{
    return win32::replace(win32::extendedPath(from), win32::extendedPath(to));
}

std::error_code removeFile(const std::string &path)
{
    return win32::removeEntry(win32::extendedPath(path));
}

std::error_code readLink(const std::string &path, std::string &target)
{
    target.clear();
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (const std::error_code error =
            win32::openUnfollowed(win32::extendedPath(path), FILE_READ_ATTRIBUTES, handle)) {
        return error;
    }
    const Handle owner(win32::nativeOf(handle));
    std::vector<std::uint8_t> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD size = 0;
    if (!::DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                           static_cast<DWORD>(buffer.size()), &size, nullptr)) {
        return lastError();
    }
    std::wstring stored;
    if (const std::error_code error = win32::linkTargetOf(buffer.data(), size, stored)) {
        return error;
    }
    target = win32::displayPath(stored);
    return {};
}

std::error_code fileInfo(const std::string &path, bool followLinks, FileInfo &out)
{
    const std::wstring wide = win32::extendedPath(path);
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (followLinks) {
        handle = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            return lastError();
        }
    } else if (const std::error_code error =
                   win32::openUnfollowed(wide, FILE_READ_ATTRIBUTES, handle)) {
        return error;
    }
    const Handle owner(win32::nativeOf(handle));
    return owner.info(out);
}

std::uint64_t randomBits()
{
    // rand_s asks the system's generator through msvcrt, which every program here imports
    // anyway: bcrypt.dll is no known DLL, so importing it would let a copy planted beside the
    // self-extracting program load before its first line runs.
    unsigned int high = 0;
    unsigned int low = 0;
    if (rand_s(&high) == 0 && rand_s(&low) == 0) {
        return static_cast<std::uint64_t>(high) << 32 | low;
    }
    // Names need only differ, not be secret.
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) ^
           static_cast<std::uint64_t>(::GetCurrentProcessId()) << 48;
}

} // namespace platform
