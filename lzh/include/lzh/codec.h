// codec.h - decoding and encoding one member's data stream, without headers. Memory is
// bounded by the method's window whatever the member's size.
#pragma once

#include "lzh/byte_io.h"
#include "lzh/member.h"
#include "lzh/status.h"

#include <cstdint>
#include <functional>

namespace lzh {

// Called with the number of original bytes done so far (rising); return false to cancel.
// Called a bounded number of times per member, never once per block.
using ProgressCallback = std::function<bool(std::uint64_t doneSize)>;

struct DecodeResult {
    std::uint64_t writtenSize = 0; // original bytes written to the sink
    std::uint16_t crc = 0;         // CRC-16 of what was written
};

// Decodes `packedSize` bytes of `method` data read from `packed` into exactly
// `originalSize` bytes written to `out`. Does not compare CRCs (the caller knows the
// stored one). Corrupt data gives BadData or Truncated, never a crash or a hang; an
// unsupported method gives Unsupported.
[[nodiscard]] Status decodeStream(Method method, ByteSource &packed, std::uint64_t packedSize,
                                  std::uint64_t originalSize, ByteSink &out, DecodeResult &result,
                                  const ProgressCallback &progress = {});

// Compression levels: 1 (fastest) .. 9 (smallest).
inline constexpr int kMinLevel = 1;
inline constexpr int kMaxLevel = 9;
inline constexpr int kDefaultLevel = 5;

struct EncodeOptions {
    Method method = Method::Lh5;  // Lh5, Lh6 or Lh7 (Lh0 copies)
    int level = kDefaultLevel;
};

struct EncodeResult {
    std::uint64_t readSize = 0;    // original bytes consumed
    std::uint64_t writtenSize = 0; // compressed bytes produced
    std::uint16_t crc = 0;         // CRC-16 of the original bytes
    bool grew = false;             // stopped early: the output would not be smaller than the
                                   // input (writtenSize is then meaningless; store instead)
};

// Encodes everything `in` yields into `out`. With `stopWhenGrowing`, gives up (grew =
// true, Ok) once the output reaches the input's size, so the caller can store the member.
[[nodiscard]] Status encodeStream(const EncodeOptions &options, ByteSource &in, ByteSink &out,
                                  EncodeResult &result, bool stopWhenGrowing = true,
                                  const ProgressCallback &progress = {});

} // namespace lzh
