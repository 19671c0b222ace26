// crc16.cpp - CRC-16/ARC by slicing-by-8: eight 256-entry tables, built once at compile
// time, consume eight bytes per step; the tail goes byte by byte. Long runs take the
// carry-less-multiplication path of crc16_clmul.cpp first where the CPU has one.
#include "lzh/crc16.h"

#include "crc16_clmul.h"

#include <array>
#include <cstring>

namespace lzh {
namespace {

constexpr std::uint16_t kReflectedPolynomial = 0xA001; // 0x8005 bit-reversed

using Table = std::array<std::array<std::uint16_t, 256>, 8>;

constexpr Table makeTables()
{
    Table t{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t crc = static_cast<std::uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 1) ? (crc >> 1) ^ kReflectedPolynomial
                                                       : crc >> 1);
        t[0][i] = crc;
    }
    // t[k][i]: the CRC of byte i followed by k zero bytes.
    for (unsigned i = 0; i < 256; ++i)
        for (int k = 1; k < 8; ++k)
            t[k][i] = static_cast<std::uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    return t;
}

constexpr Table kTables = makeTables();

// The CRC is linear without an initial value or final xor: crc(A || B) is crc(B) xor the
// register crc(A) carried through |B| zero bytes, that is crc(A) * x^(8|B|) mod P. The
// reflected order holds the coefficient of x^0 in bit 15.
constexpr std::uint16_t kXToThe0 = 0x8000;

// a * b mod P, both reflected.
constexpr std::uint16_t multiplyModP(std::uint16_t a, std::uint16_t b)
{
    std::uint16_t product = 0;
    for (std::uint16_t bit = kXToThe0; bit != 0; bit >>= 1) {
        if (a & bit)
            product ^= b;
        b = static_cast<std::uint16_t>((b & 1) ? (b >> 1) ^ kReflectedPolynomial : b >> 1);
    }
    return product;
}

// kPowers[k] = x^(8 * 2^k) mod P, reflected: one byte's shift, squared k times.
using Powers = std::array<std::uint16_t, 64>;

constexpr Powers makePowers()
{
    Powers p{};
    p[0] = kXToThe0 >> 8; // x^8
    for (std::size_t k = 1; k < p.size(); ++k)
        p[k] = multiplyModP(p[k - 1], p[k - 1]);
    return p;
}

constexpr Powers kPowers = makePowers();

} // namespace

std::uint16_t crc16Update(std::uint16_t crc, const std::uint8_t *data, std::size_t size)
{
#if LZH_CRC16_CLMUL
    // Long runs (the decoders' output) go through carry-less multiplication when the CPU
    // has it; what it leaves is 8 bytes with the same CRC, then the tail.
    constexpr std::size_t kClmulMinSize = 256;
    if (size >= kClmulMinSize && detail::crc16ClmulAvailable()) {
        const std::size_t blocks = size / detail::kCrc16ClmulBlockSize;
        const std::uint64_t remainder = detail::crc16ClmulFold(crc, data, blocks);
        std::uint8_t folded[8];
        std::memcpy(folded, &remainder, sizeof folded);
        crc = crc16Update(0, folded, sizeof folded);
        data += blocks * detail::kCrc16ClmulBlockSize;
        size -= blocks * detail::kCrc16ClmulBlockSize;
    }
#endif
    while (size >= 8) {
        std::uint32_t lo = static_cast<std::uint32_t>(data[0] | data[1] << 8) ^ crc;
        crc = static_cast<std::uint16_t>(kTables[7][lo & 0xFF] ^ kTables[6][lo >> 8] ^
                                         kTables[5][data[2]] ^ kTables[4][data[3]] ^
                                         kTables[3][data[4]] ^ kTables[2][data[5]] ^
                                         kTables[1][data[6]] ^ kTables[0][data[7]]);
        data += 8;
        size -= 8;
    }
    while (size-- > 0)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kTables[0][(crc ^ *data++) & 0xFF]);
    return crc;
}

std::uint16_t crc16Combine(std::uint16_t crcA, std::uint16_t crcB, std::uint64_t sizeB)
{
    for (std::size_t k = 0; sizeB != 0; ++k, sizeB >>= 1) {
        if (sizeB & 1)
            crcA = multiplyModP(crcA, kPowers[k]);
    }
    return static_cast<std::uint16_t>(crcA ^ crcB);
}

} // namespace lzh
