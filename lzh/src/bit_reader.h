// bit_reader.h - the compressed input of one member: a buffer filled from the ByteSource
// (never more than the member's packed size), and over it the MSB-first bit stream of
// the Huffman methods (docs/format.md "7.1 Bit order and constants"). Past the last packed
// byte the stream reads as zero bits, and the reader counts them: a decoder that used any
// was reading a truncated stream. Nothing here allocates.
#pragma once

#include "lzh/byte_io.h"
#include "lzh/status.h"
#include "portable.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace lzh::detail {

// Input buffer.
//   m_buffer      bytes from the source; [next, end) not consumed yet. The 8 bytes after
//                 `end` are zero, so a word load that starts before `end` stays in bounds.
//   next, end     the unconsumed bytes (public: decode loops advance `next` themselves)
//   m_packedLeft  packed bytes the source has not handed over yet
//   m_sourceEnded the source had no more data (it may end before the packed size does)
class InputBuffer {
public:
    static constexpr std::size_t kCapacity = 32 * 1024;

    InputBuffer(ByteSource &source, std::uint64_t packedSize)
        : m_source(source), m_packedLeft(packedSize)
    {}

    // Moves the unconsumed bytes to the front and reads as many more as fit.
    [[nodiscard]] Status fill()
    {
        const std::size_t kept = static_cast<std::size_t>(end - next);
        std::memmove(m_buffer.data(), next, kept);
        std::size_t filled = kept;
        while (!exhausted() && filled < kCapacity) {
            const std::size_t wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(kCapacity - filled, m_packedLeft));
            std::size_t got = 0;
            const Status s = m_source.read(m_buffer.data() + filled, wanted, got);
            // A source that ends early (a cut archive) is the end of the data: what was
            // read still decodes, and the decoder reports the truncation where it runs out.
            if (s == Status::Truncated || (s == Status::Ok && got == 0))
                m_sourceEnded = true;
            else if (s != Status::Ok)
                return s;
            filled += got;
            m_packedLeft -= got;
        }
        std::memset(m_buffer.data() + filled, 0, kSlack);
        next = m_buffer.data();
        end = next + filled;
        return Status::Ok;
    }

    // True when every byte the member will ever have is in the buffer.
    bool exhausted() const { return m_packedLeft == 0 || m_sourceEnded; }

    // The next byte into `out` (filling first if needed); gotByte is false at the true end.
    [[nodiscard]] Status nextByte(std::uint8_t &out, bool &gotByte)
    {
        gotByte = false;
        if (next == end && !exhausted())
            if (Status s = fill(); s != Status::Ok)
                return s;
        if (next == end)
            return Status::Ok;
        out = *next++;
        gotByte = true;
        return Status::Ok;
    }

private:
    static constexpr std::size_t kSlack = 8;
    // Not cleared: fill() writes every byte that is read, the slack after them too. Clearing
    // 32 KiB for every member took longer than decoding a small one.
    std::array<std::uint8_t, kCapacity + kSlack> m_buffer;

public:
    const std::uint8_t *next = m_buffer.data();
    const std::uint8_t *end = m_buffer.data();

private:
    ByteSource &m_source;
    std::uint64_t m_packedLeft;
    bool m_sourceEnded = false;
};

// Input bitstream, MSB first, in a 64-bit word.
//   buffer  the next bits of the stream from bit 63 down; the top `count` are counted,
//           and the bits below them are either zero or the true stream bits that follow
//           (a word refill ORs whole input bytes in again, and both agree)
//   count   bits counted in `buffer`, 0..63
//   next    the input byte after the last one counted into `buffer`
// A plain struct so a decode loop can keep it in registers (copy in, copy back).
struct BitState {
    std::uint64_t buffer = 0;
    unsigned count = 0;
    const std::uint8_t *next = nullptr;

    // Tops `count` up to 56..63 with one unaligned 8-byte load. Precondition: 8 readable
    // stream bytes at `next`.
    void refillFast()
    {
        buffer |= loadBigEndian64(next) >> count;
        next += (63 - count) >> 3;
        count |= 56;
    }
    // The next n bits, 1 <= n <= 32, not consumed.
    std::uint32_t peek(unsigned n) const { return static_cast<std::uint32_t>(buffer >> (64 - n)); }
    // Consumes n <= count bits.
    void skip(unsigned n)
    {
        buffer <<= n;
        count -= n;
    }
    // Reads 0 <= n <= min(count, 32) bits.
    std::uint32_t take(unsigned n)
    {
        if (n == 0)
            return 0;
        const std::uint32_t v = peek(n);
        skip(n);
        return v;
    }
};

// The bit stream over an InputBuffer, with the careful refill for the ends of the input.
//   bits        the bit state; bits.next runs ahead of input.next, which is only brought
//               up to date when the buffer is refilled
//   m_input     where the bytes come from
//   m_zeroBytes zero bytes fed in after the last packed byte
class BitReader {
public:
    BitReader(ByteSource &source, std::uint64_t packedSize) : m_input(source, packedSize) {}

    [[nodiscard]] Status start()
    {
        const Status s = m_input.fill();
        bits.next = m_input.next;
        return s;
    }

    // At least 56 counted bits afterwards: a word load while 8 bytes remain, else one byte
    // at a time, then zero bits once the input is over.
    [[nodiscard]] Status refill()
    {
        if (bits.count >= 56)
            return Status::Ok;
        if (Status s = topUp(); s != Status::Ok)
            return s;
        if (m_input.end - bits.next >= 8) {
            bits.refillFast();
            return Status::Ok;
        }
        while (bits.count < 56) {
            std::uint64_t byte = 0;
            if (bits.next < m_input.end)
                byte = *bits.next++;
            else
                ++m_zeroBytes;
            bits.buffer |= byte << (56 - bits.count);
            bits.count += 8;
        }
        return Status::Ok;
    }

    // Reads n <= 16 bits (refilling first when fewer are counted).
    [[nodiscard]] Status read(unsigned n, std::uint32_t &value)
    {
        if (bits.count < n)
            if (Status s = refill(); s != Status::Ok)
                return s;
        value = bits.take(n);
        return Status::Ok;
    }

    // Refills the input buffer once fewer than 8 bytes are left and more input exists.
    [[nodiscard]] Status topUp()
    {
        if (m_input.end - bits.next >= 8 || m_input.exhausted())
            return Status::Ok;
        m_input.next = bits.next;
        if (Status s = m_input.fill(); s != Status::Ok)
            return s;
        bits.next = m_input.next;
        return Status::Ok;
    }

    // While bits.next < wordLoadEnd(), refillFast() is safe.
    const std::uint8_t *wordLoadEnd() const
    {
        return m_input.end - bits.next >= 8 ? m_input.end - 7 : bits.next;
    }

    // True once the decoder has consumed a bit past the end of the packed data.
    bool overran() const { return m_zeroBytes * 8 > bits.count; }
    // True after so many zero bytes that no valid stream could still be running: a
    // decoder checks this where a stream of zero bits could otherwise keep it busy.
    bool farPastEnd() const { return m_zeroBytes > 16; }

    BitState bits;

private:
    InputBuffer m_input;
    std::uint64_t m_zeroBytes = 0;
};

} // namespace lzh::detail
