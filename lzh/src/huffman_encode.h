// huffman_encode.h - code lengths and canonical codes for the encoders' Huffman tables.
// Lengths are optimal under a length limit (package-merge), so a table never needs the
// "fix the overflow" heuristics whose results are worse than optimal. Codes are assigned
// canonically from the lengths (docs/format.md "7.3 Canonical code assignment").
#pragma once

#include <cstdint>
#include <vector>

namespace lzh::detail {

// The largest code length any table of the format may use.
inline constexpr unsigned kMaxCodeBits = 16;

// Scratch space for lengthLimitedCode, kept by the caller so that blocks do not allocate.
struct HuffmanScratch {
    std::vector<std::uint32_t> order;      // used symbols sorted by (frequency, symbol)
    std::vector<std::uint32_t> sorting;    // the other half of each sorting pass
    std::vector<std::uint64_t> weights[2]; // the current and the previous level's list
    std::vector<std::uint8_t> isLeaf;      // per level, per list item: leaf (1) or package (0)
};

// Computes code lengths for symbols 0..count-1 with frequencies `freqs`, each length at most
// `maxBits`, minimising the sum of freq * length. Symbols with frequency 0 get length 0.
// Returns the number of used symbols; when it is below 2 every length is 0 (the caller
// writes the single-symbol form of the table instead). Precondition: count <= 2^maxBits.
unsigned lengthLimitedCode(const std::uint32_t *freqs, unsigned count, unsigned maxBits,
                           std::uint8_t *lengths, HuffmanScratch &scratch);

// Assigns canonical codes to lengths[0..count-1] (0 = unused). Precondition: the lengths form
// a complete or incomplete prefix code with lengths <= kMaxCodeBits.
void canonicalCodes(const std::uint8_t *lengths, unsigned count, std::uint16_t *codes);

} // namespace lzh::detail
