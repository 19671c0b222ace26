// file_io.cpp - descriptor-based sources and sinks, folder creation, replace-by-rename.
#include "unlha/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace unlha {

namespace {

// Read-ahead for small reads (headers, and the engine's own refills); larger reads bypass it.
constexpr std::size_t kReadAheadCapacity = 64 * 1024;
// Writes are gathered up to this size before they reach the file.
constexpr std::size_t kWriteBufferCapacity = 256 * 1024;
// Write-back of a file to be made durable starts in steps of this size.
constexpr std::uint64_t kWriteBackStep = 8u << 20;

} // namespace

std::string systemErrorText(int error)
{
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in `buffer`.
    return strerror_r(error, buffer, sizeof buffer);
}

std::uint64_t randomBits()
{
    // GRND_NONBLOCK makes the call fail instead of waiting for entropy; a short or failed read
    // falls through to the clock.
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits))
        return bits;
    // No entropy yet (very early boot): names need only differ, not be secret.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Seconds fill the upper half, nanoseconds the lower 30 bits, and the process id is mixed into
    // the top 16, so two processes started at the same instant still differ.
    return (static_cast<std::uint64_t>(now.tv_sec) << 32) ^
           static_cast<std::uint64_t>(now.tv_nsec) ^ static_cast<std::uint64_t>(::getpid()) << 48;
}

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept
{
    if (this != &other) {
        // Takes the descriptor from `other`, which is left with -1 and closes nothing, while
        // reset() closes the one held before.
        reset(other.release());
    }
    return *this;
}

UniqueFd::~UniqueFd()
{
    reset();
}

// Hands ownership to the caller, who must now close the descriptor.
int UniqueFd::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

int UniqueFd::reset(int fd)
{
    int error = 0;
    if (m_fd >= 0 && ::close(m_fd) != 0) {
        error = errno;
    }
    // Replaced even when close failed: on Linux the number is already free by then, and closing it
    // again could hit a descriptor opened since.
    m_fd = fd;
    return error;
}

// --- FileSource ---

FileSource::FileSource(UniqueFd fd, std::uint64_t size) : m_fd(std::move(fd)), m_size(size) {}

std::uint64_t FileSource::sizeNow() const
{
    struct stat st {};
    return ::fstat(m_fd.get(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : m_size;
}

// Fills `dst` from the buffer where it can and from the file otherwise, looping until it is full
// or the file ends. The end is not an error: the status is Ok with `gotSize` below `capacity`.
// After an IoError, `gotSize` still counts the bytes delivered before it.
lzh::Status FileSource::readAt(std::uint64_t offset, std::uint8_t *dst, std::size_t capacity,
                               std::size_t &gotSize)
{
    gotSize = 0;
    while (gotSize < capacity) {
        const std::uint64_t at = offset + gotSize;
        if (at >= m_knownEnd) {
            break; // a read there came back short already: the end of the file
        }
        // With the buffer starting at offset 1000, a read at 2000 copies from index 1000. A
        // request running past the buffer takes what is there and goes round again for the rest.
        if (at >= m_bufferOffset && at < m_bufferOffset + m_buffer.size()) {
            const std::size_t from = static_cast<std::size_t>(at - m_bufferOffset);
            const std::size_t size = std::min(capacity - gotSize, m_buffer.size() - from);
            std::memcpy(dst + gotSize, m_buffer.data() + from, size);
            gotSize += size;
            continue;
        }
        const std::size_t wanted = capacity - gotSize;
        // Reads of 64 KiB or more go straight into the caller's memory and leave the buffer as it
        // was.
        const bool direct = wanted >= kReadAheadCapacity;
        std::uint8_t *target = dst + gotSize;
        std::size_t targetCapacity = wanted;
        if (!direct) {
            m_buffer.resize(kReadAheadCapacity);
            target = m_buffer.data();
            targetCapacity = kReadAheadCapacity;
        }
        const ssize_t got = ::pread(m_fd.get(), target, targetCapacity, static_cast<off_t>(at));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            m_lastError = errno;
            m_buffer.clear();
            return lzh::Status::IoError;
        }
        if (direct) {
            gotSize += static_cast<std::size_t>(got);
        } else {
            // Trimmed to what arrived, so that the buffer covers exactly the bytes read from `at`
            // on. Nothing is copied yet; the next round of the loop serves the caller from it.
            m_buffer.resize(static_cast<std::size_t>(got));
            m_bufferOffset = at;
        }
        // In a file of 100000 bytes, a buffered read at 65536 returns 34464, which puts m_knownEnd
        // at 100000.
        if (static_cast<std::size_t>(got) < targetCapacity) {
            // A regular file reads short only at its end; remembering it saves the call
            // that would come back empty.
            m_knownEnd = at + static_cast<std::uint64_t>(got);
        }
        if (got == 0) {
            break;
        }
    }
    return lzh::Status::Ok;
}

lzh::Status FileSource::read(std::uint8_t *dst, std::size_t capacity, std::size_t &gotSize)
{
    const lzh::Status status = readAt(m_next, dst, capacity, gotSize);
    // Advances by the bytes delivered, even when the status is an error. readAt() leaves m_next
    // alone, so reads at an offset can be mixed with sequential ones.
    m_next += gotSize;
    return status;
}

bool openFileSource(const std::string &path, bool noFollow, std::unique_ptr<FileSource> &out,
                    int &error)
{
    // O_NONBLOCK so that a fifo put in a file's place is not waited on; it has no effect
    // on regular files.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (noFollow ? O_NOFOLLOW : 0);
    UniqueFd fd(::open(path.c_str(), flags));
    if (!fd.valid()) {
        error = errno;
        return false;
    }
    struct stat st {};
    // Asks about the open descriptor, not the path, so the file checked is the one that will be
    // read even if the path changes meanwhile.
    if (::fstat(fd.get(), &st) != 0) {
        error = errno;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = EINVAL;
        return false;
    }
    out = std::make_unique<FileSource>(std::move(fd), static_cast<std::uint64_t>(st.st_size));
    return true;
}

// --- FileSink ---

// The buffer grows with what is written, so a small file never costs a large allocation.
FileSink::FileSink(UniqueFd fd, bool startsWriteBack)
    : m_fd(std::move(fd)), m_startsWriteBack(startsWriteBack)
{}

// Acts once 8 MiB have been written past the last start, which is every 32 full buffers of 256
// KiB. After a seek back the offset lies below that mark, so patching early bytes starts nothing.
void FileSink::startWriteBack()
{
    if (!m_startsWriteBack || m_bufferOffset < m_writeBackStart + kWriteBackStep) {
        return;
    }
    // Only a hint: what it does not start, sync() writes.
    ::sync_file_range(m_fd.get(), static_cast<off_t>(m_writeBackStart),
                      static_cast<off_t>(m_bufferOffset - m_writeBackStart), SYNC_FILE_RANGE_WRITE);
    m_writeBackStart = m_bufferOffset;
}

lzh::Status FileSink::fail(int error)
{
    // Keeps the first error, which is the cause; the calls that follow fail because of it.
    if (m_lastError == 0) {
        m_lastError = error;
    }
    return lzh::Status::IoError;
}

// Writes the buffer at its own offset, repeating because pwrite may take only part of it. After a
// failure the buffer keeps its bytes, but m_lastError makes later calls return at once.
lzh::Status FileSink::flush()
{
    if (m_lastError != 0) {
        return lzh::Status::IoError;
    }
    std::size_t doneSize = 0;
    while (doneSize < m_buffer.size()) {
        const ssize_t put =
            ::pwrite(m_fd.get(), m_buffer.data() + doneSize, m_buffer.size() - doneSize,
                     static_cast<off_t>(m_bufferOffset + doneSize));
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errno);
        }
        doneSize += static_cast<std::size_t>(put);
    }
    // The offset grows by what the buffer loses, so position() is the same before and after a
    // flush.
    m_bufferOffset += m_buffer.size();
    m_buffer.clear();
    startWriteBack();
    return lzh::Status::Ok;
}

lzh::Status FileSink::write(const std::uint8_t *data, std::size_t size)
{
    if (m_lastError != 0) {
        return lzh::Status::IoError;
    }
    while (size > 0) {
        // Never 0, because a full buffer is flushed before the loop goes round. Writing 300 KiB
        // into an empty sink sends 256 KiB to the file and keeps 44 KiB.
        const std::size_t room = kWriteBufferCapacity - m_buffer.size();
        const std::size_t take = std::min(room, size);
        m_buffer.insert(m_buffer.end(), data, data + take);
        data += take;
        size -= take;
        // Overwriting earlier bytes after a seek back must not shrink the recorded size, hence the
        // maximum.
        m_size = std::max(m_size, position());
        if (m_buffer.size() == kWriteBufferCapacity) {
            if (const lzh::Status s = flush(); s != lzh::Status::Ok) {
                return s;
            }
        }
    }
    return lzh::Status::Ok;
}

lzh::Status FileSink::seek(std::uint64_t offset)
{
    // The buffered bytes belong at the old offset and have to be written before it changes.
    if (const lzh::Status s = flush(); s != lzh::Status::Ok) {
        return s;
    }
    // Moving to the exact end is allowed, to continue appending. Beyond it would leave a gap, so
    // that fails with EINVAL, and the sink stays failed.
    if (offset > m_size) {
        return fail(EINVAL);
    }
    m_bufferOffset = offset;
    return lzh::Status::Ok;
}

lzh::Status FileSink::truncate()
{
    if (const lzh::Status s = flush(); s != lzh::Status::Ok) {
        return s;
    }
    // The cut is at the current position: after the flush the buffer is empty and m_bufferOffset
    // equals position().
    if (::ftruncate(m_fd.get(), static_cast<off_t>(m_bufferOffset)) != 0) {
        return fail(errno);
    }
    m_size = m_bufferOffset;
    return lzh::Status::Ok;
}

lzh::Status FileSink::sync()
{
    if (const lzh::Status s = flush(); s != lzh::Status::Ok) {
        return s;
    }
    if (::fsync(m_fd.get()) != 0) {
        return fail(errno);
    }
    return lzh::Status::Ok;
}

// --- paths and folders ---

std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Works from the full path upwards: with only a present, a/b/c first calls itself for a/b and then
// makes c. stat follows links, so a link to a folder is accepted; anything else that exists gives
// ENOTDIR.
int createFolders(const std::string &path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) == 0) {
        return (path.empty() || S_ISDIR(st.st_mode)) ? 0 : ENOTDIR;
    }
    if (errno != ENOENT) {
        return errno;
    }
    std::string parent = folderOf(path);
    // Ends the recursion at a relative or absolute root; a path that is its own parent would
    // otherwise recurse without end.
    if (parent != path && parent != "." && parent != "/") {
        if (const int error = createFolders(parent); error != 0) {
            return error;
        }
    }
    // EEXIST can come from another process making the folder first, or from a trailing slash: for
    // a/b/ the parent is a/b, so the folder already exists by now.
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        return errno;
    }
    return 0;
}

// --- ReplacingFile ---

ReplacingFile::~ReplacingFile()
{
    abandon();
}

int ReplacingFile::create(const std::string &finalPath, unsigned mode)
{
    // Has to come before m_committed is cleared, because that flag still describes the previous
    // file: a committed one is not unlinked.
    abandon();
    m_finalPath = finalPath;
    m_committed = false;
    std::mt19937_64 random(randomBits());
    const std::string folder = folderOf(finalPath);
    // Staying in the final folder keeps the later rename within one file system. dir/x.lzh gives
    // the prefix dir/.x.lzh. and a bare x.lzh gives .x.lzh. instead.
    const std::string prefix = (finalPath.find('/') == std::string::npos ? "" : folder + "/") +
                               "." + nameOf(finalPath) + ".";
    // Exclusive creation fails only when the name is taken; a fresh random suffix then
    // almost surely succeeds, so a few tries are plenty.
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        std::string candidate = prefix + suffix + ".tmp";
        UniqueFd fd(::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                           static_cast<mode_t>(mode)));
        if (fd.valid()) {
            m_tempPath = std::move(candidate);
            // Write-back is started early because commit() will sync this file.
            m_sink = std::make_unique<FileSink>(std::move(fd), true);
            return 0;
        }
        // Another name would not cure any other error, such as a missing folder or denied access.
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

// Needs an open sink, so it belongs between a successful create() and commit() or abandon().
int ReplacingFile::setMode(unsigned mode)
{
    return ::fchmod(m_sink->fd(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

int ReplacingFile::commit()
{
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on an incomplete file.
    if (m_sink->sync() != lzh::Status::Ok) {
        // Copied first, because abandon() destroys the sink that holds it.
        const int error = m_sink->lastError();
        abandon();
        return error;
    }
    if (::rename(m_tempPath.c_str(), m_finalPath.c_str()) != 0) {
        const int error = errno;
        abandon();
        return error;
    }
    // From here abandon(), also when called by the destructor, only forgets the temporary name and
    // no longer unlinks it.
    m_committed = true;
    m_sink.reset();
    // The rename itself reaches the disk with the folder's own sync.
    UniqueFd folder(::open(folderOf(m_finalPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The new file is already in place, so a folder that cannot be opened or synced does not
    // change the result.
    if (folder.valid()) {
        ::fsync(folder.get());
    }
    return 0;
}

// Can be called repeatedly: the path is cleared at the end, so a second call finds nothing to
// remove. After it sink() must not be used until create() succeeds again.
void ReplacingFile::abandon()
{
    m_sink.reset();
    if (!m_committed && !m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
    }
    m_tempPath.clear();
}

} // namespace unlha
