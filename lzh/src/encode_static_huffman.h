// encode_static_huffman.h - the encoder of -lh5-, -lh6- and -lh7- (docs/format.md
// "7. Static-Huffman block format"): a parser turns input into literals and matches,
// collected as a plain token list per block; block boundaries follow changes in the token
// statistics; each block is written with its own optimal length-limited tables.
// The encoder works on one buffer at a time (dictionary + data) and writes whole blocks, so
// its output for a buffer depends on nothing but that buffer.
#pragma once

#include "bit_writer.h"
#include "huffman_encode.h"
#include "lzh/codec.h"
#include "lzh/member.h"
#include "match_finder.h"
#include "portable.h"
#include "static_huffman_format.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace lzh::detail {

enum class Parser : std::uint8_t {
    Greedy,  // take the longest match found at each position
    Lazy,    // also look one position ahead before taking a match
    Lazy2,   // look up to two positions ahead
    Optimal, // minimum-cost path over all matches, costs from the block's own statistics
};

// One compression level. Fields as in zlib's configuration table, plus the parser.
struct LevelConfig {
    Parser parser;
    std::uint16_t depth;     // match candidates examined per search (chain links or tree nodes)
    std::uint16_t nice;      // a match this long ends the search
    std::uint16_t lazy;      // lazy: a match this long is taken without looking ahead;
                             // greedy: the longest match whose inner positions are all indexed
    std::uint16_t good;      // lazy: when the current match is this long, search a quarter as deep
    std::uint8_t passes;     // optimal: parses per block (the first with estimated costs)
    std::uint16_t skipAfter; // greedy: after this many literals in a row, search ever fewer
                             // positions until a match is found again (0: never)
};

const LevelConfig &levelConfig(int level); // level in kMinLevel..kMaxLevel

// The tokens of one block, as the match finder and parser produced them, each in 32 bits:
//   bits 0-8    the C symbol: 0..255 a literal, 256..509 a match of length 3..256
//   bits 9-13   the P slot: a match's position code (docs/format.md "7.2 Block layout",
//               the tokens); kMaxPositionCodes for a literal (a slot no table uses)
//   bits 16-31  a match's offset (distance - 1); 0 for a literal
// The slot is kept so that counting and writing a block need no branch on the token's kind.
using Token = std::uint32_t;

// Position code of an offset: its bit length.
inline unsigned positionCode(std::uint32_t offset)
{
    return static_cast<unsigned>(std::bit_width(offset));
}

inline Token literalToken(std::uint8_t byte)
{
    return byte | kMaxPositionCodes << 9;
}
inline Token matchToken(unsigned length, std::uint32_t distance)
{
    const std::uint32_t offset = distance - 1;
    return (length - kMinMatch + kLiteralCodes) | positionCode(offset) << 9 | offset << 16;
}
inline unsigned tokenSymbol(Token t)
{
    return t & 0x1FF;
}
inline unsigned tokenSlot(Token t)
{
    return (t >> 9) & 0x1F;
}
inline std::uint32_t tokenOffset(Token t)
{
    return t >> 16;
}

class BlockWriter;
class BlockSplitter;

// Encoder state, reused from buffer to buffer.
//   m_shape, m_config  the method and level
//   m_chains/m_trees   the match finder of the level's parser (the other is null)
//   m_tokens           tokens not written yet, the blocks that are still to be chosen;
//                      m_tokens.size() <= kMaxBlockTokens
//   m_splitter         chooses where the blocks of m_tokens end
class StaticHuffmanEncoder {
public:
    StaticHuffmanEncoder(const MethodShape &shape, int level);
    ~StaticHuffmanEncoder();

    // Encodes buf[start, end) as whole blocks appended to `out`; buf[0, start) is the
    // dictionary (only its last window is used). Precondition: end < 2^30. `progress`, when
    // set, is asked with the bytes of buf[start, end) parsed so far about every
    // kProgressStride bytes; once it returns false the encoding stops there and false is
    // returned (what `out` holds then is of no use).
    bool encode(const std::uint8_t *buf, std::size_t start, std::size_t end, BitWriter &out,
                const ProgressCallback &progress = {});

private:
    // Bytes parsed between two questions to the progress callback: a few milliseconds of the
    // slowest level, so that a cancel is seen soon.
    static constexpr std::size_t kProgressStride = std::size_t{64} << 10;

    void primeDictionary(const std::uint8_t *buf, std::size_t start, std::size_t end);
    // The parsers: false when the progress callback stopped them.
    bool parseGreedy(const std::uint8_t *buf, std::size_t start, std::size_t end, BitWriter &out);
    bool parseLazy(const std::uint8_t *buf, std::size_t start, std::size_t end, BitWriter &out,
                   unsigned lookahead);
    bool parseOptimal(const std::uint8_t *buf, std::size_t start, std::size_t end, BitWriter &out);
    // Whether to go on parsing at buffer position `pos`: the callback is asked once pos reaches
    // m_nextQuestion.
    bool keepGoing(std::size_t pos) { return pos < m_nextQuestion || askProgress(pos); }
    bool askProgress(std::size_t pos);

    static constexpr std::size_t kObservationsPerCheck = 512;
    // Appends a token to the block being collected (forced inline: it runs once a token, and
    // the compiler otherwise keeps it out of some parsers' loops).
    LZH_ALWAYS_INLINE void emit(Token token, BitWriter &out)
    {
        m_tokens.push_back(token);
        if (m_tokens.size() - m_checkpoint >= kObservationsPerCheck) [[unlikely]]
            checkBlock(out);
    }
    void checkBlock(BitWriter &out);
    void writeBlocks(BitWriter &out, bool endsPiece);

    MethodShape m_shape;
    LevelConfig m_config;
    std::unique_ptr<HashChains> m_chains;
    std::unique_ptr<BinaryTrees> m_trees;
    std::unique_ptr<BlockWriter> m_blockWriter;
    std::unique_ptr<BlockSplitter> m_splitter;
    std::vector<Token> m_tokens;
    std::size_t m_checkpoint = 0; // tokens at the last check
    // The current encode's progress callback (null when it has none), where its data starts,
    // and the position at which the callback is asked next (never, without one).
    const ProgressCallback *m_progress = nullptr;
    std::size_t m_dataStart = 0;
    std::size_t m_nextQuestion = SIZE_MAX;

    // Cost-based parser state (levels using Parser::Optimal).
    struct OptimalState;
    std::unique_ptr<OptimalState> m_optimal;
};

} // namespace lzh::detail
