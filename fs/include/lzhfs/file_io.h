// file_io.h - files for the engine's byte streams: a buffered random-access source, a
// buffered sink that can seek back and truncate, and a file that is written under a
// temporary name beside its final path and renamed over it only when complete. Built on the
// platform layer's files; nothing here throws. Failures are std::error_code values from the
// system (see platform/file_info.h), kept for the report.
#pragma once

#include "lzh/byte_io.h"
#include "platform/file.h"
#include "platform/folder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace lzhfs {

// Reads an open file, sequentially (read) or at any offset (readAt), or at offsets on several
// threads at once (readConcurrently, always straight from the file, through a handle of its
// own that concurrent() opens). Small reads are served from a read-ahead buffer; large ones go
// straight to the file.
// Fields: m_file, m_concurrentFile (the handle for readConcurrently; closed until concurrent()
// is first asked), m_size (the size when opened), m_next (offset of the next sequential read),
// m_buffer holding the file's bytes [m_bufferOffset, m_bufferOffset + m_buffer.size()),
// m_knownEnd (where a read came back short: the end of the file; no read goes past it),
// m_lastError (the last failure, empty when none; guarded by m_errorMutex, as concurrent
// readers may fail at once).
class FileSource final : public lzh::RandomSource,
                         public lzh::ByteSource,
                         public lzh::ConcurrentSource {
public:
    // Takes `file`, which must be open for reading; `size` is the size to report.
    FileSource(platform::File file, std::uint64_t size);

    [[nodiscard]] lzh::Status read(std::uint8_t *dst, std::size_t capacity,
                                   std::size_t &gotSize) override;
    [[nodiscard]] lzh::Status readAt(std::uint64_t offset, std::uint8_t *dst, std::size_t capacity,
                                     std::size_t &gotSize) override;
    [[nodiscard]] std::uint64_t size() const override { return m_size; }
    // Null when the system gives no handle for concurrent reads (then read in turn).
    [[nodiscard]] lzh::ConcurrentSource *concurrent() override;
    [[nodiscard]] lzh::Status readConcurrently(std::uint64_t offset, std::uint8_t *dst,
                                               std::size_t capacity, std::size_t &gotSize) override;
    // The size the file has now (it may have changed since it was opened); size() when the
    // system cannot say.
    std::uint64_t sizeNow() const;
    // Starts sequential reading again at `offset`.
    void rewind(std::uint64_t offset = 0) { m_next = offset; }
    std::error_code lastError() const;
    const platform::File &file() const { return m_file; }

private:
    lzh::Status fail(std::error_code error);

    platform::File m_file;
    platform::File m_concurrentFile;
    std::uint64_t m_size;
    std::uint64_t m_next = 0;
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_bufferOffset = 0;
    std::uint64_t m_knownEnd = UINT64_MAX;
    mutable std::mutex m_errorMutex;
    std::error_code m_lastError;
};

// Opens `path` for reading (following links unless `noFollow`) and wraps it. Fails with
// too_many_symbolic_link_levels for a link under noFollow, and with invalid_argument for
// something that is not a regular file (which is never opened in a blocking way).
std::error_code openFileSource(const std::string &path, bool noFollow,
                               std::unique_ptr<FileSource> &out);

// Writes a file through a buffer, seeking back to patch what it wrote.
// Fields: m_file, m_buffer (bytes not yet written, belonging at m_bufferOffset), m_size (the
// file's size including the buffered bytes), m_lastError (the first failure; after one every
// call fails), m_background (full buffers go to the background writer, started or not),
// m_writer (the background writer, null when buffers are written here).
class FileSink final : public lzh::RandomSink {
public:
    // Direct: full buffers are written on the calling thread. Background (for a file that
    // sync() will make durable): they are written on a thread of their own while the next
    // one fills, and the system is asked to start writing them out to the disk as they come,
    // without waiting for it, so that sync() has little left to do. The thread starts with
    // the first full buffer: a file that never fills one is written here. A failure of a
    // write in the background is returned by the next call that writes out, seeks,
    // truncates or syncs. Destroying the sink drops what it has not written: its buffer, and
    // the buffers still waiting for the background writer (a file given up is not written
    // any further; one to keep is synced first).
    enum class Mode { Direct, Background };

    explicit FileSink(platform::File file, Mode mode = Mode::Direct);
    ~FileSink() override;
    FileSink(const FileSink &) = delete;
    FileSink &operator=(const FileSink &) = delete;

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
    std::error_code lastError() const { return m_lastError; }
    const platform::File &file() const { return m_file; }

private:
    class Writer;

    lzh::Status fail(std::error_code error);
    // Starts the background writer; without it (the system refuses the thread) buffers are
    // written here.
    void startWriter();
    // Waits for the background writer to finish what it was given.
    lzh::Status settle();

    platform::File m_file;
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_bufferOffset = 0;
    std::uint64_t m_size = 0;
    std::error_code m_lastError;
    bool m_background;
    std::unique_ptr<Writer> m_writer; // last: it writes to m_file until destroyed
};

// Creates every missing folder of `path` (like mkdir -p); an existing folder is fine.
std::error_code createFolders(const std::string &path);

// A file written beside its final path and renamed over it by commit(). It has no name while
// it is written where the file system allows (so that not even a killed process leaves it
// behind), else a temporary name (temporaries.h) created exclusively, so an existing file
// is never opened or truncated; until commit() the final path is not touched. Destruction
// without a successful commit removes it. create() also removes the stale temporaries of
// the final path's name that killed runs left in its folder.
// Fields: m_finalPath, m_folder (the final path's folder, open for its sync), m_tempPath
// (empty while the file has no name), m_sink (open on the file while writing),
// m_committed.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;
    ~ReplacingFile();

    // Creates the temporary file for `finalPath`, with permission bits `permissions` (the
    // file creation mask applies).
    std::error_code create(const std::string &finalPath, unsigned permissions = 0666);
    FileSink &sink() { return *m_sink; }
    // Sets the permission bits exactly (the file creation mask does not apply).
    std::error_code setPermissions(unsigned permissions);
    // Flushes, syncs, renames over the final path, syncs the folder. After a failure the
    // temporary file is gone and the final path as it was.
    std::error_code commit();
    // Removes the temporary file now.
    void abandon();

private:
    // Calls `use` with fresh temporary names beside the final path until one is not taken
    // (file_exists); that one becomes m_tempPath.
    std::error_code takeFreshName(const std::function<std::error_code(const std::string &)> &use);
    std::string siblingPath(const std::string &name) const;

    std::string m_finalPath;
    platform::Folder m_folder;
    std::string m_tempPath;
    std::unique_ptr<FileSink> m_sink;
    bool m_committed = false;
};

// The file `path` names: links at its end followed, a relative target read from the link's
// folder, up to 40 of them (then too_many_symbolic_link_levels). A path that is no link, or
// names nothing yet, comes back as it is.
std::error_code followLinks(const std::string &path, std::string &out);

// The folder part of `path` ("a/b" -> "a", "b" -> ".", "/b" -> "/").
std::string folderOf(const std::string &path);
// The name part of `path` ("a/b" -> "b").
std::string nameOf(const std::string &path);

} // namespace lzhfs
