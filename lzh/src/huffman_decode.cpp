// huffman_decode.cpp - building decode tables: count the lengths, reject over-full sets,
// assign canonical codes in (length, symbol) order, fill the primary table by repeating
// each short code's entry over the bits it does not use, and give each prefix of long
// codes a subtable as deep as its longest code.
#include "huffman_decode.h"

#include <algorithm>
#include <cstring>

namespace lzh::detail {
namespace {

// Writes `entry` into `count` entries from `first`, four at a time: entry by entry, filling
// the tables was most of the time a small member took.
void fillEntries(std::span<std::uint32_t>::iterator first, std::size_t count, std::uint32_t entry)
{
    const std::array<std::uint32_t, 4> four{entry, entry, entry, entry};
    std::uint32_t *out = &*first;
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4)
        std::memcpy(out + i, four.data(), sizeof four);
    std::fill_n(out + i, count - i, entry);
}

} // namespace

Status buildDecodeTable(std::span<const std::uint8_t> lengths, unsigned tableBits,
                        std::span<std::uint32_t> entries)
{
    std::array<unsigned, kMaxCodeBits + 1> countOfLength{};
    for (std::uint8_t len : lengths) {
        if (len > kMaxCodeBits)
            return Status::BadData;
        ++countOfLength[len];
    }
    // Kraft: the codes of each length take 2^-len of the code space; more than all of it
    // cannot be a prefix code.
    std::int64_t room = 1;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
        room = room * 2 - countOfLength[len];
        if (room < 0)
            return Status::BadData;
    }

    // Symbols sorted by (length, symbol): the canonical order.
    std::array<unsigned, kMaxCodeBits + 2> firstOfLength{};
    for (unsigned len = 1; len <= kMaxCodeBits; ++len)
        firstOfLength[len + 1] = firstOfLength[len] + countOfLength[len];
    std::array<std::uint16_t, 512> sorted{};
    if (lengths.size() > sorted.size())
        return Status::BadData;
    {
        auto fillAt = firstOfLength;
        for (std::size_t sym = 0; sym < lengths.size(); ++sym)
            if (lengths[sym] != 0)
                sorted[fillAt[lengths[sym]]++] = static_cast<std::uint16_t>(sym);
    }
    const unsigned usedCount = firstOfLength[kMaxCodeBits + 1];

    // Canonical codes: consecutive within a length, doubled on moving to the next one.
    std::array<std::uint32_t, 512> codes{};
    {
        std::uint32_t code = 0;
        unsigned len = 1;
        for (unsigned i = 0; i < usedCount; ++i) {
            while (lengths[sorted[i]] > len) {
                code <<= 1;
                ++len;
            }
            codes[i] = code++;
        }
    }

    // Canonical codes, left-aligned, rise with their (length, symbol) order: the entries they
    // take fill the primary table from its start, and what an incomplete set leaves free
    // is its end, marked invalid after the loop.
    const std::size_t primarySize = std::size_t{1} << tableBits;
    std::size_t primaryFilled = 0;
    auto prefixOf = [&](unsigned i) { return codes[i] >> (lengths[sorted[i]] - tableBits); };
    std::size_t nextSubtable = primarySize;
    for (unsigned i = 0; i < usedCount;) {
        const unsigned len = lengths[sorted[i]];
        if (len <= tableBits) {
            const std::uint32_t entry = static_cast<std::uint32_t>(sorted[i]) << 16 | len;
            const std::size_t first = static_cast<std::size_t>(codes[i]) << (tableBits - len);
            fillEntries(entries.begin() + first, std::size_t{1} << (tableBits - len), entry);
            primaryFilled = first + (std::size_t{1} << (tableBits - len));
            ++i;
            continue;
        }
        // The long codes sharing this prefix are consecutive, the longest last: the
        // subtable indexes with that length's remaining bits.
        const std::uint32_t prefix = prefixOf(i);
        unsigned end = i + 1;
        while (end < usedCount && prefixOf(end) == prefix)
            ++end;
        const unsigned subBits = lengths[sorted[end - 1]] - tableBits;
        const std::size_t subtable = nextSubtable;
        nextSubtable += std::size_t{1} << subBits;
        if (nextSubtable > entries.size())
            return Status::BadData;
        fillEntries(entries.begin() + subtable, nextSubtable - subtable, kEntryInvalid);
        entries[prefix] = static_cast<std::uint32_t>(subtable) << 16 | kEntryLink | subBits << 8;
        primaryFilled = prefix + 1;
        for (; i < end; ++i) {
            const unsigned codeLen = lengths[sorted[i]];
            const unsigned restBits = codeLen - tableBits;
            const std::uint32_t rest = codes[i] & ((1u << restBits) - 1);
            const std::uint32_t entry = static_cast<std::uint32_t>(sorted[i]) << 16 | codeLen;
            const std::size_t first =
                subtable + (static_cast<std::size_t>(rest) << (subBits - restBits));
            fillEntries(entries.begin() + first, std::size_t{1} << (subBits - restBits), entry);
        }
    }
    fillEntries(entries.begin() + primaryFilled, primarySize - primaryFilled, kEntryInvalid);
    return Status::Ok;
}

} // namespace lzh::detail
