// block_split.cpp - choosing block boundaries by the estimated bits of each side.
#include "block_split.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>

namespace lzh::detail {

namespace {

// Bits are counted in fixed point, so that the sums of an estimate are integer additions.
constexpr int kFractionBits = 11;
constexpr std::int64_t fixedBits(double bits)
{
    return static_cast<std::int64_t>(bits * (1 << kFractionBits));
}

// Table bits of a block, estimated from the classes its tokens fall in: a fixed part for the
// block size, the T table, the counts and the symbols the classes do not show; each class of
// C symbols used stands for a few symbols with T codes of their own, each P code used for its
// 3-bit length. Tuned on a tar of a mixed tree: larger fixed parts cut too rarely, smaller
// ones give a few odd tokens at a change of kind a block of their own.
constexpr std::int64_t kFixedTableBits = fixedBits(300);
constexpr std::int64_t kBitsPerUsedCharClass = fixedBits(4);
constexpr std::int64_t kBitsPerUsedPosition = fixedBits(3.5);

// Cuts are first tried every this many chunks, then at each chunk around the best of those.
constexpr std::size_t kCoarseChunks = 8;

// The class of each C symbol: literals by their top four bits; match lengths 3..10 one class
// each, longer ones by the bit length of length - 3 (8..253: 4..8 bits, five classes).
constexpr auto kCharClassOf = [] {
    std::array<std::uint8_t, kCharCodes> c{};
    for (unsigned sym = 0; sym < kCharCodes; ++sym) {
        const unsigned length = sym - kLiteralCodes + kMinMatch;
        c[sym] = static_cast<std::uint8_t>(sym < kLiteralCodes ? sym >> 4
                                           : length <= 10      ? 16 + length - kMinMatch
                                                          : 16 + 4 + std::bit_width(length - 3));
    }
    return c;
}();
static_assert(kCharClassOf[kCharCodes - 1] == BlockSplitter::kCharClasses - 1);

// n log2 n in fixed point for every count a block can reach (65535 log2 65535 < 2^32 / 2^11).
const std::uint32_t *countLogCount()
{
    static const std::vector<std::uint32_t> table = [] {
        std::vector<std::uint32_t> t(kMaxBlockTokens + 1);
        for (std::uint32_t n = 1; n <= kMaxBlockTokens; ++n)
            t[n] = static_cast<std::uint32_t>(std::lround(fixedBits(n * std::log2(double(n)))));
        return t;
    }();
    return table.data();
}

// The estimated bits of a block with class counts `c`, in fixed point: the entropy of its C
// classes over all tokens and of its P codes over the matches (each N log2 N - sum n log2 n),
// and its tables. The literals' P slot is left out: no table holds it.
std::int64_t blockBits(const BlockSplitter::Counts &c)
{
    const std::uint32_t *g = countLogCount();
    std::uint32_t tokens = 0;
    std::uint32_t matches = 0;
    unsigned usedChars = 0;
    unsigned usedPositions = 0;
    std::uint64_t sum = 0;
    for (unsigned s = 0; s < BlockSplitter::kCharClasses; ++s) {
        tokens += c[s];
        sum += g[c[s]];
        usedChars += c[s] != 0;
    }
    for (unsigned s = BlockSplitter::kCharClasses;
         s < BlockSplitter::kCharClasses + kMaxPositionCodes; ++s) {
        matches += c[s];
        sum += g[c[s]];
        usedPositions += c[s] != 0;
    }
    return std::int64_t{g[tokens]} + g[matches] - static_cast<std::int64_t>(sum) + kFixedTableBits +
           kBitsPerUsedCharClass * usedChars + kBitsPerUsedPosition * usedPositions;
}

} // namespace

// Counted chunk by chunk, into four local histograms in turn.
void BlockSplitter::observe(const Token *tokens, std::size_t from, std::size_t to)
{
    const std::size_t chunks = (to + kChunkTokens - 1) / kChunkTokens;
    if (m_chunks.size() < chunks)
        m_chunks.resize(chunks, ChunkCounts{});
    for (std::size_t first = from; first < to;) {
        const std::size_t k = first / kChunkTokens;
        const std::size_t last = std::min(to, (k + 1) * kChunkTokens);
        std::uint16_t counts[4][kClasses] = {};
        forEachInFourLanes(tokens, first, last, [&](unsigned h, Token t) {
            ++counts[h][kCharClassOf[tokenSymbol(t)]];
            ++counts[h][kCharClasses + tokenSlot(t)];
        });
        ChunkCounts &chunk = m_chunks[k];
        for (unsigned s = 0; s < kClasses; ++s)
            chunk[s] = static_cast<std::uint16_t>(chunk[s] + counts[0][s] + counts[1][s] +
                                                  counts[2][s] + counts[3][s]);
        first = last;
    }
}

const std::vector<std::size_t> &BlockSplitter::split(std::size_t count)
{
    const std::size_t chunks = (count + kChunkTokens - 1) / kChunkTokens;
    assert(chunks <= m_chunks.size());
    m_prefix.resize(chunks + 1);
    m_prefix[0].fill(0);
    for (std::size_t k = 0; k < chunks; ++k)
        for (unsigned s = 0; s < kClasses; ++s)
            m_prefix[k + 1][s] = m_prefix[k][s] + m_chunks[k][s];
    m_ends.clear();
    splitRange(0, chunks);
    m_ends.back() = count;
    return m_ends;
}

void BlockSplitter::forget(std::size_t count)
{
    const std::size_t chunks = (count + kChunkTokens - 1) / kChunkTokens;
    assert(count % kChunkTokens == 0 || chunks >= m_chunks.size());
    m_chunks.erase(m_chunks.begin(), m_chunks.begin() + static_cast<std::ptrdiff_t>(
                                                            std::min(chunks, m_chunks.size())));
}

// Chunks [begin, end) as one block, or cut in two and each side split again.
void BlockSplitter::splitRange(std::size_t begin, std::size_t end)
{
    const std::size_t cut = end - begin >= 2 * kMinBlockChunks ? bestCut(begin, end) : 0;
    if (cut == 0) {
        m_ends.push_back(end * kChunkTokens);
        return;
    }
    splitRange(begin, cut);
    splitRange(cut, end);
}

BlockSplitter::Counts BlockSplitter::counts(std::size_t begin, std::size_t end) const
{
    Counts c;
    for (unsigned s = 0; s < kClasses; ++s)
        c[s] = m_prefix[end][s] - m_prefix[begin][s];
    return c;
}

// The chunk before which chunks [begin, end) are cut into the two sides that cost least, if
// they cost less than the whole; 0 if not. Cuts are tried every kCoarseChunks, then at each
// chunk around the best of those.
std::size_t BlockSplitter::bestCut(std::size_t begin, std::size_t end) const
{
    std::int64_t bestBits = blockBits(counts(begin, end));
    std::size_t cut = 0;
    auto consider = [&](std::size_t at) {
        const std::int64_t bits = blockBits(counts(begin, at)) + blockBits(counts(at, end));
        if (bits < bestBits) {
            bestBits = bits;
            cut = at;
        }
    };
    for (std::size_t at = begin + kMinBlockChunks; at + kMinBlockChunks <= end; at += kCoarseChunks)
        consider(at);
    if (cut == 0)
        return 0;
    const std::size_t coarse = cut;
    const std::size_t first = std::max(begin + kMinBlockChunks, coarse - (kCoarseChunks - 1));
    const std::size_t last = std::min(end - kMinBlockChunks, coarse + (kCoarseChunks - 1));
    for (std::size_t at = first; at <= last; ++at)
        if (at != coarse)
            consider(at);
    return cut;
}

} // namespace lzh::detail
