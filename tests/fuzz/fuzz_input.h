// fuzz_input.h - what the fuzz targets share: the layout of a decoder input (a 3-byte
// original size, then the packed stream) and sinks that bound the work one input can
// cause. Header-only; used by the targets, the replay driver and the seed exporter.
#pragma once

#include "lzh/byte_io.h"
#include "lzh/member.h"

#include <cstddef>
#include <cstdint>

namespace lzhfuzz {

// Decoder inputs: original size (24 bits, little-endian, cut to kMaxOriginalSize), then
// the stream. 256 KiB of output crosses the output window's flush point (every 128 KiB)
// and keeps a run of garbage cheap: what an input costs grows with the output it claims.
inline constexpr std::size_t kSizePrefix = 3;
inline constexpr std::uint64_t kMaxOriginalSize = 1 << 18;

// Seeds larger than this are left out of the seed folders: the fuzzer mutates small inputs
// many times faster, and the whole corpus is replayed as it is anyway.
inline constexpr std::size_t kMaxSeedSize = 16 << 10;

inline std::uint64_t originalSizeOf(const std::uint8_t *data)
{
    return (data[0] | data[1] << 8 | std::uint64_t{data[2]} << 16) % (kMaxOriginalSize + 1);
}

// The method a static-Huffman input's first byte selects.
inline lzh::Method staticHuffmanMethod(std::uint8_t selector)
{
    static constexpr lzh::Method kMethods[] = {lzh::Method::Lh4, lzh::Method::Lh5, lzh::Method::Lh6,
                                               lzh::Method::Lh7};
    return kMethods[selector & 3];
}

// Counts what it is given and refuses more than `capacity` bytes in all.
class BoundedSink final : public lzh::ByteSink {
public:
    explicit BoundedSink(std::uint64_t capacity) : m_capacity(capacity) {}
    lzh::Status write(const std::uint8_t *, std::size_t size) override
    {
        if (size > m_capacity - m_written)
            return lzh::Status::IoError;
        m_written += size;
        return lzh::Status::Ok;
    }
    std::uint64_t written() const { return m_written; }

private:
    std::uint64_t m_capacity;
    std::uint64_t m_written = 0;
};

// Stops the run loudly: a broken invariant is a finding, like a crash.
[[noreturn]] inline void invariantBroken()
{
    __builtin_trap();
}

} // namespace lzhfuzz
