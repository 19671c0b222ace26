// crc16_clmul.h - the carry-less-multiplication path of crc16Update (crc16_clmul.cpp),
// present where the CPU's features can be asked (cpu_features.h); LZH_CRC16_CLMUL says whether
// it is compiled in.
#pragma once

#include "cpu_features.h"

#include <cstddef>
#include <cstdint>

#define LZH_CRC16_CLMUL LZH_CPU_FEATURES

namespace lzh::detail {

inline constexpr std::size_t kCrc16ClmulBlockSize = 64;

// The wide path takes runs of at least this many blocks.
inline constexpr std::size_t kCrc16WideClmulMinBlocks = 4;

// True when this CPU has PCLMULQDQ and SSE4.1.
bool crc16ClmulAvailable();
// True when it also has the 512-bit form (AVX-512F and VPCLMULQDQ).
bool crc16WideClmulAvailable();

// Folds blockCount >= 1 blocks of 64 bytes, continuing `crc`, into a 64-bit remainder:
// its 8 little-endian bytes have, from a CRC of 0, the CRC the blocks have from `crc`.
// Takes the wide path where the CPU and the length allow. Precondition:
// crc16ClmulAvailable().
std::uint64_t crc16ClmulFold(std::uint16_t crc, const std::uint8_t *data, std::size_t blockCount);

// The two paths of crc16ClmulFold, each with its result. Narrow: 128-bit vectors, as the
// precondition above. Wide: blockCount >= kCrc16WideClmulMinBlocks and
// crc16WideClmulAvailable().
std::uint64_t crc16ClmulFoldNarrow(std::uint16_t crc, const std::uint8_t *data,
                                   std::size_t blockCount);
std::uint64_t crc16ClmulFoldWide(std::uint16_t crc, const std::uint8_t *data,
                                 std::size_t blockCount);

} // namespace lzh::detail
