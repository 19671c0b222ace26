// huffman_encode_test.cpp - the encoders' code lengths: optimal under the 16-bit limit
// (checked against plain Huffman where the limit does not bite and against exhaustive search on
// small alphabets), always a complete prefix code, and canonical codes as the format assigns
// them.
#include "case_name.h"
#include "huffman_encode.h"
#include "sample_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <queue>
#include <vector>

namespace {

using lzh::detail::canonicalCodes;
using lzh::detail::HuffmanScratch;
using lzh::detail::lengthLimitedCode;

std::uint64_t cost(const std::vector<std::uint32_t> &freqs,
                   const std::vector<std::uint8_t> &lengths)
{
    std::uint64_t c = 0;
    for (std::size_t i = 0; i < freqs.size(); ++i)
        c += std::uint64_t{freqs[i]} * lengths[i];
    return c;
}

// Sum of 2^-len over used symbols, scaled by 2^maxBits.
std::uint64_t kraftSum(const std::vector<std::uint8_t> &lengths, unsigned maxBits)
{
    std::uint64_t sum = 0;
    for (std::uint8_t len : lengths)
        if (len)
            sum += std::uint64_t{1} << (maxBits - len);
    return sum;
}

// An unlimited Huffman code: its cost (the sum of all merged weights) and its height.
struct Unlimited {
    std::uint64_t cost = 0;
    unsigned height = 0;
};

Unlimited huffman(const std::vector<std::uint32_t> &freqs)
{
    using Node = std::pair<std::uint64_t, unsigned>; // weight, height
    std::priority_queue<Node, std::vector<Node>, std::greater<>> q;
    for (std::uint32_t f : freqs)
        if (f)
            q.push({f, 0});
    Unlimited u;
    while (q.size() > 1) {
        const Node a = q.top();
        q.pop();
        const Node b = q.top();
        q.pop();
        u.cost += a.first + b.first;
        q.push({a.first + b.first, std::max(a.second, b.second) + 1});
    }
    u.height = q.top().second;
    return u;
}

// The cheapest cost over every length assignment 1..maxBits satisfying Kraft's inequality.
std::uint64_t bruteForceCost(const std::vector<std::uint32_t> &freqs, unsigned maxBits)
{
    const std::size_t n = freqs.size();
    std::vector<std::uint8_t> len(n, 1);
    std::uint64_t best = ~std::uint64_t{0};
    for (;;) {
        if (kraftSum(len, maxBits) <= (std::uint64_t{1} << maxBits))
            best = std::min(best, cost(freqs, len));
        std::size_t i = 0;
        while (i < n && len[i] == maxBits)
            len[i++] = 1;
        if (i == n)
            return best;
        ++len[i];
    }
}

struct LengthCase {
    const char *what;
    std::vector<std::uint32_t> freqs;
};

std::vector<std::uint32_t> fibonacci(unsigned n)
{
    std::vector<std::uint32_t> f{1, 1};
    while (f.size() < n)
        f.push_back(f[f.size() - 1] + f[f.size() - 2]);
    return f;
}

std::vector<std::uint32_t> randomFreqs(unsigned n, std::uint64_t seed, unsigned zeroOneIn)
{
    lzhtest::Rng rng(seed);
    std::vector<std::uint32_t> f(n);
    for (auto &x : f)
        x = rng.below(zeroOneIn) == 0 ? 0 : 1 + rng.below(rng.below(2) ? 10 : 100000);
    return f;
}

class LengthLimitedCode : public ::testing::TestWithParam<LengthCase> {};

TEST_P(LengthLimitedCode, IsCompleteWithinTheLimitAndOptimal)
{
    const auto &freqs = GetParam().freqs;
    std::vector<std::uint8_t> lengths(freqs.size());
    HuffmanScratch scratch;
    const unsigned used = lengthLimitedCode(freqs.data(), static_cast<unsigned>(freqs.size()), 16,
                                            lengths.data(), scratch);
    ASSERT_GE(used, 2u);
    for (std::size_t i = 0; i < freqs.size(); ++i) {
        EXPECT_LE(lengths[i], 16) << "symbol " << i;
        EXPECT_EQ(lengths[i] == 0, freqs[i] == 0) << "symbol " << i;
    }
    EXPECT_EQ(kraftSum(lengths, 16), std::uint64_t{1} << 16) << "not a complete prefix code";
    const Unlimited unlimited = huffman(freqs);
    // Where the unlimited code fits in 16 bits the limit must cost nothing; where it does
    // not, the limited code costs more (and its optimality is checked exhaustively below).
    if (unlimited.height <= 16)
        EXPECT_EQ(cost(freqs, lengths), unlimited.cost);
    else
        EXPECT_GT(cost(freqs, lengths), unlimited.cost);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, LengthLimitedCode,
    ::testing::Values(LengthCase{"two symbols", {5, 0, 0, 9}},
                      LengthCase{"uniform 510", std::vector<std::uint32_t>(510, 7)},
                      LengthCase{"fibonacci 30", fibonacci(30)},
                      LengthCase{"fibonacci 17", fibonacci(17)},
                      LengthCase{"random 510 with zeros", randomFreqs(510, 1, 3)},
                      LengthCase{"random 19", randomFreqs(19, 2, 4)},
                      LengthCase{"one heavy symbol among 510",
                                 [] {
                                     std::vector<std::uint32_t> f(510, 1);
                                     f[3] = 1u << 30;
                                     return f;
                                 }()}),
    testsupport::NameFromWhat{});

TEST(LengthLimitedCode, MatchesExhaustiveSearchOnSmallAlphabets)
{
    // With a 4-bit limit and up to 9 symbols the limit often binds; every length vector is tried.
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        lzhtest::Rng rng(seed);
        const unsigned n = 2 + rng.below(7);
        std::vector<std::uint32_t> freqs(n);
        for (auto &f : freqs)
            f = 1 + rng.below(rng.below(2) ? 1000 : 5);
        std::vector<std::uint8_t> lengths(n);
        HuffmanScratch scratch;
        (void)lengthLimitedCode(freqs.data(), n, 4, lengths.data(), scratch);
        EXPECT_EQ(cost(freqs, lengths), bruteForceCost(freqs, 4)) << "seed " << seed;
        EXPECT_EQ(kraftSum(lengths, 4), 16u) << "seed " << seed;
    }
}

TEST(LengthLimitedCode, FewerThanTwoSymbolsGetNoLengths)
{
    HuffmanScratch scratch;
    std::vector<std::uint8_t> lengths(5, 9);
    const std::uint32_t none[5] = {};
    EXPECT_EQ(lengthLimitedCode(none, 5, 16, lengths.data(), scratch), 0u);
    EXPECT_EQ(lengths, std::vector<std::uint8_t>(5, 0));
    const std::uint32_t one[5] = {0, 0, 42, 0, 0};
    EXPECT_EQ(lengthLimitedCode(one, 5, 16, lengths.data(), scratch), 1u);
    EXPECT_EQ(lengths, std::vector<std::uint8_t>(5, 0));
}

TEST(CanonicalCodes, FollowTheFormatsExample)
{
    // Lengths a=2, b=1, c=3, d=3 give b=0, a=10, c=110, d=111.
    const std::uint8_t lengths[4] = {2, 1, 3, 3};
    std::uint16_t codes[4] = {};
    canonicalCodes(lengths, 4, codes);
    EXPECT_EQ(codes[0], 0b10);
    EXPECT_EQ(codes[1], 0b0);
    EXPECT_EQ(codes[2], 0b110);
    EXPECT_EQ(codes[3], 0b111);
}

TEST(CanonicalCodes, AreUniqueAndPrefixFreeForLongCodes)
{
    const auto freqs = fibonacci(30);
    std::vector<std::uint8_t> lengths(freqs.size());
    HuffmanScratch scratch;
    (void)lengthLimitedCode(freqs.data(), 30, 16, lengths.data(), scratch);
    std::vector<std::uint16_t> codes(30);
    canonicalCodes(lengths.data(), 30, codes.data());
    for (unsigned a = 0; a < 30; ++a)
        for (unsigned b = 0; b < 30; ++b) {
            if (a == b || lengths[a] > lengths[b])
                continue;
            // a's code must not be a prefix of b's.
            EXPECT_NE(codes[b] >> (lengths[b] - lengths[a]), codes[a]) << a << " prefixes " << b;
        }
}

} // namespace
