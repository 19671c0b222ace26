// file_posix.cpp - handles are descriptors; reads and writes with pread/pwrite (retried on
// EINTR, writes until everything is written), exclusive creation with O_EXCL | O_NOFOLLOW,
// replacing with rename(2).
#include "platform/file.h"

#include "posix_support.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace platform {

namespace posix {

FileInfo infoOf(const struct stat &st)
{
    FileInfo info;
    if (S_ISREG(st.st_mode)) {
        info.type = FileType::Regular;
    } else if (S_ISDIR(st.st_mode)) {
        info.type = FileType::Folder;
    } else if (S_ISLNK(st.st_mode)) {
        info.type = FileType::Link;
    } else if (S_ISFIFO(st.st_mode)) {
        info.type = FileType::Fifo;
    } else if (S_ISSOCK(st.st_mode)) {
        info.type = FileType::Socket;
    } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        info.type = FileType::Device;
    }
    info.size = static_cast<std::uint64_t>(st.st_size);
    info.modified = st.st_mtim.tv_sec;
    info.permissions = st.st_mode & 07777;
    info.owner = st.st_uid;
    info.group = st.st_gid;
    info.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return info;
}

bool unnamedFilesAllowed()
{
    // A file without a name gets one by linking its /proc/self/fd entry; without /proc it
    // could never be kept.
    static const bool allowed =
        std::getenv("LZH_NAMED_TEMPORARIES") == nullptr && ::access("/proc/self/fd", X_OK) == 0;
    return allowed;
}

std::error_code openUnnamed(int folder, const char *path, unsigned permissions, File &out)
{
    if (!unnamedFilesAllowed()) {
        return std::make_error_code(std::errc::operation_not_supported);
    }
    const int fd =
        ::openat(folder, path, O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(permissions));
    if (fd < 0) {
        // Older kernels take O_TMPFILE for O_DIRECTORY (EISDIR); file systems without it
        // say EOPNOTSUPP.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            return std::make_error_code(std::errc::operation_not_supported);
        }
        return lastError();
    }
    out = File(fd);
    return {};
}

std::error_code linkUnnamed(const File &file, int folder, const char *path)
{
    // The descriptor itself names the file where the kernel allows it (since Linux 6.10 for
    // the process that created the file, before only with CAP_DAC_READ_SEARCH; refused with
    // ENOENT): that spares a walk through /proc for every file. Once refused, /proc it is.
    static std::atomic<bool> byDescriptor{true};
    if (byDescriptor.load(std::memory_order_relaxed)) {
        if (::linkat(fdOf(file.native()), "", folder, path, AT_EMPTY_PATH) == 0) {
            return {};
        }
        if (errno != ENOENT) {
            return lastError();
        }
        byDescriptor.store(false, std::memory_order_relaxed);
    }
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fdOf(file.native()));
    return errorOf(::linkat(AT_FDCWD, self, folder, path, AT_SYMLINK_FOLLOW));
}

ModifiedTimes::ModifiedTimes(std::int64_t seconds)
    : times{{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}}
{}

} // namespace posix

using posix::errorOf;
using posix::fdOf;
using posix::lastError;

std::error_code Handle::close()
{
    if (!isOpen()) {
        return {};
    }
    return errorOf(::close(fdOf(release())));
}

std::error_code Handle::info(FileInfo &out) const
{
    struct stat st {};
    if (::fstat(fdOf(m_handle), &st) != 0) {
        return lastError();
    }
    out = posix::infoOf(st);
    return {};
}

std::error_code Handle::setPermissions(unsigned permissions) const
{
    return errorOf(::fchmod(fdOf(m_handle), static_cast<mode_t>(permissions)));
}

std::error_code Handle::setAttributes(std::uint8_t) const
{
    return {}; // no DOS attributes here: what they say is in the permission bits
}

std::error_code Handle::setModified(std::int64_t seconds) const
{
    const posix::ModifiedTimes times(seconds);
    return errorOf(::futimens(fdOf(m_handle), times.times));
}

std::error_code Handle::sync() const
{
    return errorOf(::fsync(fdOf(m_handle)));
}

std::error_code Handle::tryLock(bool &taken) const
{
    taken = false;
    while (::flock(fdOf(m_handle), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return {};
        }
        if (errno != EINTR) {
            return lastError();
        }
    }
    taken = true;
    return {};
}

// A file open here can be renamed over, so the lock on the open file (Handle::tryLock)
// serves and there is no lock by path.
PathLock::~PathLock() = default;

std::error_code PathLock::tryTake(const std::string &, bool &taken)
{
    taken = false;
    return std::make_error_code(std::errc::operation_not_supported);
}

void PathLock::release() {}

std::error_code Handle::duplicateInto(Handle &out) const
{
    const int copy = ::fcntl(fdOf(m_handle), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return lastError();
    }
    out = Handle(copy);
    return {};
}

std::error_code File::readAt(std::uint64_t offset, void *dst, std::size_t size,
                             std::size_t &got) const
{
    got = 0;
    while (true) {
        const ssize_t count = ::pread(fdOf(native()), dst, size, static_cast<off_t>(offset));
        if (count >= 0) {
            got = static_cast<std::size_t>(count);
            return {};
        }
        if (errno != EINTR) {
            return lastError();
        }
    }
}

// pread runs at once on any number of threads, through any descriptor.
std::error_code File::reopenForReading(File &out) const
{
    return duplicateInto(out);
}

std::error_code File::reopenForConcurrentReads(File &out) const
{
    return reopenForReading(out);
}

std::error_code File::readConcurrently(std::uint64_t offset, void *dst, std::size_t size,
                                       std::size_t &got) const
{
    return readAt(offset, dst, size, got);
}

std::error_code File::writeAt(std::uint64_t offset, const void *data, std::size_t size) const
{
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count =
            ::pwrite(fdOf(native()), bytes + done, size - done, static_cast<off_t>(offset + done));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastError();
        }
        done += static_cast<std::size_t>(count);
    }
    return {};
}

std::error_code File::resize(std::uint64_t size) const
{
    return errorOf(::ftruncate(fdOf(native()), static_cast<off_t>(size)));
}

void File::startWriteBack(std::uint64_t offset, std::uint64_t size) const
{
    ::sync_file_range(fdOf(native()), static_cast<off_t>(offset), static_cast<off_t>(size),
                      SYNC_FILE_RANGE_WRITE);
}

std::error_code openForReading(const std::string &path, bool followLinks, File &out)
{
    // O_NONBLOCK so that a fifo put in a file's place is not waited on; it has no effect on
    // regular files.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        return lastError();
    }
    out = File(fd);
    return {};
}

std::error_code createExclusive(const std::string &path, unsigned permissions, File &out)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          static_cast<mode_t>(permissions));
    if (fd < 0) {
        return lastError();
    }
    out = File(fd);
    return {};
}

std::optional<unsigned> fileCreationMask()
{
    std::FILE *status = std::fopen("/proc/self/status", "re");
    if (status == nullptr) {
        return std::nullopt;
    }
    std::optional<unsigned> mask;
    char line[256];
    unsigned value = 0;
    while (!mask && std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = value;
        }
    }
    std::fclose(status);
    return mask;
}

std::error_code createUnnamed(const std::string &folder, unsigned permissions, File &out)
{
    return posix::openUnnamed(AT_FDCWD, folder.c_str(), permissions, out);
}

std::error_code linkUnnamed(const File &file, const std::string &path)
{
    return posix::linkUnnamed(file, AT_FDCWD, path.c_str());
}

std::error_code replaceFile(const std::string &from, const std::string &to)
{
    return errorOf(::rename(from.c_str(), to.c_str()));
}

std::error_code removeFile(const std::string &path)
{
    return errorOf(::unlink(path.c_str()));
}

std::error_code readLink(const std::string &path, std::string &target)
{
    target.assign(256, '\0');
    while (true) {
        const ssize_t size = ::readlink(path.c_str(), target.data(), target.size());
        if (size < 0) {
            const std::error_code error = lastError();
            target.clear();
            return error;
        }
        if (static_cast<std::size_t>(size) < target.size()) {
            target.resize(static_cast<std::size_t>(size));
            return {};
        }
        target.resize(target.size() * 2);
    }
}

std::error_code fileInfo(const std::string &path, bool followLinks, FileInfo &out)
{
    struct stat st {};
    const int result = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (result != 0) {
        return lastError();
    }
    out = posix::infoOf(st);
    return {};
}

// getrandom(2) rather than std::random_device, which ties the self-extracting program to a
// recent C library.
std::uint64_t randomBits()
{
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) {
        return bits;
    }
    // No entropy yet (very early boot): names need only differ, not be secret.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return (static_cast<std::uint64_t>(now.tv_sec) << 32) ^
           static_cast<std::uint64_t>(now.tv_nsec) ^ static_cast<std::uint64_t>(::getpid()) << 48;
}

} // namespace platform
