// huffman_decode_test.cpp - decode tables from code lengths: the canonical assignment,
// the rejected sets (over-subscribed, too long), the incomplete-code policy, the single-
// symbol form, and long codes that go through subtables, checked code by code against an
// independent canonical assignment.
#include "huffman_decode.h"
#include "sample_data.h"
#include "static_stream_builder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using lzh::Status;
using lzh::detail::DecodeTable;
using lzh::detail::entryLength;
using lzh::detail::entrySymbol;
using lzh::detail::kEntryInvalid;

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
    // The example of docs/format.md "7.3 Canonical code assignment": a=2, b=1, c=3, d=3 give b=0, a=10, c=110, d=111.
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

// Random complete codes of 510 symbols (made by splitting random leaves, depth <= 16),
// in the literal table's shape.
TEST(DecodeTable, DecodesRandomCompleteCodes)
{
    lzhtest::Rng rng(42);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::uint8_t> leaves{0};
        while (leaves.size() < 510) {
            const std::size_t at = rng.below(static_cast<std::uint32_t>(leaves.size()));
            if (leaves[at] == 16)
                continue;
            ++leaves[at];
            leaves.push_back(leaves[at]);
        }
        // Shuffle which symbol gets which length.
        for (std::size_t i = leaves.size(); i-- > 1;)
            std::swap(leaves[i], leaves[rng.below(static_cast<std::uint32_t>(i + 1))]);
        auto table = std::make_unique<DecodeTable<510, 12>>();
        ASSERT_EQ(table->build(leaves), Status::Ok);
        expectEveryCodeDecodes(*table, leaves);
    }
}

} // namespace
