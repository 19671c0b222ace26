// bit_writer.h - the MSB-first output bit stream of the static-Huffman methods
// (docs/format.md "7.1 Bit order and constants"): bit 7 of the first byte is the first bit.
// The writer appends to a byte buffer it does not own; the caller reserves room for the worst
// case of what it is about to write (reserve), so put() itself never checks bounds. The room
// reserved is not cleared (most of a worst case is never written): every byte below the end is
// stored whole, never combined with what the buffer held.
#pragma once

#include "lzh/byte_buffer.h"
#include "portable.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lzh::detail {

// Output bitstream.
//   m_out      the bytes written so far; [0, m_next) hold whole bytes of output
//   m_next     index of the next whole byte to store; m_next + 8 <= m_out.size() whenever
//              put() may be called (reserve keeps that slack)
//   m_bits     pending bits, right-aligned: the low m_count bits come next, oldest first
//   m_count    number of pending bits, < 32 between calls (< 8 after flushBytes/endRun)
class BitWriter {
public:
    explicit BitWriter(ByteBuffer &out) : m_out(out), m_next(out.size()) {}

    // Makes room for `bitCount` more bits (plus the word-sized slack put() stores through).
    void reserve(std::size_t bitCount)
    {
        const std::size_t need = m_next + (m_count + bitCount) / 8 + 16;
        if (need > m_out.size())
            m_out.resize(need + need / 2);
    }

    // Appends the low `count` bits of `value`, most significant first. count <= 32 and value
    // has no bits above count (precondition: enough room was reserved).
    void put(std::uint32_t value, unsigned count)
    {
        m_bits = (m_bits << count) | value;
        m_count += count;
        if (m_count >= 32) {
            m_count -= 32;
            storeBigEndian32(static_cast<std::uint32_t>(m_bits >> m_count));
        }
    }

    // Stores the whole bytes of the pending bits, leaving fewer than 8: a Run needs that.
    void flushBytes()
    {
        while (m_count >= 8) {
            m_count -= 8;
            m_out[m_next++] = static_cast<std::uint8_t>(m_bits >> m_count);
        }
    }

    // A run of appends of up to 48 bits each, for the token loop where a token is one call:
    // the state lives in the run (locals of the loop), because stores through the output
    // bytes may alias the writer's members and would make the compiler reload them every
    // call. Each put stores every whole byte at once, one unaligned 8-byte store and no
    // branch. Use: flushBytes, beginRun, puts, endRun; no other call on the writer between.
    //   next    where the next whole byte goes
    //   bits    pending bits, right-aligned; count of them < 8 between puts
    struct Run {
        std::uint8_t *next;
        std::uint64_t bits;
        unsigned count;

        void put(std::uint64_t value, unsigned n)
        {
            bits = (bits << n) | value;
            count += n;
            // The pending bits at the top (two shifts: count may be 0).
            const std::uint64_t aligned = (bits << 1) << (63 - count);
            storeBigEndian64(next, aligned);
            next += count / 8;
            count %= 8;
        }
    };

    // Precondition: fewer than 8 bits pending (after flushBytes), room reserved as for put.
    Run beginRun() { return Run{m_out.data() + m_next, m_bits, m_count}; }
    void endRun(const Run &run)
    {
        m_next = static_cast<std::size_t>(run.next - m_out.data());
        m_bits = run.bits;
        m_count = run.count;
    }

    // Total number of bits written (whole bytes and pending bits).
    std::uint64_t bitCount() const { return std::uint64_t{m_next} * 8 + m_count; }

    // Writes the pending bits padded with zeros to a whole byte and trims the buffer to the
    // bytes written. Returns the number of valid bits in the last byte (1..8; 8 when the
    // stream already ended on a byte boundary or is empty).
    unsigned finish()
    {
        unsigned tail = 8;
        while (m_count >= 8) {
            m_count -= 8;
            m_out[m_next++] = static_cast<std::uint8_t>(m_bits >> m_count);
        }
        if (m_count > 0) {
            tail = m_count;
            m_out[m_next++] = static_cast<std::uint8_t>(m_bits << (8 - m_count));
            m_count = 0;
        }
        m_out.resize(m_next);
        return tail;
    }

private:
    void storeBigEndian32(std::uint32_t v)
    {
        std::uint8_t *p = m_out.data() + m_next;
        p[0] = static_cast<std::uint8_t>(v >> 24);
        p[1] = static_cast<std::uint8_t>(v >> 16);
        p[2] = static_cast<std::uint8_t>(v >> 8);
        p[3] = static_cast<std::uint8_t>(v);
        m_next += 4;
    }

    ByteBuffer &m_out;
    std::size_t m_next;
    std::uint64_t m_bits = 0;
    unsigned m_count = 0;
};

} // namespace lzh::detail
