// folder_win32.cpp - an open folder is a handle opened without FILE_SHARE_DELETE: while it is
// open nobody can rename or remove it, or put a junction in its place, so the path the
// system gives for the handle stays the folder's, and names inside it are reached through
// that path. A child folder is opened without following a link (junction or symbolic link)
// and refused when it is one, which is how a target folder is kept from being left.
#include "platform/folder.h"

#include "win32_support.h"

namespace platform {

using win32::errorOf;
using win32::handleOf;
using win32::lastError;

namespace {

// There is no FILE_WRITE_ATTRIBUTES here, so setting attributes or a time through a Folder is
// first denied and then goes through the second handle that withAttributeAccess opens.
constexpr DWORD kFolderAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
// Adding FILE_SHARE_DELETE, as kShareAll has it for files, would let the folder move between
// childPath asking for its path and the call that uses that path.
constexpr DWORD kFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Accepts one path component: "a" passes, while "", ".", "..", "a/b" and "a\b" do not. Folder's
// methods append the name to the folder's path, so a separator would reach past its direct
// entries.
bool isPlainName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("\\/") == std::string::npos;
}

// The extended path of `name` in the folder open as `folder`.
std::error_code childPath(const Folder &folder, const std::string &name, std::wstring &out)
{
    if (!isPlainName(name)) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    // The path is asked of the open handle on every call and not stored, so the folder has to be
    // open when a child is reached.
    if (const std::error_code error = win32::pathOf(handleOf(folder.native()), out)) {
        return error;
    }
    if (out.empty() || out.back() != L'\\') {
        out += L'\\';
    }
    out += win32::widen(name);
    return {};
}

// Opens the entry `name` of the folder open as `folder` itself (a link is not followed),
// for `access` only.
std::error_code openEntry(const Folder &folder, const std::string &name, DWORD access, Handle &out)
{
    std::wstring path;
    if (const std::error_code error = childPath(folder, name, path)) {
        return error;
    }
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (const std::error_code error = win32::openUnfollowed(path, access, handle)) {
        return error;
    }
    out = Handle(win32::nativeOf(handle));
    return {};
}

// The type is read from the opened handle, not from the path, so what was checked is what the
// caller gets. `out` is assigned only once both checks pass and keeps its old folder on an error.
std::error_code openFolderAt(const std::wstring &path, DWORD flags, Folder &out)
{
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
    const HANDLE handle = ::CreateFileW(path.c_str(), kFolderAccess, kFolderShare, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    Folder folder(win32::nativeOf(handle));
    FileInfo info;
    if (const std::error_code error = folder.info(info)) {
        return error;
    }
    // Met only when `flags` holds FILE_FLAG_OPEN_REPARSE_POINT; otherwise the system has already
    // followed the link and the handle is its target's. Tested before the folder check so that a
    // link gets its own error.
    if (info.type == FileType::Link) {
        return win32::linkRefused();
    }
    if (info.type != FileType::Folder) {
        return std::make_error_code(std::errc::not_a_directory);
    }
    out = std::move(folder);
    return {};
}

} // namespace

std::error_code Folder::openChild(const std::string &name, Folder &out) const
{
    std::wstring path;
    if (const std::error_code error = childPath(*this, name, path)) {
        return error;
    }
    return openFolderAt(path, FILE_FLAG_OPEN_REPARSE_POINT, out);
}

std::error_code Folder::createChild(const std::string &name) const
{
    std::wstring path;
    if (const std::error_code error = childPath(*this, name, path)) {
        return error;
    }
    // Fails when the name is taken, by a link too, and opens nothing: the new folder is reached
    // through openChild, which checks for a link again.
    return errorOf(::CreateDirectoryW(path.c_str(), nullptr));
}

std::error_code Folder::createFile(const std::string &name, unsigned permissions, File &out) const
{
    std::wstring path;
    if (const std::error_code error = childPath(*this, name, path)) {
        return error;
    }
    // Of `permissions` only the 0200 bit counts: without it the file is created read-only, though
    // this handle can still write to it.
    return win32::createNew(path, GENERIC_READ | GENERIC_WRITE, permissions, out);
}

std::error_code Folder::createLink(const std::string &name, const std::string &target) const
{
    std::wstring path;
    if (const std::error_code error = childPath(*this, name, path)) {
        return error;
    }
    std::wstring wideTarget = win32::widen(target);
    // A relative target is stored as given and its slashes are not converted when the link is
    // followed, so "../lib/a" has to become "..\lib\a". It is not made an extended path, which
    // would make it absolute.
    for (wchar_t &c : wideTarget) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return errorOf(::CreateSymbolicLinkW(path.c_str(), wideTarget.c_str(),
                                         SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE));
}

std::error_code Folder::rename(const std::string &from, const std::string &to) const
{
    std::wstring fromPath;
    std::wstring toPath;
    if (const std::error_code error = childPath(*this, from, fromPath)) {
        return error;
    }
    if (const std::error_code error = childPath(*this, to, toPath)) {
        return error;
    }
    // An existing `to` is replaced, even a read-only one, whose bit is cleared for a second try.
    return win32::replace(fromPath, toPath);
}

std::error_code Folder::createUnnamedFile(unsigned, File &) const
{
    return std::make_error_code(std::errc::operation_not_supported); // see createUnnamed
}

std::error_code Folder::linkFile(const File &, const std::string &) const
{
    return std::make_error_code(std::errc::operation_not_supported);
}

bool Folder::newFilesFollowTheCreationMask() const
{
    return false; // no permission bits: only the read-only attribute stands for them
}

std::error_code Folder::listNames(std::vector<std::string> &names) const
{
    std::wstring path;
    if (const std::error_code error = win32::pathOf(handleOf(native()), path)) {
        return error;
    }
    // A search that breaks off midway is an error here as well, but `names` then still holds the
    // entries read before it.
    std::error_code incomplete;
    if (const std::error_code error = listFolder(win32::displayPath(path), names, incomplete)) {
        return error;
    }
    return incomplete;
}

std::error_code Folder::remove(const std::string &name) const
{
    std::wstring path;
    if (const std::error_code error = childPath(*this, name, path)) {
        return error;
    }
    // A real folder is refused with is_a_directory, while a link to one is removed itself.
    return win32::removeEntry(path);
}

std::error_code Folder::entryInfo(const std::string &name, FileInfo &out) const
{
    Handle entry;
    // Asking for attributes alone does not clash with the sharing mode of whoever has the entry
    // open.
    if (const std::error_code error = openEntry(*this, name, FILE_READ_ATTRIBUTES, entry)) {
        return error;
    }
    return entry.info(out);
}

std::error_code Folder::setEntryModified(const std::string &name, std::int64_t seconds) const
{
    Handle entry;
    // SetFileTime needs no more than this right; for a link, the link's own time changes.
    if (const std::error_code error = openEntry(*this, name, FILE_WRITE_ATTRIBUTES, entry)) {
        return error;
    }
    return entry.setModified(seconds);
}

std::error_code openFolder(const std::string &path, Folder &out)
{
    // With no flags a link in `path` is followed, unlike in openChild: the caller's own choice of
    // folder may be a link.
    return openFolderAt(win32::extendedPath(path), 0, out);
}

std::error_code createFolder(const std::string &path)
{
    return errorOf(::CreateDirectoryW(win32::extendedPath(path).c_str(), nullptr));
}

std::error_code listFolder(const std::string &path, std::vector<std::string> &names,
                           std::error_code &incomplete)
{
    names.clear();
    incomplete.clear();
    std::wstring pattern = win32::extendedPath(path);
    if (!pattern.empty() && pattern.back() != L'\\') {
        pattern += L'\\';
    }
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                           FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(win32::narrow(name));
        }
    } while (::FindNextFileW(search, &found));
    // FindNextFileW returns false both at the end and on a failure, and only the error code tells
    // them apart. It has to be read before FindClose, which may overwrite it.
    if (::GetLastError() != ERROR_NO_MORE_FILES) {
        incomplete = lastError();
    }
    ::FindClose(search);
    // Success even when the listing broke off, so the caller has to look at `incomplete` too.
    return {};
}

// Opening follows the links and the handle then gives the final path, so `path` has to exist, as a
// file or a folder.
std::error_code canonicalPath(const std::string &path, std::string &out)
{
    const HANDLE handle =
        ::CreateFileW(win32::extendedPath(path).c_str(), FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    const Handle owner(win32::nativeOf(handle));
    std::wstring resolved;
    if (const std::error_code error = win32::pathOf(handle, resolved)) {
        return error;
    }
    out = win32::displayPath(resolved);
    return {};
}

std::error_code currentFolder(std::string &out)
{
    std::wstring wide(MAX_PATH, L'\0');
    while (true) {
        const DWORD size = ::GetCurrentDirectoryW(static_cast<DWORD>(wide.size()), wide.data());
        if (size == 0) {
            return lastError();
        }
        // On success the size leaves out the terminator; when the buffer is too small it is the
        // size needed, terminator included. With 260 characters of room, a path of 300 returns
        // 301, the buffer grows to 302, and the next call returns 300. The loop also covers a
        // current folder that changes to a longer one between calls.
        if (size < wide.size()) {
            wide.resize(size);
            out = win32::displayPath(wide);
            return {};
        }
        wide.resize(size + 1);
    }
}

} // namespace platform
