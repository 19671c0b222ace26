// file_io.h - files for the engine's byte streams, on POSIX file descriptors: a buffered
// random-access source, a buffered sink that can seek back and truncate, and a file that is
// written under a temporary name beside its final path and renamed over it only when
// complete. Part of unlha_fs, which depends on the engine and the C library only.
// Nothing here throws; failures keep the errno they came from for the report.
#pragma once

#include "lzh/byte_io.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace unlha {

// errno as a sentence ("No such file or directory").
std::string systemErrorText(int error);

// 64 random bits from the kernel, for names of temporary files. getrandom(2) rather than
// std::random_device, which ties the self-extracting stub to a recent C library.
std::uint64_t randomBits();

// An owned file descriptor, closed on destruction; -1 is "none".
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : m_fd(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept;
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd();

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release();
    // Closes the descriptor; returns errno of a failed close, else 0.
    int reset(int fd = -1);

private:
    int m_fd = -1;
};

// Reads an open file, sequentially (read) or at any offset (readAt). Small reads are served
// from a read-ahead buffer; large ones go straight to the file.
// Fields: m_fd, m_size (the size when opened), m_next (offset of the next sequential read),
// m_buffer holding the file's bytes [m_bufferOffset, m_bufferOffset + m_buffer.size()),
// m_knownEnd (where a read came back short: the end of the file; no read goes past it),
// m_lastError (errno of the last failure, 0 when none).
class FileSource final : public lzh::RandomSource, public lzh::ByteSource {
public:
    // Takes `fd`, which must be open for reading; `size` is the size to report.
    FileSource(UniqueFd fd, std::uint64_t size);

    [[nodiscard]] lzh::Status read(std::uint8_t *dst, std::size_t capacity,
                                   std::size_t &gotSize) override;
    [[nodiscard]] lzh::Status readAt(std::uint64_t offset, std::uint8_t *dst, std::size_t capacity,
                                     std::size_t &gotSize) override;
    [[nodiscard]] std::uint64_t size() const override { return m_size; }
    // The size the file has now (it may have changed since it was opened); size() when the
    // system cannot say.
    std::uint64_t sizeNow() const;
    // Starts sequential reading again at `offset`.
    void rewind(std::uint64_t offset = 0) { m_next = offset; }
    int lastError() const { return m_lastError; }
    int fd() const { return m_fd.get(); }

private:
    UniqueFd m_fd;
    std::uint64_t m_size;
    std::uint64_t m_next = 0;
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_bufferOffset = 0;
    std::uint64_t m_knownEnd = UINT64_MAX;
    int m_lastError = 0;
};

// Opens `path` for reading (following links unless `noFollow`) and wraps it. Returns false
// with errno in `error` (ELOOP for a link under noFollow; EINVAL for something that is not a
// regular file, which is never opened in a blocking way).
bool openFileSource(const std::string &path, bool noFollow, std::unique_ptr<FileSource> &out,
                    int &error);

// Writes a file through a buffer, seeking back to patch what it wrote.
// Fields: m_fd, m_buffer (bytes not yet written, belonging at m_bufferOffset), m_size (the
// file's size including the buffered bytes), m_lastError (errno of the first failure; after
// one every call fails).
class FileSink final : public lzh::RandomSink {
public:
    // With `startsWriteBack`, the system is asked to start writing the data out as it comes
    // (every kWriteBackStep bytes), without waiting for it: a file that sync() will make
    // durable then has little left to write by then.
    explicit FileSink(UniqueFd fd, bool startsWriteBack = false);

    [[nodiscard]] lzh::Status write(const std::uint8_t *data, std::size_t size) override;
    [[nodiscard]] std::uint64_t position() const override
    {
        return m_bufferOffset + m_buffer.size();
    }
    [[nodiscard]] lzh::Status seek(std::uint64_t offset) override;
    [[nodiscard]] lzh::Status truncate() override;
    // Writes out the buffer.
    [[nodiscard]] lzh::Status flush();
    // Flushes and asks the system to put the data on the disk.
    [[nodiscard]] lzh::Status sync();
    int lastError() const { return m_lastError; }
    int fd() const { return m_fd.get(); }

private:
    lzh::Status fail(int error);
    void startWriteBack();

    UniqueFd m_fd;
    bool m_startsWriteBack;
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_bufferOffset = 0;
    std::uint64_t m_writeBackStart = 0; // data before it has been handed to write-back
    std::uint64_t m_size = 0;
    int m_lastError = 0;
};

// Creates every missing folder of `path` (like mkdir -p); an existing folder is fine.
// Returns 0 or the errno of the first failure.
int createFolders(const std::string &path);

// A file written under a temporary name in the folder of its final path and renamed over
// that path by commit(). The temporary name (".<name>.<random>.tmp") is created exclusively,
// so an existing file is never opened or truncated; until commit() the final path is not
// touched. Destruction without a successful commit removes the temporary file.
// Fields: m_finalPath, m_tempPath, m_sink (open on the temporary file while writing),
// m_committed.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;
    ~ReplacingFile();

    // Creates the temporary file for `finalPath`, with permission bits `mode` (the umask
    // applies). Returns 0 or an errno.
    int create(const std::string &finalPath, unsigned mode = 0666);
    FileSink &sink() { return *m_sink; }
    const std::string &tempPath() const { return m_tempPath; }
    // Sets the permission bits exactly (the umask does not apply); 0 or an errno.
    int setMode(unsigned mode);
    // Flushes, syncs, renames over the final path, syncs the folder. Returns 0 or an errno;
    // after a failure the temporary file is gone and the final path as it was.
    int commit();
    // Removes the temporary file now.
    void abandon();

private:
    std::string m_finalPath;
    std::string m_tempPath;
    std::unique_ptr<FileSink> m_sink;
    bool m_committed = false;
};

// The folder part of `path` ("a/b" -> "a", "b" -> ".", "/b" -> "/").
std::string folderOf(const std::string &path);
// The name part of `path` ("a/b" -> "b").
std::string nameOf(const std::string &path);

} // namespace unlha
