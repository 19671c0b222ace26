// decode_larc.cpp - the LArc decoders (docs/format.md "9. LArc methods"): -lzs- with bit
// flags and a 2 KiB ring, -lz5- with byte flags and a 4 KiB ring. Both name a match by
// its absolute position in the ring; the ring's write index moves with the output, so
// the position is turned into a distance back from the current byte, and the ring's
// initial contents become the window's prefill, oldest cell first.
#include "bit_reader.h"
#include "decoders.h"
#include "output_window.h"

#include <array>
#include <memory>

namespace lzh::detail {
namespace {

// A ring of `RingSize` cells that starts writing at `StartIndex`.
template <std::size_t RingSize, std::size_t StartIndex>
struct Ring {
    // The window prefill: ring cell (StartIndex + i) mod RingSize at prefill index i, so
    // the cell about to be overwritten is the oldest byte.
    static std::array<std::uint8_t, RingSize>
    prefill(const std::array<std::uint8_t, RingSize> &cells)
    {
        std::array<std::uint8_t, RingSize> history{};
        for (std::size_t i = 0; i < RingSize; ++i)
            history[i] = cells[(StartIndex + i) % RingSize];
        return history;
    }
    // The distance back from output byte `produced` (counted from the first) to ring
    // cell `position`: 1 .. RingSize (the cell being written now is RingSize back).
    static std::size_t distance(std::uint64_t produced, std::size_t position)
    {
        const std::size_t write = static_cast<std::size_t>((StartIndex + produced) % RingSize);
        const std::size_t back = (write - position) % RingSize;
        return back == 0 ? RingSize : back;
    }
};

// -lzs-: ring 2048 filled with spaces, writing from 2031; a 1 flag bit and 8 literal
// bits, or a 0 flag bit, an 11-bit position and a 4-bit length field (length 2..17).
using LzsRing = Ring<2048, 2048 - 17>;

struct LzsDecoder {
    explicit LzsDecoder(const DecodeJob &job)
        : m_in(job.packed, job.packedSize), m_out(job, 2048), m_originalSize(job.originalSize)
    {}

    Status run(DecodeResult &result) { return m_out.conclude(decodeAll(), result); }

    Status decodeAll()
    {
        std::array<std::uint8_t, 2048> cells;
        cells.fill(' ');
        m_out.prefill(LzsRing::prefill(cells));
        if (Status s = m_in.start(); s != Status::Ok)
            return s;
        while (m_out.remaining() > 0) {
            if (Status s = m_in.refill(); s != Status::Ok)
                return s;
            if (m_in.bits.take(1) == 1) {
                *m_out.next++ = static_cast<std::uint8_t>(m_in.bits.take(8));
            } else {
                const std::size_t position = m_in.bits.take(11);
                const std::size_t length = m_in.bits.take(4) + 2;
                const std::uint64_t produced = m_originalSize - m_out.remaining();
                m_out.copyMatch(LzsRing::distance(produced, position), length);
            }
            if (m_in.overran())
                return Status::Truncated;
            if (Status s = m_out.flushIfFull(); s != Status::Ok)
                return s;
        }
        return Status::Ok;
    }

    BitReader m_in;
    OutputWindow m_out;
    std::uint64_t m_originalSize;
};

// -lz5-: ring 4096, writing from 4078, with the initial contents LArc sets up; a flag
// byte for the next 8 items, LSB first: 1 a literal byte, 0 two bytes b0 b1 with the
// position b0 | (b1 & 0xF0) << 4 and the length (b1 & 0x0F) + 3 (3..18).
using Lz5Ring = Ring<4096, 4096 - 18>;

std::array<std::uint8_t, 4096> lz5InitialRing()
{
    std::array<std::uint8_t, 4096> cells{};
    std::size_t i = 0;
    for (unsigned v = 0; v < 256; ++v)
        for (int k = 0; k < 13; ++k)
            cells[i++] = static_cast<std::uint8_t>(v); // 0 .. 3327
    for (unsigned v = 0; v < 256; ++v)
        cells[i++] = static_cast<std::uint8_t>(v); // 3328 .. 3583
    for (unsigned v = 0; v < 256; ++v)
        cells[i++] = static_cast<std::uint8_t>(255 - v); // 3584 .. 3839
    i += 128;                                            // 3840 .. 3967: zeros
    for (int k = 0; k < 110; ++k)
        cells[i++] = ' '; // 3968 .. 4077
    return cells;         // 4078 .. 4095: zeros
}

struct Lz5Decoder {
    explicit Lz5Decoder(const DecodeJob &job)
        : m_in(job.packed, job.packedSize), m_out(job, 4096), m_originalSize(job.originalSize)
    {}

    Status run(DecodeResult &result) { return m_out.conclude(decodeAll(), result); }

    Status decodeAll()
    {
        m_out.prefill(Lz5Ring::prefill(lz5InitialRing()));
        if (Status s = m_in.fill(); s != Status::Ok)
            return s;
        unsigned flags = 0; // the flag byte shifted, with a marker bit above the unused flags
        while (m_out.remaining() > 0) {
            if (flags <= 1) {
                std::uint8_t b = 0;
                if (Status s = nextByte(b); s != Status::Ok)
                    return s;
                flags = 0x100u | b;
            }
            const bool literal = flags & 1;
            flags >>= 1;
            std::uint8_t b0 = 0;
            if (Status s = nextByte(b0); s != Status::Ok)
                return s;
            if (literal) {
                *m_out.next++ = b0;
            } else {
                std::uint8_t b1 = 0;
                if (Status s = nextByte(b1); s != Status::Ok)
                    return s;
                const std::size_t position = b0 | (b1 & 0xF0u) << 4;
                const std::size_t length = (b1 & 0x0Fu) + 3;
                const std::uint64_t produced = m_originalSize - m_out.remaining();
                m_out.copyMatch(Lz5Ring::distance(produced, position), length);
            }
            if (Status s = m_out.flushIfFull(); s != Status::Ok)
                return s;
        }
        return Status::Ok;
    }

    Status nextByte(std::uint8_t &b)
    {
        bool got = false;
        if (Status s = m_in.nextByte(b, got); s != Status::Ok)
            return s;
        return got ? Status::Ok : Status::Truncated;
    }

    InputBuffer m_in;
    OutputWindow m_out;
    std::uint64_t m_originalSize;
};

} // namespace

Status decodeLzs(const DecodeJob &job, DecodeResult &result)
{
    auto decoder = std::make_unique<LzsDecoder>(job);
    return decoder->run(result);
}

Status decodeLz5(const DecodeJob &job, DecodeResult &result)
{
    auto decoder = std::make_unique<Lz5Decoder>(job);
    return decoder->run(result);
}

} // namespace lzh::detail
