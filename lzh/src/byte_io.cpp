// byte_io.cpp - the memory sources and sinks and the range view.
#include "lzh/byte_io.h"

#include <algorithm>
#include <cstring>

namespace lzh {

// Moves bytes between callers and memory, or through a bounded view of another source. A read that
// returns Ok with zero bytes means the end of input, and readFully relies on that: it loops over
// short reads until the buffer is full or the input ends. The memory source and the sink each keep
// one cursor, m_next, never past the end of their bytes; readAt takes its own offset and leaves
// the cursor alone.
Status readFully(ByteSource &in, std::uint8_t *dst, std::size_t capacity, std::size_t &gotSize)
{
    gotSize = 0;
    while (gotSize < capacity) {
        std::size_t got = 0;
        if (Status s = in.read(dst + gotSize, capacity - gotSize, got); s != Status::Ok)
            return s;
        if (got == 0)
            break;
        gotSize += got;
    }
    return Status::Ok;
}

Status MemorySource::read(std::uint8_t *dst, std::size_t capacity, std::size_t &gotSize)
{
    gotSize = std::min(capacity, m_bytes.size() - m_next);
    if (gotSize > 0)
        std::memcpy(dst, m_bytes.data() + m_next, gotSize);
    m_next += gotSize;
    return Status::Ok;
}

Status MemorySource::readAt(std::uint64_t offset, std::uint8_t *dst, std::size_t capacity,
                            std::size_t &gotSize)
{
    gotSize = 0;
    // Tested first because the subtraction below would wrap for an offset past the end.
    if (offset >= m_bytes.size())
        return Status::Ok;
    gotSize = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, m_bytes.size() - offset));
    std::memcpy(dst, m_bytes.data() + offset, gotSize);
    return Status::Ok;
}

Status VectorSink::write(const std::uint8_t *data, std::size_t size)
{
    // With 10 bytes stored and m_next at 8, a write of 5 replaces 2 bytes and appends 3.
    const std::size_t overlap = std::min(size, m_bytes.size() - m_next);
    if (overlap > 0)
        std::memcpy(m_bytes.data() + m_next, data, overlap);
    m_bytes.insert(m_bytes.end(), data + overlap, data + size);
    m_next += size;
    return Status::Ok;
}

Status VectorSink::seek(std::uint64_t offset)
{
    // The end itself is allowed, so writing there appends.
    if (offset > m_bytes.size())
        return Status::IoError;
    m_next = static_cast<std::size_t>(offset);
    return Status::Ok;
}

Status VectorSink::truncate()
{
    m_bytes.resize(m_next);
    return Status::Ok;
}

Status RangeSource::read(std::uint8_t *dst, std::size_t capacity, std::size_t &gotSize)
{
    gotSize = 0;
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(capacity, m_end - m_next));
    if (wanted == 0)
        return Status::Ok;
    if (Status s = m_source.readAt(m_next, dst, wanted, gotSize); s != Status::Ok)
        return s;
    if (gotSize == 0)
        return Status::Truncated; // the range runs past the end of the source
    m_next += gotSize;
    return Status::Ok;
}

} // namespace lzh
