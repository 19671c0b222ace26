// file_io.cpp - buffered sources and sinks over platform files, folder creation,
// replace-by-rename.
#include "lzhfs/file_io.h"

#include "background_writer.h"
#include "lzhfs/temporaries.h"

#include "platform/folder.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <system_error>

namespace lzhfs {

namespace {

// Read-ahead for small reads (headers, and the engine's own refills); larger reads bypass it.
constexpr std::size_t kReadAheadCapacity = 64 * 1024;
// Writes are gathered up to this size before they reach the file.
constexpr std::size_t kWriteBufferCapacity = 256 * 1024;
// A write from this size on, with nothing gathered, goes to the file as it is when written
// on the calling thread: copying it into the buffer would cost about what a call of its
// own does.
constexpr std::size_t kDirectWriteMinimum = 16 * 1024;

} // namespace

// --- FileSource ---

FileSource::FileSource(platform::File file, std::uint64_t size)
    : m_file(std::move(file)), m_size(size)
{}

std::uint64_t FileSource::sizeNow() const
{
    platform::FileInfo info;
    return m_file.info(info) ? m_size : info.size;
}

lzh::Status FileSource::readAt(std::uint64_t offset, std::uint8_t *dst, std::size_t capacity,
                               std::size_t &gotSize)
{
    gotSize = 0;
    while (gotSize < capacity) {
        const std::uint64_t at = offset + gotSize;
        if (at >= m_knownEnd) {
            break; // a read there came back short already: the end of the file
        }
        if (at >= m_bufferOffset && at < m_bufferOffset + m_buffer.size()) {
            const std::size_t from = static_cast<std::size_t>(at - m_bufferOffset);
            const std::size_t size = std::min(capacity - gotSize, m_buffer.size() - from);
            std::memcpy(dst + gotSize, m_buffer.data() + from, size);
            gotSize += size;
            continue;
        }
        const std::size_t wanted = capacity - gotSize;
        // A read of all that is left of the file (a small file read whole) has nothing to
        // read ahead for: the buffer would cost a fill and a copy of every byte.
        const bool direct = wanted >= kReadAheadCapacity || wanted > m_size - std::min(at, m_size);
        std::uint8_t *target = dst + gotSize;
        std::size_t targetCapacity = wanted;
        if (!direct) {
            m_buffer.resize(kReadAheadCapacity);
            target = m_buffer.data();
            targetCapacity = kReadAheadCapacity;
        }
        std::size_t got = 0;
        if (const std::error_code error = m_file.readAt(at, target, targetCapacity, got)) {
            m_buffer.clear();
            return fail(error);
        }
        if (direct) {
            gotSize += got;
        } else {
            m_buffer.resize(got);
            m_bufferOffset = at;
        }
        if (got < targetCapacity) {
            // A regular file reads short only at its end; remembering it saves the call
            // that would come back empty.
            m_knownEnd = at + got;
        }
        if (got == 0) {
            break;
        }
    }
    return lzh::Status::Ok;
}

lzh::ConcurrentSource *FileSource::concurrent()
{
    if (!m_concurrentFile.isOpen() && m_file.reopenForConcurrentReads(m_concurrentFile)) {
        return nullptr;
    }
    return this;
}

lzh::Status FileSource::readConcurrently(std::uint64_t offset, std::uint8_t *dst,
                                         std::size_t capacity, std::size_t &gotSize)
{
    gotSize = 0;
    while (gotSize < capacity) {
        std::size_t got = 0;
        if (const std::error_code error = m_concurrentFile.readConcurrently(
                offset + gotSize, dst + gotSize, capacity - gotSize, got)) {
            return fail(error);
        }
        if (got == 0) {
            break;
        }
        gotSize += got;
    }
    return lzh::Status::Ok;
}

std::error_code FileSource::lastError() const
{
    const std::lock_guard lock(m_errorMutex);
    return m_lastError;
}

lzh::Status FileSource::fail(std::error_code error)
{
    const std::lock_guard lock(m_errorMutex);
    m_lastError = error;
    return lzh::Status::IoError;
}

lzh::Status FileSource::read(std::uint8_t *dst, std::size_t capacity, std::size_t &gotSize)
{
    const lzh::Status status = readAt(m_next, dst, capacity, gotSize);
    m_next += gotSize;
    return status;
}

std::error_code openFileSource(const std::string &path, bool noFollow,
                               std::unique_ptr<FileSource> &out)
{
    platform::File file;
    if (const std::error_code error = platform::openForReading(path, !noFollow, file)) {
        return error;
    }
    platform::FileInfo info;
    if (const std::error_code error = file.info(info)) {
        return error;
    }
    if (info.type != platform::FileType::Regular) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    out = std::make_unique<FileSource>(std::move(file), info.size);
    return {};
}

// --- FileSink ---

// The sink's writer over its platform file: a class of its own, so that file_io.h names it
// without the template.
class FileSink::Writer : public BackgroundWriter<platform::File> {
public:
    using BackgroundWriter::BackgroundWriter;
};

// The buffer grows with what is written, so a small file never costs a large allocation.
FileSink::FileSink(platform::File file, Mode mode)
    : m_file(std::move(file)), m_background(mode == Mode::Background)
{}

void FileSink::startWriter()
{
    try {
        m_writer = std::make_unique<Writer>(m_file);
    } catch (const std::system_error &) {
        // Without the thread the buffers are written here, and sync() writes them out.
        m_background = false;
    }
}

FileSink::~FileSink() = default;

lzh::Status FileSink::fail(std::error_code error)
{
    if (!m_lastError) {
        m_lastError = error;
    }
    return lzh::Status::IoError;
}

lzh::Status FileSink::flush()
{
    if (m_lastError) {
        return lzh::Status::IoError;
    }
    if (m_buffer.empty()) {
        return lzh::Status::Ok;
    }
    const std::size_t size = m_buffer.size();
    const std::error_code error = m_writer ? m_writer->hand(m_bufferOffset, m_buffer)
                                           : m_file.writeAt(m_bufferOffset, m_buffer.data(), size);
    if (error) {
        return fail(error);
    }
    m_bufferOffset += size;
    m_buffer.clear();
    return lzh::Status::Ok;
}

lzh::Status FileSink::settle()
{
    if (const lzh::Status s = flush(); s != lzh::Status::Ok) {
        return s;
    }
    if (m_writer) {
        if (const std::error_code error = m_writer->settle()) {
            return fail(error);
        }
    }
    return lzh::Status::Ok;
}

lzh::Status FileSink::write(const std::uint8_t *data, std::size_t size)
{
    if (m_lastError) {
        return lzh::Status::IoError;
    }
    if (!m_background && m_buffer.empty() && size >= kDirectWriteMinimum) {
        if (const std::error_code error = m_file.writeAt(m_bufferOffset, data, size)) {
            return fail(error);
        }
        m_bufferOffset += size;
        m_size = std::max(m_size, m_bufferOffset);
        return lzh::Status::Ok;
    }
    while (size > 0) {
        const std::size_t room = kWriteBufferCapacity - m_buffer.size();
        const std::size_t take = std::min(room, size);
        m_buffer.insert(m_buffer.end(), data, data + take);
        data += take;
        size -= take;
        m_size = std::max(m_size, position());
        if (m_buffer.size() == kWriteBufferCapacity) {
            if (m_background && !m_writer) {
                startWriter();
            }
            if (const lzh::Status s = flush(); s != lzh::Status::Ok) {
                return s;
            }
        }
    }
    return lzh::Status::Ok;
}

lzh::Status FileSink::seek(std::uint64_t offset)
{
    if (const lzh::Status s = flush(); s != lzh::Status::Ok) {
        return s;
    }
    if (offset > m_size) {
        return fail(std::make_error_code(std::errc::invalid_argument));
    }
    m_bufferOffset = offset;
    return lzh::Status::Ok;
}

lzh::Status FileSink::truncate()
{
    if (const lzh::Status s = settle(); s != lzh::Status::Ok) {
        return s;
    }
    if (const std::error_code error = m_file.resize(m_bufferOffset)) {
        return fail(error);
    }
    m_size = m_bufferOffset;
    return lzh::Status::Ok;
}

lzh::Status FileSink::sync()
{
    if (const lzh::Status s = settle(); s != lzh::Status::Ok) {
        return s;
    }
    if (const std::error_code error = m_file.sync()) {
        return fail(error);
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

std::error_code createFolders(const std::string &path)
{
    if (path.empty()) {
        return {};
    }
    platform::FileInfo info;
    if (const std::error_code error = platform::fileInfo(path, true, info); !error) {
        return info.type == platform::FileType::Folder
                   ? std::error_code()
                   : std::make_error_code(std::errc::not_a_directory);
    } else if (error != std::errc::no_such_file_or_directory) {
        return error;
    }
    const std::string parent = folderOf(path);
    if (parent != path && parent != "." && parent != "/") {
        if (const std::error_code error = createFolders(parent)) {
            return error;
        }
    }
    if (const std::error_code error = platform::createFolder(path);
        error && error != std::errc::file_exists) {
        return error;
    }
    return {};
}

std::error_code followLinks(const std::string &path, std::string &out)
{
    // As many links as the system itself follows before it gives up.
    constexpr int kMostLinks = 40;
    out = path;
    for (int hop = 0; hop < kMostLinks; ++hop) {
        platform::FileInfo info;
        if (platform::fileInfo(out, false, info) || info.type != platform::FileType::Link) {
            return {}; // the end of the chain: a file, something else, or nothing yet
        }
        std::string target;
        if (const std::error_code error = platform::readLink(out, target)) {
            return error;
        }
        const bool relative = !target.starts_with('/') && out.find('/') != std::string::npos;
        out = relative ? folderOf(out) + "/" + target : target;
    }
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
}

// --- ReplacingFile ---

ReplacingFile::~ReplacingFile()
{
    abandon();
}

std::error_code ReplacingFile::create(const std::string &finalPath, unsigned permissions)
{
    abandon();
    m_finalPath = finalPath;
    m_committed = false;
    const std::string folderPath = folderOf(finalPath);
    if (!platform::openFolder(folderPath, m_folder)) {
        removeStaleTemporaries(m_folder, nameOf(finalPath));
    }
    platform::File file;
    std::error_code error = platform::createUnnamed(folderPath, permissions, file);
    if (error == std::errc::operation_not_supported) {
        error = takeFreshName([&](const std::string &path) {
            return platform::createExclusive(path, permissions, file);
        });
    }
    if (!error) {
        m_sink = std::make_unique<FileSink>(std::move(file), FileSink::Mode::Background);
    }
    return error;
}

std::error_code
ReplacingFile::takeFreshName(const std::function<std::error_code(const std::string &)> &use)
{
    // `use` fails with file_exists only when the name is taken; a fresh random one then
    // almost surely succeeds, so a few tries are plenty.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string candidate = siblingPath(temporaryName(nameOf(m_finalPath)));
        const std::error_code error = use(candidate);
        if (!error) {
            m_tempPath = std::move(candidate);
            return {};
        }
        if (error != std::errc::file_exists) {
            return error;
        }
    }
    return std::make_error_code(std::errc::file_exists);
}

std::string ReplacingFile::siblingPath(const std::string &name) const
{
    return m_finalPath.find('/') == std::string::npos ? name : folderOf(m_finalPath) + "/" + name;
}

std::error_code ReplacingFile::setPermissions(unsigned permissions)
{
    return m_sink->file().setPermissions(permissions);
}

std::error_code ReplacingFile::commit()
{
    if (m_sink->sync() != lzh::Status::Ok) {
        const std::error_code error = m_sink->lastError();
        abandon();
        return error;
    }
    // An unnamed file is named beside the archive only now, and renamed over it at once:
    // rename is the one step that replaces a file without a moment of neither.
    if (m_tempPath.empty()) {
        const std::error_code error = takeFreshName(
            [&](const std::string &path) { return platform::linkUnnamed(m_sink->file(), path); });
        if (error) {
            abandon();
            return error;
        }
    }
    if (const std::error_code error = platform::replaceFile(m_tempPath, m_finalPath)) {
        abandon();
        return error;
    }
    m_committed = true;
    m_sink.reset();
    // The rename itself reaches the disk with the folder's own sync.
    if (m_folder.isOpen()) {
        m_folder.sync();
    }
    return {};
}

void ReplacingFile::abandon()
{
    m_sink.reset();
    if (!m_committed && !m_tempPath.empty()) {
        platform::removeFile(m_tempPath);
    }
    m_tempPath.clear();
}

} // namespace lzhfs
