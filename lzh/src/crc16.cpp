// crc16.cpp - CRC-16/ARC by slicing-by-8: eight 256-entry tables, built once at compile
// time, consume eight bytes per step; the tail goes byte by byte.
#include "lzh/crc16.h"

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
            crc = static_cast<std::uint16_t>((crc & 1) ? (crc >> 1) ^ kReflectedPolynomial : crc >> 1);
        t[0][i] = crc;
    }
    // t[k][i]: the CRC of byte i followed by k zero bytes.
    for (unsigned i = 0; i < 256; ++i)
        for (int k = 1; k < 8; ++k)
            t[k][i] = static_cast<std::uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    return t;
}

constexpr Table kTables = makeTables();

} // namespace

std::uint16_t crc16Update(std::uint16_t crc, const std::uint8_t *data, std::size_t size)
{
    while (size >= 8) {
        std::uint32_t lo = static_cast<std::uint32_t>(data[0] | data[1] << 8) ^ crc;
        crc = static_cast<std::uint16_t>(
            kTables[7][lo & 0xFF] ^ kTables[6][lo >> 8] ^ kTables[5][data[2]] ^ kTables[4][data[3]] ^
            kTables[3][data[4]] ^ kTables[2][data[5]] ^ kTables[1][data[6]] ^ kTables[0][data[7]]);
        data += 8;
        size -= 8;
    }
    while (size-- > 0)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kTables[0][(crc ^ *data++) & 0xFF]);
    return crc;
}

} // namespace lzh
