// huffman_decode_test.cpp - decode tables from code lengths: the canonical assignment,
// the rejected sets (over-subscribed, too long), the incomplete-code policy, the single-
// symbol form, long codes that go through subtables, and the entries that hold two literals
// or a whole match, checked code by code against an independent canonical assignment.
#include "huffman_decode.h"
#include "sample_data.h"
#include "static_stream_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using lzh::Status;
using lzh::detail::DecodeTable;
using lzh::detail::entryLength;
using lzh::detail::EntryShape;
using lzh::detail::entrySymbol;
using lzh::detail::firstLiteral;
using lzh::detail::firstLiteralLength;
using lzh::detail::kEntryInvalid;
using lzh::detail::kEntryWholeMatch;
using lzh::detail::literalCount;
using lzh::detail::positionBits;
using lzh::detail::secondLiteral;

// The bits of `code` (of `length` bits) at the top of a 64-bit word, then ones, so that
// a decoder that reads too far sees something other than zeros.
std::uint64_t topBits(std::uint32_t code, unsigned length)
{
    return (std::uint64_t{code} << (64 - length)) | (~std::uint64_t{0} >> length >> 1);
}

template <typename Table>
void expectEveryCodeDecodes(const Table &table, const std::vector<std::uint8_t> &lengths)
{
    const std::vector<lzhtest::Code> codes = lzhtest::canonicalCodes(lengths);
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s] == 0)
            continue;
        const std::uint32_t e = table.lookup(topBits(codes[s].bits, codes[s].length));
        ASSERT_FALSE(e & kEntryInvalid) << "symbol " << s;
        EXPECT_EQ(entrySymbol(e), s);
        EXPECT_EQ(entryLength(e), lengths[s]) << "symbol " << s;
    }
}

TEST(DecodeTable, AssignsCanonicalCodes)
{
    // The example of docs/format.md "7.3 Canonical code assignment": a=2, b=1, c=3, d=3 give b=0,
    // a=10, c=110, d=111.
    DecodeTable<4, 8> table;
    ASSERT_EQ(table.build(std::vector<std::uint8_t>{2, 1, 3, 3}), Status::Ok);
    EXPECT_EQ(entrySymbol(table.lookup(topBits(0b0, 1))), 1u);
    EXPECT_EQ(entrySymbol(table.lookup(topBits(0b10, 2))), 0u);
    EXPECT_EQ(entrySymbol(table.lookup(topBits(0b110, 3))), 2u);
    EXPECT_EQ(entrySymbol(table.lookup(topBits(0b111, 3))), 3u);
}

TEST(DecodeTable, RejectsOverSubscribedAndOverlongSets)
{
    DecodeTable<19, 8> table;
    EXPECT_EQ(table.build(std::vector<std::uint8_t>{1, 1, 1}), Status::BadData);
    EXPECT_EQ(table.build(std::vector<std::uint8_t>{1, 2, 2, 16}), Status::BadData);
    EXPECT_EQ(table.build(std::vector<std::uint8_t>{1, 17}), Status::BadData);
    // Wherever a length over 16 stands (lengths are counted four at a time, then one by one).
    for (std::size_t size = 1; size <= 9; ++size)
        for (std::size_t at = 0; at < size; ++at) {
            std::vector<std::uint8_t> lengths(size, 0);
            lengths[at] = 255;
            EXPECT_EQ(table.build(lengths), Status::BadData) << at << " of " << size;
        }
}

TEST(DecodeTable, MarksTheUnusedCodesOfAnIncompleteSetInvalid)
{
    DecodeTable<19, 8> table;
    ASSERT_EQ(table.build(std::vector<std::uint8_t>{0, 1, 0, 3}), Status::Ok);
    EXPECT_EQ(entrySymbol(table.lookup(topBits(0b0, 1))), 1u);
    EXPECT_EQ(entrySymbol(table.lookup(topBits(0b100, 3))), 3u);
    EXPECT_TRUE(table.lookup(topBits(0b101, 3)) & kEntryInvalid);
    EXPECT_TRUE(table.lookup(topBits(0b11, 2)) & kEntryInvalid);

    ASSERT_EQ(table.build(std::vector<std::uint8_t>(19, 0)), Status::Ok);
    EXPECT_TRUE(table.lookup(0) & kEntryInvalid);
}

TEST(DecodeTable, SingleSymbolConsumesNothing)
{
    DecodeTable<19, 8> table;
    ASSERT_EQ(table.buildSingle(5, 19), Status::Ok);
    for (std::uint64_t bits : {std::uint64_t{0}, ~std::uint64_t{0}, std::uint64_t{0x5A} << 56}) {
        EXPECT_EQ(entrySymbol(table.lookup(bits)), 5u);
        EXPECT_EQ(entryLength(table.lookup(bits)), 0u);
    }
    EXPECT_EQ(table.buildSingle(19, 19), Status::BadData);
}

// A chain 1, 2, .., 15, 16, 16: one code of every length, the longest through subtables.
TEST(DecodeTable, DecodesCodesOfEveryLength)
{
    std::vector<std::uint8_t> lengths;
    for (std::uint8_t len = 1; len <= 16; ++len)
        lengths.push_back(len);
    lengths.push_back(16);
    DecodeTable<17, 8> narrow;
    ASSERT_EQ(narrow.build(lengths), Status::Ok);
    expectEveryCodeDecodes(narrow, lengths);
    DecodeTable<17, 12> wide;
    ASSERT_EQ(wide.build(lengths), Status::Ok);
    expectEveryCodeDecodes(wide, lengths);
}

// The code lengths of a random complete code of `count` symbols (made by splitting random
// leaves, depth <= 16), in random symbol order.
std::vector<std::uint8_t> randomCompleteLengths(lzhtest::Rng &rng, std::size_t count = 510)
{
    std::vector<std::uint8_t> leaves{0};
    while (leaves.size() < count) {
        const std::size_t at = rng.below(static_cast<std::uint32_t>(leaves.size()));
        if (leaves[at] == 16)
            continue;
        ++leaves[at];
        leaves.push_back(leaves[at]);
    }
    for (std::size_t i = leaves.size(); i-- > 1;)
        std::swap(leaves[i], leaves[rng.below(static_cast<std::uint32_t>(i + 1))]);
    return leaves;
}

// Random complete codes in the literal table's shape.
TEST(DecodeTable, DecodesRandomCompleteCodes)
{
    lzhtest::Rng rng(42);
    for (int round = 0; round < 20; ++round) {
        const std::vector<std::uint8_t> leaves = randomCompleteLengths(rng);
        auto table = std::make_unique<DecodeTable<510, 12>>();
        ASSERT_EQ(table->build(leaves), Status::Ok);
        expectEveryCodeDecodes(*table, leaves);
    }
}

// The symbol whose code starts `pattern` (of `patternBits` bits), by a search over the
// codes themselves; -1 when no code of at most patternBits bits does.
int symbolStarting(const std::vector<lzhtest::Code> &codes, std::uint32_t pattern,
                   unsigned patternBits)
{
    for (std::size_t s = 0; s < codes.size(); ++s)
        if (codes[s].length != 0 && codes[s].length <= patternBits &&
            pattern >> (patternBits - codes[s].length) == codes[s].bits)
            return static_cast<int>(s);
    return -1;
}

// A table with literals: after each literal code, every pattern of the bits left in the
// primary table gives two literals exactly when a literal code of the set fits there
// whole, else the first alone. Codes: shuffled; the shortest lengths given to the
// literals (many pairs); the same with some symbols left out (unused patterns after a
// literal must not pair). Built without pairs, the same codes give every literal alone.
TEST(DecodeTable, PairsTwoLiteralsExactlyWhereBothCodesFit)
{
    constexpr unsigned kBits = 12;
    lzhtest::Rng rng(7);
    for (int variant = 0; variant < 3; ++variant) {
        std::vector<std::uint8_t> lengths = randomCompleteLengths(rng);
        if (variant >= 1)
            std::sort(lengths.begin(), lengths.end(),
                      [](std::uint8_t a, std::uint8_t b) { return a != 0 && (b == 0 || a < b); });
        if (variant == 2)
            for (int dropped = 0; dropped < 60; ++dropped)
                lengths[rng.below(510)] = 0;
        const std::vector<lzhtest::Code> codes = lzhtest::canonicalCodes(lengths);
        for (const bool pairLiterals : {true, false}) {
            SCOPED_TRACE(testing::Message() << "variant " << variant << ", pairs " << pairLiterals);
            auto table =
                std::make_unique<DecodeTable<510, kBits, EntryShape{.literalSymbols = 256}>>();
            ASSERT_EQ(table->build(lengths, pairLiterals), Status::Ok);
            unsigned pairs = 0;
            for (unsigned a = 0; a < 256; ++a) {
                const unsigned lengthA = codes[a].length;
                if (lengthA == 0)
                    continue;
                const unsigned room = lengthA < kBits ? kBits - lengthA : 0;
                for (std::uint32_t rest = 0; rest < (1u << room); ++rest) {
                    const std::uint64_t bits =
                        topBits(codes[a].bits << room | rest, lengthA + room);
                    const std::uint32_t e = table->lookup(bits);
                    ASSERT_FALSE(e & kEntryInvalid) << "literal " << a;
                    EXPECT_EQ(firstLiteral(e), a);
                    EXPECT_EQ(firstLiteralLength(e), lengthA);
                    const int b = symbolStarting(codes, rest, room);
                    if (pairLiterals && b >= 0 && b < 256) {
                        ++pairs;
                        ASSERT_EQ(literalCount(e), 2u) << a << " then " << b;
                        EXPECT_EQ(secondLiteral(e), b);
                        EXPECT_EQ(entryLength(e), lengthA + codes[b].length);
                    } else {
                        ASSERT_EQ(literalCount(e), 1u) << a << " then pattern " << rest;
                        EXPECT_EQ(entryLength(e), lengthA);
                    }
                }
            }
            // Not a vacuous pass: the sorted variants pair hundreds of literals.
            if (variant >= 1 && pairLiterals) {
                EXPECT_GT(pairs, 500u);
            }
            // Symbols from 256 on stay what they were.
            for (unsigned s = 256; s < 510; ++s)
                if (codes[s].length != 0) {
                    const std::uint32_t e = table->lookup(topBits(codes[s].bits, codes[s].length));
                    EXPECT_EQ(literalCount(e), 0u);
                    EXPECT_EQ(entrySymbol(e), s);
                    EXPECT_EQ(entryLength(e), codes[s].length);
                }
        }
    }
}

// Given the position codes, after each length code every pattern of the bits left in the
// primary table gives a whole match exactly when a position code of 1 or more fits there
// whole (code 0 and unused patterns stay a length code alone), with that code's position
// bits counted in. Literal/length codes: the shortest lengths given to the length symbols
// (many whole matches), and shuffled. Position codes: complete and shuffled (some of code 0),
// incomplete (some patterns unused), and none given.
TEST(DecodeTable, HoldsAWholeMatchExactlyWhereBothCodesFit)
{
    constexpr unsigned kBits = 12;
    lzhtest::Rng rng(11);
    for (int variant = 0; variant < 4; ++variant) {
        std::vector<std::uint8_t> lengths = randomCompleteLengths(rng);
        if (variant == 0) {
            std::sort(lengths.begin(), lengths.end());
            std::rotate(lengths.begin(), lengths.begin() + 254, lengths.end());
        }
        std::vector<std::uint8_t> positions = randomCompleteLengths(rng, 14);
        if (variant == 2)
            positions[rng.below(14)] = 0;
        if (variant == 3)
            positions.clear();
        const std::vector<lzhtest::Code> codes = lzhtest::canonicalCodes(lengths);
        const std::vector<lzhtest::Code> positionCodes = lzhtest::canonicalCodes(positions);
        SCOPED_TRACE(testing::Message() << "variant " << variant);
        auto table = std::make_unique<DecodeTable<510, kBits, EntryShape{.literalSymbols = 256}>>();
        ASSERT_EQ(table->build(lengths, true, positions), Status::Ok);
        unsigned wholeMatches = 0;
        for (unsigned s = 256; s < 510; ++s) {
            const unsigned length = codes[s].length;
            if (length == 0 || length > kBits)
                continue;
            const unsigned room = kBits - length;
            for (std::uint32_t rest = 0; rest < (1u << room); ++rest) {
                const std::uint32_t e = table->lookup(topBits(codes[s].bits << room | rest, kBits));
                ASSERT_FALSE(e & kEntryInvalid) << "length code " << s;
                EXPECT_EQ(literalCount(e), 0u);
                EXPECT_EQ(entrySymbol(e), s);
                const int p = symbolStarting(positionCodes, rest, room);
                if (p >= 1) {
                    ++wholeMatches;
                    const unsigned extra = p == 1 ? 0 : p - 1;
                    ASSERT_TRUE(e & kEntryWholeMatch) << s << " then position code " << p;
                    EXPECT_EQ(positionBits(e), extra);
                    EXPECT_EQ(entryLength(e), length + positionCodes[p].length + extra);
                } else {
                    ASSERT_FALSE(e & kEntryWholeMatch) << s << " then pattern " << rest;
                    EXPECT_EQ(entryLength(e), length);
                }
            }
        }
        if (variant == 0) {
            EXPECT_GT(wholeMatches, 500u);
        }
        // The literals and their pairs are those of a table built without position codes.
        auto plain = std::make_unique<DecodeTable<510, kBits, EntryShape{.literalSymbols = 256}>>();
        ASSERT_EQ(plain->build(lengths, true), Status::Ok);
        for (unsigned a = 0; a < 256; ++a)
            if (codes[a].length != 0 && codes[a].length <= kBits) {
                const unsigned room = kBits - codes[a].length;
                for (std::uint32_t rest = 0; rest < (1u << room); ++rest) {
                    const std::uint64_t bits = topBits(codes[a].bits << room | rest, kBits);
                    ASSERT_EQ(table->lookup(bits), plain->lookup(bits)) << "literal " << a;
                }
            }
    }
    // Position lengths are checked like any: an over-full set is refused.
    DecodeTable<510, kBits, EntryShape{.literalSymbols = 256}> table;
    EXPECT_EQ(table.build(randomCompleteLengths(rng), true, std::vector<std::uint8_t>{1, 1, 1}),
              Status::BadData);
}

// The one-symbol form of the literal table: a literal counts as one literal of no bits, a
// length code as no literal.
TEST(DecodeTable, SingleSymbolOfATableWithLiteralsConsumesNothing)
{
    DecodeTable<510, 12, EntryShape{.literalSymbols = 256}> table;
    ASSERT_EQ(table.buildSingle(65, 510), Status::Ok);
    EXPECT_EQ(literalCount(table.lookup(~std::uint64_t{0})), 1u);
    EXPECT_EQ(firstLiteral(table.lookup(0)), 65u);
    EXPECT_EQ(entryLength(table.lookup(0)), 0u);
    EXPECT_EQ(firstLiteralLength(table.lookup(0)), 0u);
    ASSERT_EQ(table.buildSingle(300, 510), Status::Ok);
    EXPECT_EQ(literalCount(table.lookup(0)), 0u);
    EXPECT_EQ(entrySymbol(table.lookup(0)), 300u);
}

// A table of position codes: the entry of code p says the offset base and consumes the
// code with the p - 1 position bits after it, through subtables too (the chain of codes
// of every length) and in the single-code form.
TEST(DecodeTable, PositionCodesGiveTheirOffsetBaseAndTakeTheirPositionBits)
{
    std::vector<std::uint8_t> lengths;
    for (std::uint8_t len = 1; len <= 16; ++len)
        lengths.push_back(len);
    lengths.push_back(16);
    const std::vector<lzhtest::Code> codes = lzhtest::canonicalCodes(lengths);
    DecodeTable<17, 8, EntryShape{.positionCodes = true}> table;
    ASSERT_EQ(table.build(lengths), Status::Ok);
    struct Case {
        unsigned code, base, bits;
    };
    for (const Case c : {Case{0, 0, 0}, Case{1, 1, 0}, Case{2, 2, 1}, Case{3, 4, 2},
                         Case{9, 256, 8}, Case{15, 16384, 14}, Case{16, 32768, 15}}) {
        const std::uint32_t e = table.lookup(topBits(codes[c.code].bits, codes[c.code].length));
        ASSERT_FALSE(e & kEntryInvalid) << "code " << c.code;
        EXPECT_EQ(entrySymbol(e), c.base) << "code " << c.code;
        EXPECT_EQ(positionBits(e), c.bits) << "code " << c.code;
        EXPECT_EQ(entryLength(e), codes[c.code].length + c.bits) << "code " << c.code;
    }
    ASSERT_EQ(table.buildSingle(13, 17), Status::Ok);
    EXPECT_EQ(entrySymbol(table.lookup(0)), 4096u);
    EXPECT_EQ(entryLength(table.lookup(0)), 12u);
    ASSERT_EQ(table.buildSingle(1, 17), Status::Ok);
    EXPECT_EQ(entrySymbol(table.lookup(~std::uint64_t{0})), 1u);
    EXPECT_EQ(entryLength(table.lookup(~std::uint64_t{0})), 0u);
}

} // namespace
