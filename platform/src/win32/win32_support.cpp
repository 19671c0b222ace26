// win32_support.cpp - text and path conversions, times, and handle queries shared by the
// Windows sources.
#include "win32_support.h"

#include <cstring>
#include <vector>

namespace platform::win32 {

namespace {

constexpr std::wstring_view kExtendedPrefix = L"\\\\?\\";
constexpr std::wstring_view kExtendedUncPrefix = L"\\\\?\\UNC\\";
// FILETIME ticks (100 ns since 1601-01-01) at the Unix epoch.
constexpr std::int64_t kUnixEpochTicks = 116444736000000000LL;
constexpr std::int64_t kTicksPerSecond = 10000000LL;

bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool hasDrive(std::wstring_view path)
{
    return path.size() >= 2 && path[1] == L':' &&
           ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
}

// What `fill` (a system call that fills a buffer of the given size and returns the length,
// or the size it needs when the buffer is too small, or 0 on failure) gives.
template <typename Fill>
std::wstring filledBuffer(Fill fill)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    while (true) {
        const DWORD size = fill(static_cast<DWORD>(buffer.size()), buffer.data());
        if (size == 0) {
            return {};
        }
        if (size < buffer.size()) {
            return std::wstring(buffer.data(), size);
        }
        buffer.resize(size + 1);
    }
}

std::wstring currentFolderPath()
{
    return filledBuffer(
        [](DWORD size, wchar_t *buffer) { return ::GetCurrentDirectoryW(size, buffer); });
}

// The path the system makes of the drive- or root-relative `path` ("C:name", "\name"),
// whose base is the current folder of a drive.
std::wstring fullPathOf(const std::wstring &path)
{
    return filledBuffer([&](DWORD size, wchar_t *buffer) {
        return ::GetFullPathNameW(path.c_str(), size, buffer, nullptr);
    });
}

// `path` made absolute: a drive ("C:\...") or UNC ("\\server\share\...") path as it is, a
// relative one under the current folder.
std::wstring absoluteOf(const std::wstring &path)
{
    const bool rooted = !path.empty() && isSeparator(path[0]);
    const bool unc = path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]);
    if (unc || (hasDrive(path) && path.size() >= 3 && isSeparator(path[2]))) {
        return path;
    }
    if (rooted || hasDrive(path)) {
        return fullPathOf(path); // rare forms; the system resolves them against a drive
    }
    std::wstring base = currentFolderPath();
    if (!base.empty() && !isSeparator(base.back())) {
        base += L'\\';
    }
    return base + path;
}

// `path` (absolute, backslashes only) with "." and ".." resolved and doubled separators
// dropped; `rootSize` characters at the start ("C:\" or "\\server\share\") are kept as
// they are and never climbed out of.
std::wstring resolveDots(const std::wstring &path, std::size_t rootSize)
{
    std::vector<std::wstring_view> names;
    const std::wstring_view rest = std::wstring_view(path).substr(rootSize);
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find(L'\\', start);
        if (end == std::wstring_view::npos) {
            end = rest.size();
        }
        const std::wstring_view name = rest.substr(start, end - start);
        if (name == L"..") {
            if (!names.empty()) {
                names.pop_back();
            }
        } else if (!name.empty() && name != L".") {
            names.push_back(name);
        }
        start = end + 1;
    }
    std::wstring out = path.substr(0, rootSize);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            out += L'\\';
        }
        out += names[i];
    }
    return out;
}

// How much of the absolute `path` is its root: "C:\" or "\\server\share\".
std::size_t rootSizeOf(const std::wstring &path)
{
    if (hasDrive(path)) {
        return 3;
    }
    std::size_t end = 2;
    for (int part = 0; part < 2 && end != std::wstring::npos; ++part) {
        end = path.find(L'\\', end + (part == 0 ? 0 : 1));
    }
    return end == std::wstring::npos ? path.size() : end + 1;
}

class SystemErrorCategory final : public std::error_category {
public:
    const char *name() const noexcept override { return "system"; }
    std::error_condition default_error_condition(int code) const noexcept override
    {
        return std::system_category().default_error_condition(code);
    }
    std::string message(int code) const override
    {
        wchar_t *text = nullptr;
        const DWORD size = ::FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
        std::wstring message(text != nullptr ? text : L"", size);
        ::LocalFree(text);
        while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                    message.back() == L' ' || message.back() == L'.')) {
            message.pop_back();
        }
        return message.empty() ? "error " + std::to_string(code) : narrow(message);
    }
};

} // namespace

const std::error_category &systemErrorCategory()
{
    static const SystemErrorCategory category;
    return category;
}

std::wstring widen(std::string_view utf8)
{
    if (utf8.empty()) {
        return {};
    }
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                          size);
    return wide;
}

std::string narrow(std::wstring_view wide)
{
    if (wide.empty()) {
        return {};
    }
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                          nullptr, nullptr);
    return utf8;
}

std::wstring extendedPath(std::string_view path)
{
    return extendedPath(widen(path));
}

std::wstring extendedPath(std::wstring wide)
{
    if (wide.starts_with(kExtendedPrefix)) {
        return wide; // already in the form the system takes literally
    }
    for (wchar_t &c : wide) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    const std::wstring absolute = absoluteOf(wide);
    if (absolute.empty()) {
        return {};
    }
    const std::wstring resolved = resolveDots(absolute, rootSizeOf(absolute));
    if (hasDrive(resolved)) {
        return std::wstring(kExtendedPrefix) + resolved;
    }
    return std::wstring(kExtendedUncPrefix) + resolved.substr(2);
}

std::error_code pathOf(HANDLE handle, std::wstring &out)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    while (true) {
        const DWORD size = ::GetFinalPathNameByHandleW(
            handle, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
        if (size == 0) {
            return lastError();
        }
        if (size < buffer.size()) {
            out.assign(buffer.data(), size);
            return {};
        }
        buffer.resize(size + 1);
    }
}

std::string displayPath(std::wstring_view path)
{
    if (path.starts_with(kExtendedUncPrefix)) {
        return "\\\\" + narrow(path.substr(kExtendedUncPrefix.size()));
    }
    if (path.starts_with(kExtendedPrefix)) {
        return narrow(path.substr(kExtendedPrefix.size()));
    }
    return narrow(path);
}

std::int64_t unixSecondsOf(const FILETIME &time)
{
    const std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    const std::int64_t sinceEpoch = ticks - kUnixEpochTicks;
    // Round towards minus infinity, as a POSIX time of a file before 1970 does.
    return sinceEpoch >= 0 ? sinceEpoch / kTicksPerSecond
                           : -((-sinceEpoch + kTicksPerSecond - 1) / kTicksPerSecond);
}

FILETIME fileTimeOf(std::int64_t unixSeconds)
{
    const auto ticks = static_cast<std::uint64_t>(unixSeconds * kTicksPerSecond + kUnixEpochTicks);
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

std::error_code infoOfHandle(HANDLE handle, FileInfo &out)
{
    BY_HANDLE_FILE_INFORMATION about{};
    if (!::GetFileInformationByHandle(handle, &about)) {
        return lastError();
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    const bool hasTag =
        (about.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag);
    FileInfo info;
    const bool isFolder = about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    // Only name surrogates (symbolic links, junctions) stand for another file; other reparse
    // points (deduplicated or cloud files) are the file itself.
    if (hasTag && IsReparseTagNameSurrogate(tag.ReparseTag)) {
        info.type = FileType::Link;
    } else if (isFolder) {
        info.type = FileType::Folder;
    } else if (::GetFileType(handle) == FILE_TYPE_DISK) {
        info.type = FileType::Regular;
    } else {
        info.type = FileType::Device;
    }
    info.size = (static_cast<std::uint64_t>(about.nFileSizeHigh) << 32) | about.nFileSizeLow;
    info.modified = unixSecondsOf(about.ftLastWriteTime);
    // No permission bits here: read-only or not, as the C runtime's stat shows it.
    const bool readOnly = about.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
    info.permissions = (readOnly ? 0444u : 0666u) | (isFolder ? 0111u : 0u);
    info.attributes = static_cast<std::uint8_t>(about.dwFileAttributes & kDosAttributeMask);
    info.identity = {about.dwVolumeSerialNumber,
                     (static_cast<std::uint64_t>(about.nFileIndexHigh) << 32) |
                         about.nFileIndexLow};
    out = info;
    return {};
}

std::error_code linkTargetOf(const std::uint8_t *data, std::size_t size, std::wstring &out)
{
    // The layout of the reparse data of symbolic links and junctions (mount points): a tag,
    // then offsets and lengths in bytes into the name buffer that follows.
    struct Names {
        USHORT substituteOffset, substituteLength, printOffset, printLength;
    };
    constexpr std::size_t kHeaderSize = 8;
    if (size < kHeaderSize + sizeof(Names)) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    DWORD tag = 0;
    std::memcpy(&tag, data, sizeof tag);
    std::size_t bufferStart = kHeaderSize + sizeof(Names);
    if (tag == IO_REPARSE_TAG_SYMLINK) {
        bufferStart += sizeof(ULONG); // the flags
    } else if (tag != IO_REPARSE_TAG_MOUNT_POINT) {
        return std::make_error_code(std::errc::invalid_argument); // not a link
    }
    Names names{};
    std::memcpy(&names, data + kHeaderSize, sizeof names);
    const bool usePrint = names.printLength > 0;
    const std::size_t offset = usePrint ? names.printOffset : names.substituteOffset;
    const std::size_t length = usePrint ? names.printLength : names.substituteLength;
    if (bufferStart + offset + length > size) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    out.resize(length / sizeof(wchar_t));
    std::memcpy(out.data(), data + bufferStart + offset, out.size() * sizeof(wchar_t));
    if (!usePrint && out.starts_with(L"\\??\\")) {
        out.replace(0, 4, kExtendedPrefix); // the native spelling of the extended prefix
    }
    return {};
}

std::error_code openUnfollowed(const std::wstring &path, DWORD access, HANDLE &out)
{
    out = ::CreateFileW(
        path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return out == INVALID_HANDLE_VALUE ? lastError() : std::error_code();
}

} // namespace platform::win32
