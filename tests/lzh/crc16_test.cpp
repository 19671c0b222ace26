// crc16_test.cpp - crc16Update against a bit-at-a-time reference of CRC-16/ARC, over
// every length from 0 to past several 64-byte blocks, at odd alignments and with a
// running CRC carried in, so the table path, the carry-less-multiplication paths and the
// hand-over between them are all compared with the definition.
#include "crc16_clmul.h"
#include "sample_data.h"

#include "lzh/crc16.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

std::uint16_t referenceCrc(std::uint16_t crc, const std::uint8_t *data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

TEST(Crc16, HasTheCatalogueCheckValue)
{
    const std::string check = "123456789";
    EXPECT_EQ(
        lzh::crc16Update(0, reinterpret_cast<const std::uint8_t *>(check.data()), check.size()),
        0xBB3D);
    EXPECT_EQ(lzh::crc16Update(0, nullptr, 0), 0);
}

TEST(Crc16, MatchesTheDefinitionAtEveryLengthAndAlignment)
{
    const lzhtest::Bytes data = lzhtest::randomBytes(2100, 3);
    lzhtest::Rng rng(5);
    for (std::size_t size = 0; size <= 2048; ++size) {
        for (std::size_t offset : {0u, 1u, 7u}) {
            const auto start = static_cast<std::uint16_t>(rng.next());
            ASSERT_EQ(lzh::crc16Update(start, data.data() + offset, size),
                      referenceCrc(start, data.data() + offset, size))
                << "size " << size << " offset " << offset;
        }
    }
}

TEST(Crc16, ContinuesAcrossSplits)
{
    const lzhtest::Bytes data = lzhtest::randomBytes(1 << 20, 9);
    const std::uint16_t whole = lzh::crc16Update(0, data.data(), data.size());
    EXPECT_EQ(whole, referenceCrc(0, data.data(), data.size()));
    for (std::size_t split : {1u, 63u, 64u, 255u, 4097u, 700001u}) {
        const std::uint16_t first = lzh::crc16Update(0, data.data(), split);
        EXPECT_EQ(lzh::crc16Update(first, data.data() + split, data.size() - split), whole)
            << split;
    }
}

TEST(Crc16, CombinesPiecesChecksummedApart)
{
    const lzhtest::Bytes data = lzhtest::randomBytes((1 << 20) + 700, 17);
    const auto crcOf = [&](std::size_t from, std::size_t size) {
        return lzh::crc16Update(0, data.data() + from, size);
    };
    // Every length of the second piece up to 300 (one byte at a time through the powers of
    // two), behind first pieces of 0, 1 and 37 bytes.
    for (std::size_t first : {0u, 1u, 37u}) {
        for (std::size_t second = 0; second <= 300; ++second) {
            ASSERT_EQ(lzh::crc16Combine(crcOf(0, first), crcOf(first, second), second),
                      referenceCrc(0, data.data(), first + second))
                << first << " + " << second;
        }
    }
    // Pieces of the sizes a long member is cut into, the last one odd.
    for (std::size_t second :
         {std::size_t{1} << 18, std::size_t{1} << 20, (std::size_t{1} << 20) + 3}) {
        EXPECT_EQ(lzh::crc16Combine(crcOf(0, 697), crcOf(697, second), second),
                  crcOf(0, 697 + second))
            << second;
    }
}

#if LZH_CRC16_CLMUL
// One carry-less-multiplication path on its own (crc16Update takes only the widest the CPU
// has): its remainder, finished by the tables, against the definition, for every block count
// from the path's least to a few steps of its loop with each number of blocks left over.
void expectFoldMatchesTheDefinition(std::uint64_t (*fold)(std::uint16_t, const std::uint8_t *,
                                                          std::size_t),
                                    std::size_t minBlocks)
{
    const lzhtest::Bytes data = lzhtest::randomBytes(64 * 40 + 8, 11);
    lzhtest::Rng rng(13);
    for (std::size_t blocks = minBlocks; blocks <= 40; ++blocks) {
        for (std::size_t offset : {0u, 1u, 7u}) {
            const auto start = static_cast<std::uint16_t>(rng.next());
            const std::uint64_t remainder = fold(start, data.data() + offset, blocks);
            std::uint8_t bytes[8];
            std::memcpy(bytes, &remainder, sizeof bytes);
            ASSERT_EQ(lzh::crc16Update(0, bytes, sizeof bytes),
                      referenceCrc(start, data.data() + offset, blocks * 64))
                << blocks << " blocks at offset " << offset;
        }
    }
}

// The library asks CPUID itself (so that loading it runs no feature probe); its answers must
// be the compiler's.
TEST(Crc16, CarryLessPathsAreTakenWhereTheCompilersFeatureTestAllowsThem)
{
    EXPECT_EQ(lzh::detail::crc16ClmulAvailable(),
              __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1"));
    EXPECT_EQ(lzh::detail::crc16WideClmulAvailable(), lzh::detail::crc16ClmulAvailable() &&
                                                          __builtin_cpu_supports("avx512f") &&
                                                          __builtin_cpu_supports("vpclmulqdq"));
}

TEST(Crc16, NarrowCarryLessPathMatchesTheDefinition)
{
    if (!lzh::detail::crc16ClmulAvailable())
        GTEST_SKIP() << "no PCLMULQDQ on this CPU";
    expectFoldMatchesTheDefinition(lzh::detail::crc16ClmulFoldNarrow, 1);
}

TEST(Crc16, WideCarryLessPathMatchesTheDefinition)
{
    if (!lzh::detail::crc16WideClmulAvailable())
        GTEST_SKIP() << "no 512-bit VPCLMULQDQ on this CPU";
    expectFoldMatchesTheDefinition(lzh::detail::crc16ClmulFoldWide,
                                   lzh::detail::kCrc16WideClmulMinBlocks);
}
#endif

} // namespace
