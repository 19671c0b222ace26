// folder_posix.cpp - folders as descriptors opened with O_DIRECTORY; everything inside one
// goes through the *at calls with O_NOFOLLOW / AT_SYMLINK_NOFOLLOW, so no link on the way is
// followed. Listing with opendir/readdir; the canonical and the current path come from
// std::filesystem, which does just that here.
#include "platform/folder.h"

#include "posix_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>

namespace platform {

using posix::errorOf;
using posix::fdOf;
using posix::lastError;

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

} // namespace

std::error_code Folder::openChild(const std::string &name, Folder &out) const
{
    const int fd = ::openat(fdOf(native()), name.c_str(), kFolderFlags | O_NOFOLLOW);
    if (fd < 0) {
        return lastError();
    }
    out = Folder(fd);
    return {};
}

std::error_code Folder::createChild(const std::string &name) const
{
    return errorOf(::mkdirat(fdOf(native()), name.c_str(), 0777));
}

std::error_code Folder::createFile(const std::string &name, unsigned permissions, File &out) const
{
    const int fd =
        ::openat(fdOf(native()), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 static_cast<mode_t>(permissions));
    if (fd < 0) {
        return lastError();
    }
    out = File(fd);
    return {};
}

std::error_code Folder::createUnnamedFile(unsigned permissions, File &out) const
{
    return posix::openUnnamed(fdOf(native()), ".", permissions, out);
}

std::error_code Folder::linkFile(const File &file, const std::string &name) const
{
    return posix::linkUnnamed(file, fdOf(native()), name.c_str());
}

bool Folder::newFilesFollowTheCreationMask() const
{
    if (::fgetxattr(fdOf(native()), "system.posix_acl_default", nullptr, 0) >= 0) {
        return false;
    }
    // No default ACL here. A file system without extended attributes (ENOTSUP) may not take
    // the mode from the creation at all (FAT gives its read-only flag on chmod only), so there
    // the mode is set after creating.
    return errno == ENODATA;
}

std::error_code Folder::listNames(std::vector<std::string> &names) const
{
    names.clear();
    // fdopendir takes the descriptor over; a copy of it leaves this folder open.
    const int copy = ::fcntl(fdOf(native()), F_DUPFD_CLOEXEC, 0);
    DIR *folder = copy < 0 ? nullptr : ::fdopendir(copy);
    if (folder == nullptr) {
        const std::error_code error = lastError();
        if (copy >= 0) {
            ::close(copy);
        }
        return error;
    }
    ::rewinddir(folder); // the copy shares the original's position
    errno = 0;
    while (const dirent *entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    const std::error_code error = errno != 0 ? lastError() : std::error_code();
    ::closedir(folder);
    return error;
}

std::error_code Folder::createLink(const std::string &name, const std::string &target) const
{
    return errorOf(::symlinkat(target.c_str(), fdOf(native()), name.c_str()));
}

std::error_code Folder::rename(const std::string &from, const std::string &to) const
{
    return errorOf(::renameat(fdOf(native()), from.c_str(), fdOf(native()), to.c_str()));
}

std::error_code Folder::remove(const std::string &name) const
{
    return errorOf(::unlinkat(fdOf(native()), name.c_str(), 0));
}

std::error_code Folder::entryInfo(const std::string &name, FileInfo &out) const
{
    struct stat st {};
    if (::fstatat(fdOf(native()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return lastError();
    }
    out = posix::infoOf(st);
    return {};
}

std::error_code Folder::setEntryModified(const std::string &name, std::int64_t seconds) const
{
    const posix::ModifiedTimes times(seconds);
    return errorOf(::utimensat(fdOf(native()), name.c_str(), times.times, AT_SYMLINK_NOFOLLOW));
}

std::error_code openFolder(const std::string &path, Folder &out)
{
    const int fd = ::open(path.c_str(), kFolderFlags);
    if (fd < 0) {
        return lastError();
    }
    out = Folder(fd);
    return {};
}

std::error_code createFolder(const std::string &path)
{
    return errorOf(::mkdir(path.c_str(), 0777));
}

std::error_code listFolder(const std::string &path, std::vector<std::string> &names,
                           std::error_code &incomplete)
{
    names.clear();
    incomplete.clear();
    DIR *folder = ::opendir(path.c_str());
    if (folder == nullptr) {
        return lastError();
    }
    errno = 0;
    while (const dirent *entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    if (errno != 0) {
        incomplete = lastError();
    }
    ::closedir(folder);
    return {};
}

std::error_code canonicalPath(const std::string &path, std::string &out)
{
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(path, error);
    if (!error) {
        out = resolved.string();
    }
    return error;
}

std::error_code currentFolder(std::string &out)
{
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (!error) {
        out = current.string();
    }
    return error;
}

} // namespace platform
