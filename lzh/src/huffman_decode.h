// huffman_decode.h - decode tables for the canonical Huffman codes of the static-Huffman
// methods (docs/format.md "7.3 Canonical code assignment") and of the -lh1- position code.
// Code lengths come from archive bytes, so this is where they are validated: build()
// rejects lengths over 16 and over-subscribed sets. Incomplete sets are accepted (a block
// may not use every code) and their unassigned codes decode as an error, never as a
// symbol. One lookup decodes any code of up to kTableBits bits; longer codes take a
// second lookup in a subtable. A table may mark its first symbols as literals: then an
// entry of the primary table holds two literals when both codes fit in its bits (unless
// the build is told not to pair them), so a run of short literal codes takes half the
// lookups; and given the block's position codes, an entry of a length code holds the
// position code after it when both fit (a whole match in one lookup). A table of position
// codes gives the offset base instead of the symbol and consumes the position bits with
// the code.
#pragma once

#include "lzh/status.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace lzh::detail {

inline constexpr unsigned kMaxCodeBits = 16;

// A table entry, 32 bits:
//   bits 16..31  the symbol; for two literals the first in bits 16..23 and the second in
//                24..31; for a position code its offset base; for a link the index of its
//                subtable
//   bit  15      link: look up again in the subtable with the bits after the first kTableBits
//   bit  14      invalid: no code of the set starts with these bits
//   bits 12..13  how many literals the entry holds: 0 (not a literal), 1 or 2
//   bit  11      whole match: a length code (the symbol) and a position code of 1 or more
//                (offset base 2^(position bits)) after it
//   bits 6..10   for a link, the subtable's index bits; for literals, the first one's
//                length; for a position code or a whole match, the position bits after it
//   bits 0..5    bits to consume: the code length, or both lengths for two literals, or a
//                position code's length and position bits, or for a whole match both codes
//                and the position bits (0 for a single-symbol table of symbols); six bits,
//                because a 64-bit shift masks its count to six bits: skipping by an entry
//                needs no masking of its own
inline constexpr std::uint32_t kEntryLink = 0x8000;
inline constexpr std::uint32_t kEntryInvalid = 0x4000;
inline constexpr std::uint32_t kEntryWholeMatch = 0x0800;
inline constexpr unsigned kEntryLiteralCountShift = 12;
inline constexpr unsigned kEntryInnerShift = 6;

inline constexpr unsigned entrySymbol(std::uint32_t e)
{
    return e >> 16;
}
inline constexpr unsigned entryLength(std::uint32_t e)
{
    return e & 0x3F;
}
inline constexpr unsigned literalCount(std::uint32_t e)
{
    return (e >> kEntryLiteralCountShift) & 3;
}
// The first (or only) literal of an entry with literalCount() > 0, and its code length.
inline constexpr std::uint8_t firstLiteral(std::uint32_t e)
{
    return static_cast<std::uint8_t>(e >> 16);
}
inline constexpr std::uint8_t secondLiteral(std::uint32_t e)
{
    return static_cast<std::uint8_t>(e >> 24);
}
inline constexpr unsigned firstLiteralLength(std::uint32_t e)
{
    return (e >> kEntryInnerShift) & 0x1F;
}
// The position bits that follow the code of a position code entry or a whole match.
inline constexpr unsigned positionBits(std::uint32_t e)
{
    return (e >> kEntryInnerShift) & 0x1F;
}

// What a table's entries say beyond symbol and length.
//   literalSymbols  symbols below it are literals, paired where two codes fit
//   positionCodes   the symbols are position codes ("7.2 Block layout"): code p stands
//                   for offsets from 2^(p-1) (0 and 1 for p = 0, 1) with p - 1 bits after
//                   it that give the rest
struct EntryShape {
    unsigned literalSymbols = 0;
    bool positionCodes = false;
};

// The entry of one symbol's code of `length` bits.
inline constexpr std::uint32_t symbolEntry(unsigned symbol, unsigned length, EntryShape shape)
{
    if (shape.positionCodes) {
        const unsigned extra = symbol <= 1 ? 0 : symbol - 1;
        const unsigned base = symbol <= 1 ? symbol : 1u << extra;
        return static_cast<std::uint32_t>(base) << 16 | extra << kEntryInnerShift |
               (length + extra);
    }
    const std::uint32_t entry = static_cast<std::uint32_t>(symbol) << 16 | length;
    if (symbol >= shape.literalSymbols)
        return entry;
    return entry | 1u << kEntryLiteralCountShift | length << kEntryInnerShift;
}
// The entry of literal `first` (code of `firstLength` bits) followed by literal `second`.
inline constexpr std::uint32_t literalPairEntry(unsigned first, unsigned firstLength,
                                                unsigned second, unsigned secondLength)
{
    return static_cast<std::uint32_t>(second << 8 | first) << 16 | 2u << kEntryLiteralCountShift |
           firstLength << kEntryInnerShift | (firstLength + secondLength);
}

// The entry of length code `symbol` (of `length` bits) followed by position code
// `position` >= 1 (of `positionLength` bits).
inline constexpr std::uint32_t wholeMatchEntry(unsigned symbol, unsigned length, unsigned position,
                                               unsigned positionLength)
{
    const unsigned extra = position <= 1 ? 0 : position - 1;
    return static_cast<std::uint32_t>(symbol) << 16 | kEntryWholeMatch | extra << kEntryInnerShift |
           (length + positionLength + extra);
}

// Worst-case table size for `symbolCount` symbols: the primary table plus one subtable per
// symbol longer than the primary bits, each at most 2^(16 - tableBits) entries. (Tighter
// bounds exist; this one is obvious and the tables are small either way.)
constexpr std::size_t decodeTableCapacity(std::size_t symbolCount, unsigned tableBits)
{
    return (std::size_t{1} << tableBits) +
           symbolCount * (std::size_t{1} << (kMaxCodeBits - tableBits));
}

// A decode table for up to SymbolCount symbols whose primary table has TableBits bits,
// with entries of the given shape.
// Fields: m_entries (primary table, then subtables), valid after a successful build().
template <std::size_t SymbolCount, unsigned TableBits, EntryShape Shape = EntryShape{}>
class DecodeTable {
public:
    static constexpr unsigned kTableBits = TableBits;

    // Builds the table from `lengths` (one per symbol, 0 = unused, lengths.size() <=
    // SymbolCount). BadData when a length exceeds 16 or the code is over-subscribed.
    // `pairLiterals` false: every literal entry holds one literal, which is quicker to
    // build. `positionLengths`, the lengths of the position codes that follow this table's
    // length codes (checked as build() checks any): whole matches where both codes fit;
    // empty: none.
    [[nodiscard]] Status build(std::span<const std::uint8_t> lengths, bool pairLiterals = true,
                               std::span<const std::uint8_t> positionLengths = {});
    // Makes every bit pattern decode to `symbol` with no bits consumed (the single-symbol
    // form of "7.2 Block layout"). BadData when symbol >= symbolCount.
    [[nodiscard]] Status buildSingle(unsigned symbol, unsigned symbolCount);

    // The entry for the bits at the top of `bits` (at least 16 of them must be valid or
    // zero). Check kEntryInvalid before using the symbol.
    std::uint32_t lookup(std::uint64_t bits) const
    {
        std::uint32_t e = m_entries[bits >> (64 - TableBits)];
        if (e & kEntryLink) {
            const unsigned subBits = (e >> kEntryInnerShift) & 0x0F;
            e = m_entries[entrySymbol(e) + ((bits << TableBits) >> (64 - subBits))];
        }
        return e;
    }

private:
    // Not cleared: build() and buildSingle() write every entry a lookup can reach.
    std::array<std::uint32_t, decodeTableCapacity(SymbolCount, TableBits)> m_entries;
};

// Builds a table into `entries` (size as decodeTableCapacity(lengths.size(), tableBits)),
// with entries of shape `shape`, two literals in an entry where they fit when
// `pairLiterals`, and whole matches of the position codes of `positionLengths`.
[[nodiscard]] Status buildDecodeTable(std::span<const std::uint8_t> lengths, unsigned tableBits,
                                      EntryShape shape, std::span<std::uint32_t> entries,
                                      bool pairLiterals,
                                      std::span<const std::uint8_t> positionLengths);

template <std::size_t SymbolCount, unsigned TableBits, EntryShape Shape>
Status
DecodeTable<SymbolCount, TableBits, Shape>::build(std::span<const std::uint8_t> lengths,
                                                  bool pairLiterals,
                                                  std::span<const std::uint8_t> positionLengths)
{
    if (lengths.size() > SymbolCount)
        return Status::BadData;
    return buildDecodeTable(lengths, TableBits, Shape, m_entries, pairLiterals, positionLengths);
}

template <std::size_t SymbolCount, unsigned TableBits, EntryShape Shape>
Status DecodeTable<SymbolCount, TableBits, Shape>::buildSingle(unsigned symbol,
                                                               unsigned symbolCount)
{
    if (symbol >= symbolCount || symbol >= SymbolCount)
        return Status::BadData;
    std::fill(m_entries.begin(), m_entries.begin() + (std::size_t{1} << TableBits),
              symbolEntry(symbol, 0, Shape));
    return Status::Ok;
}

} // namespace lzh::detail
