// static_huffman_format.h - what the decoder and the encoder of -lh4- .. -lh7- must agree on:
// the symbol counts and field widths of a block (docs/format.md "7.1 Bit order and constants")
// and the parameters of each method ("6. Methods and parameters").
#pragma once

#include "lzh/member.h"

#include <cstdint>
#include <optional>

namespace lzh::detail {

inline constexpr unsigned kMinMatch = 3;
inline constexpr unsigned kMaxMatch = 256;
inline constexpr unsigned kLiteralCodes = 256; // C symbols 0..255
inline constexpr unsigned kCharCodes = kLiteralCodes + kMaxMatch - kMinMatch + 1; // NC: 510
inline constexpr unsigned kCharCountBits = 9;       // the C table's count field
inline constexpr unsigned kLengthCodes = 19;        // NT
inline constexpr unsigned kLengthCountBits = 5;     // the T table's count field
inline constexpr unsigned kLengthCodeSkipAfter = 3; // the 2-bit zero run follows T entry 2
inline constexpr unsigned kMaxPositionCodes = 17;   // NP of -lh7-
inline constexpr unsigned kMaxBlockTokens = 0xFFFF; // the 16-bit block size field

// What differs between the methods: window 2^dictBits, NP position codes, PBIT bits for
// the P table's count.
struct MethodShape {
    unsigned dictBits;
    unsigned positionCodes;
    unsigned positionCountBits;
    constexpr std::uint32_t windowSize() const { return std::uint32_t{1} << dictBits; }
};

// The shape of lh4..lh7; nullopt for every other method.
constexpr std::optional<MethodShape> staticHuffmanShape(Method method)
{
    switch (method) {
    case Method::Lh4:
        return MethodShape{12, 13, 4};
    case Method::Lh5:
        return MethodShape{13, 14, 4};
    case Method::Lh6:
        return MethodShape{15, 16, 5};
    case Method::Lh7:
        return MethodShape{16, 17, 5};
    default:
        return std::nullopt;
    }
}

} // namespace lzh::detail
