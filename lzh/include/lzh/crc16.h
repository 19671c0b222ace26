// crc16.h - CRC-16/ARC (polynomial 0x8005 reflected, initial 0, no final xor), the checksum
// of every member's data and of level-2/3 header ext 0x00 (docs/format.md "5. CRC-16").
// Check value: "123456789" -> 0xBB3D.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lzh {

// Continues `crc` over `size` bytes at `data`; start with 0.
[[nodiscard]] std::uint16_t crc16Update(std::uint16_t crc, const std::uint8_t *data,
                                        std::size_t size);

// The CRC of A followed by B from crcA = the CRC of A and crcB = the CRC of B (each from 0),
// B being `sizeB` bytes long: pieces checksummed apart, on several threads, give the CRC of
// the whole.
[[nodiscard]] std::uint16_t crc16Combine(std::uint16_t crcA, std::uint16_t crcB,
                                         std::uint64_t sizeB);

} // namespace lzh
