// block_split_test.cpp - where the encoder's blocks end: a cut where the kind of tokens
// changes, none inside one kind, the cuts on chunk boundaries, and the state after the first
// blocks are written.
#include "block_split.h"
#include "case_name.h"
#include "sample_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using lzh::detail::BlockSplitter;
using lzh::detail::Token;

// Runs of tokens of one kind each.
enum class Kind { Text, Bytes, NearMatches, FarMatches };

void append(std::vector<Token> &tokens, Kind kind, std::size_t count, lzhtest::Rng &rng)
{
    for (std::size_t i = 0; i < count; ++i) {
        switch (kind) {
        case Kind::Text:
            tokens.push_back(
                lzh::detail::literalToken(static_cast<std::uint8_t>('a' + rng.below(26))));
            break;
        case Kind::Bytes:
            tokens.push_back(lzh::detail::literalToken(static_cast<std::uint8_t>(rng.below(256))));
            break;
        case Kind::NearMatches:
            tokens.push_back(lzh::detail::matchToken(3 + rng.below(6), 1 + rng.below(64)));
            break;
        case Kind::FarMatches:
            tokens.push_back(lzh::detail::matchToken(20 + rng.below(200), 4096 + rng.below(60000)));
            break;
        }
    }
}

// Observes the tokens in steps of 512, as the encoder does, and splits them.
std::vector<std::size_t> splitAll(BlockSplitter &splitter, const std::vector<Token> &tokens)
{
    for (std::size_t from = 0; from < tokens.size(); from += 512)
        splitter.observe(tokens.data(), from, std::min(tokens.size(), from + 512));
    return splitter.split(tokens.size());
}

struct SplitCase {
    std::string what;
    std::vector<std::pair<Kind, std::size_t>> runs;
    std::vector<std::size_t> changes; // where the kind changes: a cut is expected near each
};

class BlockSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(BlockSplit, CutsWhereTheKindChangesAndNowhereElse)
{
    const SplitCase &c = GetParam();
    lzhtest::Rng rng(7);
    std::vector<Token> tokens;
    for (const auto &[kind, count] : c.runs)
        append(tokens, kind, count, rng);
    BlockSplitter splitter;
    const std::vector<std::size_t> ends = splitAll(splitter, tokens);
    ASSERT_EQ(ends.size(), c.changes.size() + 1) << ::testing::PrintToString(ends);
    EXPECT_EQ(ends.back(), tokens.size());
    for (std::size_t i = 0; i < c.changes.size(); ++i) {
        EXPECT_EQ(ends[i] % BlockSplitter::kChunkTokens, 0u) << ends[i];
        // The chunk that holds the change goes to either side.
        EXPECT_LE(std::labs(long(ends[i]) - long(c.changes[i])), long(BlockSplitter::kChunkTokens))
            << "cut " << i << " at " << ends[i];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BlockSplit,
    ::testing::Values(
        SplitCase{"one kind", {{Kind::Text, 60000}}, {}},
        SplitCase{"shorter than two blocks", {{Kind::Text, 500}, {Kind::FarMatches, 300}}, {}},
        SplitCase{"two short kinds", {{Kind::Text, 500}, {Kind::FarMatches, 400}}, {500}},
        SplitCase{
            "text then far matches", {{Kind::Text, 20000}, {Kind::FarMatches, 20000}}, {20000}},
        SplitCase{"matches near then far",
                  {{Kind::NearMatches, 30000}, {Kind::FarMatches, 5000}},
                  {30000}},
        SplitCase{"text, bytes, text",
                  {{Kind::Text, 15000}, {Kind::Bytes, 15000}, {Kind::Text, 15000}},
                  {15000, 30000}},
        SplitCase{"a short odd run in the middle",
                  {{Kind::Text, 30000}, {Kind::FarMatches, 3000}, {Kind::Text, 30000}},
                  {30000, 33000}},
        SplitCase{
            "an end inside a chunk", {{Kind::Bytes, 10000}, {Kind::NearMatches, 7777}}, {10000}}),
    testsupport::NameFromWhat{});

TEST(BlockSplitter, AfterTheFirstBlocksAreWrittenTheRestSplitsAsBefore)
{
    lzhtest::Rng rng(8);
    std::vector<Token> tokens;
    append(tokens, Kind::Text, 15000, rng);
    append(tokens, Kind::Bytes, 15000, rng);
    append(tokens, Kind::Text, 15000, rng);
    BlockSplitter splitter;
    const std::vector<std::size_t> ends = splitAll(splitter, tokens);
    ASSERT_EQ(ends.size(), 3u);
    const std::size_t written = ends[0];
    splitter.forget(written);
    // The encoder then goes on with the tokens it kept, and new ones after them.
    std::vector<Token> rest(tokens.begin() + static_cast<std::ptrdiff_t>(written), tokens.end());
    const std::size_t kept = rest.size();
    append(rest, Kind::FarMatches, 10000, rng);
    for (std::size_t from = kept; from < rest.size(); from += 512)
        splitter.observe(rest.data(), from, std::min(rest.size(), from + 512));
    const std::vector<std::size_t> again = splitter.split(rest.size());
    ASSERT_EQ(again.size(), 3u) << ::testing::PrintToString(again);
    EXPECT_EQ(again[0], ends[1] - written);
    EXPECT_LE(std::labs(long(again[1]) - long(kept)), long(BlockSplitter::kChunkTokens));
    EXPECT_EQ(again[2], rest.size());
    // Writing everything leaves nothing behind.
    splitter.forget(rest.size());
    std::vector<Token> fresh;
    append(fresh, Kind::Text, 3000, rng);
    EXPECT_EQ(splitAll(splitter, fresh), std::vector<std::size_t>{3000});
}

} // namespace
