// files_win32.cpp - file and folder queries through GetFileAttributesW on the extended form
// of the path (ANSI code page in, UTF-16 to the system); deleting with DeleteFileW, writing
// with CreateFileW and WriteFile.
#include "platform/files.h"

#include "platform/codepage.h"

#include "win32_support.h"

namespace platform {

namespace {

std::wstring widePathOf(std::string_view ansiPath)
{
    const std::u16string wide = ansiToUtf16(ansiPath);
    return win32::extendedPath(std::wstring(wide.begin(), wide.end()));
}

// The attributes of what `path` names (links followed); INVALID_FILE_ATTRIBUTES when nothing
// is there.
DWORD attributesOf(std::string_view path)
{
    if (path.empty()) {
        return INVALID_FILE_ATTRIBUTES;
    }
    const HANDLE handle =
        ::CreateFileW(widePathOf(path).c_str(), FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return INVALID_FILE_ATTRIBUTES;
    }
    BY_HANDLE_FILE_INFORMATION about{};
    const BOOL known = ::GetFileInformationByHandle(handle, &about);
    ::CloseHandle(handle);
    return known ? about.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

std::string messageOf(const std::error_code &error)
{
    std::string text; // this header's text is in the ANSI code page
    utf8ToAnsi(error.message(), text);
    return text;
}

} // namespace

bool fileExists(std::string_view path)
{
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool folderExists(std::string_view path)
{
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool deleteFile(std::string_view path)
{
    if (path.empty() || folderExists(path)) {
        return false;
    }
    return ::DeleteFileW(widePathOf(path).c_str()) != 0;
}

Failure writeNewFile(std::string_view path, std::string_view content)
{
    const HANDLE handle = ::CreateFileW(widePathOf(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return Failure(messageOf(win32::lastError()));
    }
    std::size_t written = 0;
    Failure failure;
    while (!failure && written < content.size()) {
        DWORD count = 0;
        const auto piece =
            static_cast<DWORD>(std::min<std::size_t>(content.size() - written, 1u << 30));
        if (::WriteFile(handle, content.data() + written, piece, &count, nullptr) == 0) {
            failure = Failure(messageOf(win32::lastError()));
        }
        written += count;
    }
    if (!::CloseHandle(handle) && !failure) {
        failure = Failure(messageOf(win32::lastError()));
    }
    return failure;
}

} // namespace platform
