// byte_io.h - the byte streams the engine reads from and writes to. The engine never opens
// files itself: callers supply these (memory versions are here; file versions live with
// the callers that own the file system).
#pragma once

#include "lzh/status.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lzh {

// Input that several threads may read at once, each at offsets of its own (a file read with
// positional reads): the pieces of one long input can then be read in parallel.
class ConcurrentSource {
public:
    virtual ~ConcurrentSource() = default;
    // Reads up to `capacity` bytes at `offset`; gotSize < capacity only at the end. Safe to
    // call on several threads at once.
    [[nodiscard]] virtual Status readConcurrently(std::uint64_t offset, std::uint8_t *dst,
                                                  std::size_t capacity, std::size_t &gotSize) = 0;
};

// Sequential input.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `capacity` bytes into `dst` and sets `gotSize`; gotSize is 0 only at the
    // end of the data.
    [[nodiscard]] virtual Status read(std::uint8_t *dst, std::size_t capacity,
                                      std::size_t &gotSize) = 0;
    // The same data, offset 0 its first byte, for reading on several threads at once instead
    // of in order; null when the source can only be read in order.
    [[nodiscard]] virtual ConcurrentSource *concurrent() { return nullptr; }
};

// Fills `dst` with up to `capacity` bytes of `in`, reading as often as it takes: `gotSize` is
// short of `capacity` only at the end of the data (one read may return less before that).
[[nodiscard]] Status readFully(ByteSource &in, std::uint8_t *dst, std::size_t capacity,
                               std::size_t &gotSize);

// Sequential output.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    [[nodiscard]] virtual Status write(const std::uint8_t *data, std::size_t size) = 0;
};

// Input with random access (an archive file).
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Reads up to `capacity` bytes at `offset`; gotSize < capacity only at the end.
    [[nodiscard]] virtual Status readAt(std::uint64_t offset, std::uint8_t *dst,
                                        std::size_t capacity, std::size_t &gotSize) = 0;
    [[nodiscard]] virtual std::uint64_t size() const = 0;
    // The same data for reading on several threads at once; null when readAt is the only way.
    [[nodiscard]] virtual ConcurrentSource *concurrent() { return nullptr; }
};

// Output that can go back to patch what it wrote (an archive being written).
class RandomSink : public ByteSink {
public:
    [[nodiscard]] virtual std::uint64_t position() const = 0;
    // Moves the write position; later writes overwrite. Seeking back and writing less
    // shortens the output: `truncate` cuts it at the current position.
    [[nodiscard]] virtual Status seek(std::uint64_t offset) = 0;
    [[nodiscard]] virtual Status truncate() = 0;
};

// A source over bytes in memory (not owned).
class MemorySource final : public ByteSource, public RandomSource, public ConcurrentSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    [[nodiscard]] Status read(std::uint8_t *dst, std::size_t capacity,
                              std::size_t &gotSize) override;
    [[nodiscard]] Status readAt(std::uint64_t offset, std::uint8_t *dst, std::size_t capacity,
                                std::size_t &gotSize) override;
    [[nodiscard]] std::uint64_t size() const override { return m_bytes.size(); }
    [[nodiscard]] ConcurrentSource *concurrent() override { return this; }
    [[nodiscard]] Status readConcurrently(std::uint64_t offset, std::uint8_t *dst,
                                          std::size_t capacity, std::size_t &gotSize) override
    {
        return readAt(offset, dst, capacity, gotSize);
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_next = 0; // next byte `read` returns; <= m_bytes.size()
};

// A sink that appends to a vector it owns.
class VectorSink final : public RandomSink {
public:
    [[nodiscard]] Status write(const std::uint8_t *data, std::size_t size) override;
    [[nodiscard]] std::uint64_t position() const override { return m_next; }
    [[nodiscard]] Status seek(std::uint64_t offset) override;
    [[nodiscard]] Status truncate() override;
    std::vector<std::uint8_t> &bytes() { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_next = 0; // write position; <= m_bytes.size()
};

// A sequential source over the range [offset, offset + size) of a RandomSource.
class RangeSource final : public ByteSource {
public:
    RangeSource(RandomSource &source, std::uint64_t offset, std::uint64_t size)
        : m_source(source), m_next(offset), m_end(offset + size)
    {}
    [[nodiscard]] Status read(std::uint8_t *dst, std::size_t capacity,
                              std::size_t &gotSize) override;

private:
    RandomSource &m_source;
    std::uint64_t m_next; // next offset to read; <= m_end
    std::uint64_t m_end;
};

} // namespace lzh
