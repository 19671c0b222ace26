// static_stream_builder.h - writing -lh4- .. -lh7- streams by hand for decoder tests: raw
// MSB-first fields (for malformed input, one call per field), and on top of them whole
// block headers and tokens from code-length lists. Independent of the engine's encoder:
// it derives canonical codes itself, the simple way. Header-only test support.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace lzhtest {

// MSB-first bits into bytes; the last byte is padded with zero bits.
class TestBits {
public:
    void put(std::uint32_t value, unsigned count)
    {
        for (unsigned i = count; i-- > 0;) {
            if (m_used % 8 == 0)
                m_bytes.push_back(0);
            if ((value >> i) & 1)
                m_bytes.back() |= static_cast<std::uint8_t>(0x80 >> (m_used % 8));
            ++m_used;
        }
    }
    const std::vector<std::uint8_t> &bytes() const { return m_bytes; }
    std::size_t bitCount() const { return m_used; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_used = 0;
};

// Canonical codes of a length list (0 = unused): shorter first, then by symbol.
struct Code {
    std::uint32_t bits = 0;
    unsigned length = 0;
};

inline std::vector<Code> canonicalCodes(const std::vector<std::uint8_t> &lengths)
{
    std::vector<Code> codes(lengths.size());
    std::uint32_t next = 0;
    for (unsigned len = 1; len <= 16; ++len) {
        for (std::size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s] == len)
                codes[s] = {next++, len};
        next <<= 1;
    }
    return codes;
}

// The tables of one block: length lists, or a single symbol (the n == 0 form).
struct BlockTables {
    std::vector<std::uint8_t> lengthCode; // T, up to 19 entries
    std::vector<std::uint8_t> literal;    // C, up to 510 entries
    std::vector<std::uint8_t> position;   // P, up to NP entries
    int singleLengthCode = -1;
    int singleLiteral = -1;
    int singlePosition = -1;
};

class StaticStreamBuilder {
public:
    explicit StaticStreamBuilder(unsigned positionCountBits)
        : m_positionCountBits(positionCountBits)
    {}

    TestBits &raw() { return m_bits; }

    // A block header: token count, then the three tables as the format stores them.
    void block(std::uint16_t tokens, const BlockTables &t)
    {
        m_bits.put(tokens, 16);
        writeSmallTable(t.lengthCode, t.singleLengthCode, 5, true);
        writeLiteralTable(t);
        writeSmallTable(t.position, t.singlePosition, m_positionCountBits, false);
        m_literalCodes = t.singleLiteral >= 0 ? std::vector<Code>(510) : canonicalCodes(t.literal);
        m_positionCodes =
            t.singlePosition >= 0 ? std::vector<Code>(32) : canonicalCodes(t.position);
    }

    void literal(std::uint8_t byte) { putCode(m_literalCodes, byte); }

    // A match: length 3..256, distance 1..window.
    void match(unsigned length, unsigned distance)
    {
        putCode(m_literalCodes, 256 + length - 3);
        const unsigned offset = distance - 1;
        unsigned p = 0;
        while ((offset >> p) != 0)
            ++p;
        putCode(m_positionCodes, p);
        if (p > 1)
            m_bits.put(offset & ((1u << (p - 1)) - 1), p - 1);
    }

    const std::vector<std::uint8_t> &bytes() const { return m_bits.bytes(); }

private:
    void putCode(const std::vector<Code> &codes, unsigned symbol)
    {
        if (symbol >= codes.size())
            throw std::logic_error("symbol outside the table");
        m_bits.put(codes[symbol].bits, codes[symbol].length);
    }

    // 3-bit lengths, 7 and up as 1s ended by a 0; the T table's 2-bit zero run after
    // entry 2 (always written as 0 here: the zeros are spelled out).
    void writeSmallTable(const std::vector<std::uint8_t> &lengths, int single, unsigned countBits,
                         bool zeroRunAfterThird)
    {
        if (single >= 0) {
            m_bits.put(0, countBits);
            m_bits.put(static_cast<std::uint32_t>(single), countBits);
            return;
        }
        m_bits.put(static_cast<std::uint32_t>(lengths.size()), countBits);
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            putLength(lengths[i]);
            if (zeroRunAfterThird && i == 2)
                m_bits.put(0, 2);
        }
    }

    void putLength(unsigned len)
    {
        if (len < 7) {
            m_bits.put(len, 3);
            return;
        }
        m_bits.put(7, 3);
        for (unsigned i = 7; i < len; ++i)
            m_bits.put(1, 1);
        m_bits.put(0, 1);
    }

    // C lengths coded with the T code: each length L as T symbol L + 2, each zero as 0.
    void writeLiteralTable(const BlockTables &t)
    {
        if (t.singleLiteral >= 0) {
            m_bits.put(0, 9);
            m_bits.put(static_cast<std::uint32_t>(t.singleLiteral), 9);
            return;
        }
        const std::vector<Code> tCodes =
            t.singleLengthCode >= 0 ? std::vector<Code>(19) : canonicalCodes(t.lengthCode);
        m_bits.put(static_cast<std::uint32_t>(t.literal.size()), 9);
        for (std::uint8_t len : t.literal) {
            const unsigned symbol = len == 0 ? 0 : len + 2u;
            m_bits.put(tCodes[symbol].bits, tCodes[symbol].length);
        }
    }

    TestBits m_bits;
    unsigned m_positionCountBits;
    std::vector<Code> m_literalCodes;
    std::vector<Code> m_positionCodes;
};

// T lengths under which every C length 1..16 (T symbols 3..18) and a single zero (T
// symbol 0) have a code: 0 at 1 bit, the 16 length symbols at 5 bits (1/2 + 16/32 = 1).
inline std::vector<std::uint8_t> lengthCodeForAll()
{
    std::vector<std::uint8_t> t(19, 5);
    t[0] = 1;
    t[1] = 0;
    t[2] = 0;
    return t;
}

} // namespace lzhtest
