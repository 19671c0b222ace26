// block_split.h - where the blocks of the static-Huffman encoder end. Every block carries its
// own tables (docs/format.md "7.2 Block layout"), so a boundary pays when the tokens on its
// two sides are coded in fewer bits by two sets of tables than by one, tables included.
#pragma once

#include "encode_static_huffman.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lzh::detail {

// Cuts the collected tokens into blocks by an estimate of the bits each block costs: the
// entropy of its tokens over a few classes (literals by their top four bits, match lengths on
// a log scale, the P codes) plus its tables. A range is cut in two where the estimate of the
// two sides is smallest, if that beats the whole, and each side is looked at again the same
// way. Blocks end on multiples of kChunkTokens; the counts are kept per chunk, taken while
// the tokens are new.
//   m_chunks   class counts of each chunk of the collected tokens, the first chunk first
//   m_prefix   during a split: m_prefix[k] the counts of chunks [0, k)
//   m_ends     the block ends of the last split
class BlockSplitter {
public:
    static constexpr std::size_t kChunkTokens = 128;
    static constexpr std::size_t kMinBlockChunks = 4;

    // Counts tokens[from, to), the newest of the collected tokens (tokens[0] is the first).
    void observe(const Token *tokens, std::size_t from, std::size_t to);
    // Block ends for the first `count` collected tokens, all observed: ascending, the last
    // one `count`, the others multiples of kChunkTokens, kMinBlockChunks chunks or more after
    // the one before (the last block may end inside its last chunk).
    const std::vector<std::size_t> &split(std::size_t count);
    // The first `count` tokens were written: a multiple of kChunkTokens, or all of them.
    void forget(std::size_t count);

    // C symbol classes, then the P codes, the literals' P slot and one spare: a multiple of 8
    // counts, which the compiler adds eight at a time.
    static constexpr unsigned kCharClasses = 16 + 8 + 5;
    static constexpr unsigned kClasses = kCharClasses + kMaxPositionCodes + 2;
    using Counts = std::array<std::uint32_t, kClasses>;

private:
    using ChunkCounts = std::array<std::uint16_t, kClasses>;

    void splitRange(std::size_t begin, std::size_t end);
    std::size_t bestCut(std::size_t begin, std::size_t end) const;
    Counts counts(std::size_t begin, std::size_t end) const;

    std::vector<ChunkCounts> m_chunks;
    std::vector<Counts> m_prefix;
    std::vector<std::size_t> m_ends;
};

} // namespace lzh::detail
