// path_lock_win32.cpp - the lock of a path is a named mutex. Mutex names are limited in
// length and may hold no backslash, so the name carries a 64-bit hash of the path in one
// spelling: absolute, "." and ".." resolved, short (8.3) names expanded where the file or
// its folder exists, upper case as the file system compares names. Two different paths
// whose hashes meet only make their writers take turns.
#include "platform/file.h"

#include "win32_support.h"

#include <cstdint>
#include <cstdio>

namespace platform {

namespace {

// The long form of `path` (extended, \\?\), or "" when there is none: the file or folder
// is not there. Paths that fit go without the prefix, with which not every system expands
// short names.
std::wstring existingLongPath(const std::wstring &path)
{
    const std::wstring plain = win32::widen(win32::displayPath(path));
    const std::wstring &asked = plain.size() < MAX_PATH ? plain : path;
    std::wstring buffer(asked.size() + MAX_PATH, L'\0');
    const DWORD size =
        ::GetLongPathNameW(asked.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (size == 0 || size >= buffer.size()) {
        return {};
    }
    buffer.resize(size);
    return win32::extendedPath(buffer);
}

// The extended `path` with its short names expanded as far as they exist: the whole path
// when the file exists, else its folder, the last name kept as given.
std::wstring longPathOf(const std::wstring &path)
{
    if (std::wstring whole = existingLongPath(path); !whole.empty()) {
        return whole;
    }
    const std::size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos) {
        return path;
    }
    const std::wstring folder = existingLongPath(path.substr(0, slash));
    return folder.empty() ? path : folder + path.substr(slash);
}

std::uint64_t fnv1a(const std::wstring &text)
{
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (const wchar_t c : text) {
        hash = (hash ^ static_cast<std::uint16_t>(c)) * 0x100000001B3u;
    }
    return hash;
}

std::wstring mutexNameOf(const std::string &path)
{
    std::wstring spelling = longPathOf(win32::extendedPath(path));
    ::CharUpperBuffW(spelling.data(), static_cast<DWORD>(spelling.size()));
    wchar_t name[48];
    std::swprintf(name, sizeof name / sizeof name[0], L"Local\\lzh-path-lock-%016llx",
                  static_cast<unsigned long long>(fnv1a(spelling)));
    return name;
}

} // namespace

PathLock::~PathLock()
{
    release();
}

std::error_code PathLock::tryTake(const std::string &path, bool &taken)
{
    release();
    taken = false;
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, mutexNameOf(path).c_str());
    if (mutex == nullptr) {
        return win32::lastError();
    }
    // An abandoned mutex (its holder ended without releasing it) is taken all the same: the
    // holder is gone.
    const DWORD waited = ::WaitForSingleObject(mutex, 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        m_mutex = win32::nativeOf(mutex);
        taken = true;
        return {};
    }
    const std::error_code error = waited == WAIT_TIMEOUT ? std::error_code() : win32::lastError();
    ::CloseHandle(mutex);
    return error;
}

void PathLock::release()
{
    if (m_mutex == kNoHandle) {
        return;
    }
    ::ReleaseMutex(win32::handleOf(m_mutex));
    ::CloseHandle(win32::handleOf(m_mutex));
    m_mutex = kNoHandle;
}

} // namespace platform
