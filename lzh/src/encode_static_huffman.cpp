// encode_static_huffman.cpp - parsers, block boundaries and the block writer of the
// static-Huffman encoder. Every block is complete in itself (docs/format.md
// "7.2 Block layout": tables do not carry over), so the only state between blocks is the
// match finder.
#include "encode_static_huffman.h"

#include "block_split.h"

#include "lzh/codec.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdlib>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lzh::detail {

namespace {

// Levels 1..9, tuned on a tar of a mixed tree: 1 the fastest, 5 (the default) about as fast
// as the common deflate level 6, 9 the smallest. Nice lengths stop long searches on highly
// repetitive data, where longer searches buy nothing.
// Level 1 indexes the inner positions of matches up to 24 bytes long: with one slot per hash
// that costs little, and it finds enough more matches to keep the fast -lh7- below deflate's
// fastest level in size; after 16 literals in a row it starts skipping positions (at 64 it
// was 6-8 % slower for 0.06 % of -lh5- and 0.16 % of -lh7-).
// Level 5 follows chains 10 links deep, the lookahead's a quarter as far once the match in
// hand has 5 bytes: against 4 links that makes -lh7- about 2.5 % smaller and -lh5- 1.5 %, at
// about deflate level 6's speed still (14 links: 0.6 % smaller again for a fifth more links).
// Level 9 sits where deeper searches and more passes stop paying: twice its depth saves
// 0.04 % of the output for a fifth more time, twenty times its depth and ten passes 0.2 % for
// 2.5 times.
constexpr std::array<LevelConfig, kMaxLevel + 1> kLevels{{
    {Parser::Greedy, 0, 0, 0, 0, 0, 0}, // unused (level 0 is not a level of these methods)
    {Parser::Greedy, 1, 16, 24, 0, 0, 16},
    {Parser::Greedy, 2, 24, 24, 0, 0, 0},
    {Parser::Greedy, 4, 32, 32, 0, 0, 0},
    {Parser::Lazy, 3, 16, 8, 4, 0, 0},
    {Parser::Lazy, 10, 128, 32, 4, 0, 0},
    {Parser::Lazy, 16, 64, 32, 16, 0, 0},
    {Parser::Lazy2, 64, 128, 128, 64, 0, 0},
    {Parser::Optimal, 16, 64, 0, 0, 2, 0},
    {Parser::Optimal, 48, 256, 0, 0, 3, 0},
}};

// Zero runs in the C table are coded with T symbols 0 (one zero), 1 (3..18 zeros, 4 bits)
// and 2 (20..531 zeros, 9 bits); lengths 1..16 are T symbols 3..18 (docs/format.md
// "7.2 Block layout", C table).
constexpr unsigned kTZero = 0;
constexpr unsigned kTShortRun = 1;
constexpr unsigned kTLongRun = 2;
constexpr unsigned kTLengthBase = 2;

// Bits of one T- or P-table length: 3 bits below 7, else 7 + (len - 7) ones and a zero.
inline void putTableLength(BitWriter &out, unsigned len)
{
    if (len < 7)
        out.put(len, 3);
    else
        out.put(((1u << (len - 4)) - 1) << 1, len - 3);
}

// Worst case of one block's tables in bits: 16 (size) + T (5 + 19 * 13 + 2) + C (9 + 510 *
// (16 + 9)) + P (5 + 17 * 13), rounded up.
constexpr std::size_t kMaxTableBits = 13500;
// Worst case of one token: C code 16 + P code 16 + 15 extra bits.
constexpr std::size_t kMaxTokenBits = 47;

} // namespace

const LevelConfig &levelConfig(int level)
{
    return kLevels[static_cast<std::size_t>(std::clamp(level, kMinLevel, kMaxLevel))];
}

// Writes one block: counts the symbols, builds the three tables, writes them and the tokens.
//   m_cFreq/m_pFreq/m_tFreq   symbol counts of the block being written
//   m_cLen/m_pLen/m_tLen      their code lengths (0 = unused), m_*Code the canonical codes
//   m_runs                    the C table as T symbols, each with its extra-bits value
class BlockWriter {
public:
    explicit BlockWriter(const MethodShape &shape) : m_shape(shape) {}

    // Writes tokens[0, count) as one block. `endsPiece`: nothing of this piece follows the
    // block, and perhaps nothing of the stream either (see endSafely).
    void write(const Token *tokens, std::size_t count, BitWriter &out, bool endsPiece)
    {
        assert(count > 0 && count <= kMaxBlockTokens);
        countSymbols(tokens, count);
        unsigned cUsed =
            lengthLimitedCode(m_cFreq.data(), kCharCodes, kMaxCodeBits, m_cLen.data(), m_scratch);
        unsigned pUsed = lengthLimitedCode(m_pFreq.data(), m_shape.positionCodes, kMaxCodeBits,
                                           m_pLen.data(), m_scratch);
        // One black-box reader rejects the single-symbol form of the C table when its symbol
        // is a literal (it accepts a match length there); two 1-bit codes cost 1 bit a token.
        if (cUsed == 1 && singleUsed(m_cFreq.data(), kCharCodes) < kLiteralCodes)
            cUsed = pairUp(m_cLen.data(), singleUsed(m_cFreq.data(), kCharCodes));
        if (endsPiece && !endSafely(tokens[count - 1], count, cUsed, pUsed)) {
            // Cheaper to give the last token a block of its own (endSafely gives it 1-bit
            // codes there).
            write(tokens, count - 1, out, false);
            write(tokens + count - 1, 1, out, true);
            return;
        }
        out.reserve(kMaxTableBits + count * kMaxTokenBits);
        out.put(static_cast<std::uint32_t>(count), 16);
        if (cUsed == 1) {
            // Single-symbol form for C; T is unused then and written single with 0, as
            // archives in the wild have it (docs/format.md "7.3 Canonical code assignment").
            const unsigned only = singleUsed(m_cFreq.data(), kCharCodes);
            out.put(0, kLengthCountBits);
            out.put(0, kLengthCountBits);
            out.put(0, kCharCountBits);
            out.put(only, kCharCountBits);
        } else {
            writeCharTable(out);
        }
        if (pUsed <= 1) {
            const unsigned only = pUsed ? singleUsed(m_pFreq.data(), m_shape.positionCodes) : 0;
            out.put(0, m_shape.positionCountBits);
            out.put(only, m_shape.positionCountBits);
        } else {
            writeLengths(out, m_pLen.data(), m_shape.positionCodes, m_shape.positionCountBits,
                         false);
        }
        // A single-symbol table has all lengths 0, so its codes come out 0 too: writing a
        // token then adds no bits for it.
        canonicalCodes(m_cLen.data(), kCharCodes, m_cCode.data());
        canonicalCodes(m_pLen.data(), m_shape.positionCodes, m_pCode.data());
        writeTokens(tokens, count, out);
    }

private:
    // Some readers decode a code by first looking at as many bits as the table's longest
    // code, and fail when the data ends before those bits. Past the stream's last token
    // there is at most a started byte, so the last token must itself hold enough bits from
    // the start of each of its codes: its C code plus what follows (P code, extra bits) at
    // least the longest C length, its P code plus extra bits at least the longest P length,
    // and no zero-bit single-symbol code at all. Fixes: swap the last token's lengths with
    // longer ones (a permutation of the lengths: the code stays complete), or turn a
    // single-symbol table into two 1-bit codes. Returns false when these cost more than
    // giving the last token a block of its own (which then gets 1-bit codes).
    bool endSafely(Token last, std::size_t count, unsigned &cUsed, unsigned &pUsed)
    {
        // A one-token block: size, T single, C and P tables of two 1-bit codes each, ~2 bits
        // of codes; rounded up.
        constexpr std::uint64_t kSplitBits = 16 + 2 * kLengthCountBits + 40;
        const unsigned sym = tokenSymbol(last);
        const bool match = sym >= kLiteralCodes;
        const unsigned p = match ? tokenSlot(last) : 0;
        const unsigned extra = p > 1 ? p - 1 : 0;
        std::uint64_t cost = 0;
        int pPartner = -1;
        int cPartner = -1;
        bool pairP = false;
        bool pairC = false;
        unsigned pBits = 0;
        if (match) {
            pBits = m_pLen[p];
            const unsigned longest =
                *std::max_element(m_pLen.begin(), m_pLen.begin() + m_shape.positionCodes);
            if (pUsed == 1) {
                pairP = true;
                cost += m_pFreq[p];
                pBits = 1;
            } else if (pBits + extra < longest) {
                pPartner = cheapestPartner(m_pFreq.data(), m_pLen.data(), m_shape.positionCodes, p,
                                           longest - extra, cost);
                pBits = m_pLen[static_cast<unsigned>(pPartner)];
            }
        }
        const unsigned rest = pBits + extra;
        const unsigned longest = *std::max_element(m_cLen.begin(), m_cLen.end());
        if (cUsed == 1) {
            pairC = true;
            cost += count;
        } else if (m_cLen[sym] + rest < longest) {
            cPartner = cheapestPartner(m_cFreq.data(), m_cLen.data(), kCharCodes, sym,
                                       longest - rest, cost);
        }
        if (cost > kSplitBits && count > 1)
            return false;
        if (pairP)
            pUsed = pairUp(m_pLen.data(), p);
        if (pPartner >= 0)
            std::swap(m_pLen[p], m_pLen[static_cast<unsigned>(pPartner)]);
        if (pairC)
            cUsed = pairUp(m_cLen.data(), sym);
        if (cPartner >= 0)
            std::swap(m_cLen[sym], m_cLen[static_cast<unsigned>(cPartner)]);
        return true;
    }

    // Replaces a single-symbol table (all lengths 0) by two 1-bit codes: `sym` and a symbol
    // that never occurs. Returns the new number of used symbols.
    static unsigned pairUp(std::uint8_t *len, unsigned sym)
    {
        len[sym] = 1;
        len[sym == 0 ? 1 : 0] = 1;
        return 2;
    }

    // The symbol whose length, given to `sym` in exchange for sym's, makes sym's code at least
    // `atLeast` bits, at the least extra cost; adds that cost (in bits) to `cost`.
    static int cheapestPartner(const std::uint32_t *freq, const std::uint8_t *len, unsigned n,
                               unsigned sym, unsigned atLeast, std::uint64_t &cost)
    {
        int best = -1;
        std::uint64_t bestCost = ~std::uint64_t{0};
        for (unsigned s = 0; s < n; ++s) {
            if (s == sym || len[s] < atLeast || len[s] == 0)
                continue;
            // Optimal lengths never give a rarer symbol a shorter code, so this is >= 0.
            const std::uint64_t c =
                std::uint64_t{freq[sym] - std::min(freq[sym], freq[s])} * (len[s] - len[sym]);
            if (c < bestCost) {
                bestCost = c;
                best = static_cast<int>(s);
            }
        }
        assert(best >= 0);
        cost += bestCost;
        return best;
    }

    static unsigned singleUsed(const std::uint32_t *freq, unsigned n)
    {
        for (unsigned s = 0; s < n; ++s)
            if (freq[s])
                return s;
        return 0;
    }

    // Literals count in P slot kMaxPositionCodes, which no table uses. Four histograms in
    // turn; a quarter of a block fits 16 bits.
    void countSymbols(const Token *tokens, std::size_t count)
    {
        std::uint16_t c[4][kCharCodes] = {};
        std::uint16_t p[4][kMaxPositionCodes + 1] = {};
        forEachInFourLanes(tokens, 0, count, [&](unsigned h, Token t) {
            ++c[h][tokenSymbol(t)];
            ++p[h][tokenSlot(t)];
        });
        for (unsigned s = 0; s < kCharCodes; ++s)
            m_cFreq[s] = std::uint32_t{c[0][s]} + c[1][s] + c[2][s] + c[3][s];
        for (unsigned s = 0; s <= kMaxPositionCodes; ++s)
            m_pFreq[s] = std::uint32_t{p[0][s]} + p[1][s] + p[2][s] + p[3][s];
    }

    // T-table or P-table lengths: count, then each length; the T table skips up to three
    // zero entries after entry 2 with a 2-bit count.
    static void writeLengths(BitWriter &out, const std::uint8_t *len, unsigned n,
                             unsigned countBits, bool skipAfterThird)
    {
        while (n > 0 && len[n - 1] == 0)
            --n;
        out.put(n, countBits);
        for (unsigned i = 0; i < n; ++i) {
            putTableLength(out, len[i]);
            if (skipAfterThird && i == 2) {
                unsigned zeros = 0;
                while (zeros < 3 && i + 1 + zeros < n && len[i + 1 + zeros] == 0)
                    ++zeros;
                out.put(zeros, 2);
                i += zeros;
            }
        }
    }

    void writeCharTable(BitWriter &out)
    {
        unsigned n = kCharCodes;
        while (n > 0 && m_cLen[n - 1] == 0)
            --n;
        // The C lengths as T symbols (with the extra bits of the run symbols).
        m_runs.clear();
        m_tFreq.fill(0);
        auto add = [this](unsigned sym, unsigned extra) {
            m_runs.push_back({static_cast<std::uint8_t>(sym), static_cast<std::uint16_t>(extra)});
            ++m_tFreq[sym];
        };
        for (unsigned i = 0; i < n;) {
            if (m_cLen[i] != 0) {
                add(m_cLen[i] + kTLengthBase, 0);
                ++i;
                continue;
            }
            unsigned run = 0;
            while (i + run < n && m_cLen[i + run] == 0)
                ++run;
            i += run;
            if (run <= 2) {
                for (unsigned k = 0; k < run; ++k)
                    add(kTZero, 0);
            } else if (run <= 18) {
                add(kTShortRun, run - 3);
            } else if (run == 19) {
                add(kTZero, 0);
                add(kTShortRun, 15);
            } else {
                add(kTLongRun, run - 20); // n <= 510 keeps run - 20 within 9 bits
            }
        }
        const unsigned tUsed =
            lengthLimitedCode(m_tFreq.data(), kLengthCodes, kMaxCodeBits, m_tLen.data(), m_scratch);
        if (tUsed == 1) {
            out.put(0, kLengthCountBits);
            out.put(singleUsed(m_tFreq.data(), kLengthCodes), kLengthCountBits);
        } else {
            canonicalCodes(m_tLen.data(), kLengthCodes, m_tCode.data());
            writeLengths(out, m_tLen.data(), kLengthCodes, kLengthCountBits, true);
        }
        out.put(n, kCharCountBits);
        for (const Run &r : m_runs) {
            if (tUsed > 1)
                out.put(m_tCode[r.sym], m_tLen[r.sym]);
            if (r.sym == kTShortRun)
                out.put(r.extra, 4);
            else if (r.sym == kTLongRun)
                out.put(r.extra, kCharCountBits);
        }
    }

    // Extra bits after each P code: p - 1 for p >= 2; none for the literals' slot.
    static constexpr auto kExtraBits = [] {
        std::array<std::uint8_t, kMaxPositionCodes + 1> e{};
        for (unsigned p = 2; p < kMaxPositionCodes; ++p)
            e[p] = static_cast<std::uint8_t>(p - 1);
        return e;
    }();

    // One put per token, without a branch on its kind: a literal takes the P code of slot
    // kMaxPositionCodes, which has no bits, and has no extra bits (offset 0). The codes are
    // first packed into local tables, which no store through the output can alias, so the
    // loop loads two entries a token and keeps everything else in registers:
    //   C entry   code << 8 | length
    //   P entry   the mask of its extra bits << 40 | its length with them << 32 | its code
    //             shifted above them: the offset's low bits go in with one and and one or
    void writeTokens(const Token *tokens, std::size_t count, BitWriter &out)
    {
        std::uint32_t cEntry[kCharCodes];
        std::uint64_t pEntry[kMaxPositionCodes + 1];
        for (unsigned s = 0; s < kCharCodes; ++s)
            cEntry[s] = std::uint32_t{m_cCode[s]} << 8 | m_cLen[s];
        for (unsigned s = 0; s < kMaxPositionCodes; ++s) {
            const unsigned extra = kExtraBits[s];
            pEntry[s] = std::uint64_t{(1u << extra) - 1} << 40 |
                        std::uint64_t{m_pLen[s] + extra} << 32 | std::uint32_t{m_pCode[s]} << extra;
        }
        pEntry[kMaxPositionCodes] = 0;
        out.flushBytes();
        BitWriter::Run run = out.beginRun();
        for (std::size_t i = 0; i < count; ++i) {
            const Token t = tokens[i];
            const std::uint32_t c = cEntry[tokenSymbol(t)];
            const std::uint64_t p = pEntry[tokenSlot(t)];
            const unsigned pBits = (p >> 32) & 0xFF;
            const std::uint64_t position =
                static_cast<std::uint32_t>(p) | (tokenOffset(t) & (p >> 40));
            run.put(std::uint64_t{c >> 8} << pBits | position, (c & 0xFF) + pBits);
        }
        out.endRun(run);
    }

    struct Run {
        std::uint8_t sym;
        std::uint16_t extra;
    };

    MethodShape m_shape;
    std::array<std::uint32_t, kCharCodes> m_cFreq{};
    std::array<std::uint32_t, kMaxPositionCodes + 1> m_pFreq{}; // + the slot of literals
    std::array<std::uint32_t, kLengthCodes> m_tFreq{};
    std::array<std::uint8_t, kCharCodes> m_cLen{};
    std::array<std::uint8_t, kMaxPositionCodes + 1> m_pLen{}; // + the empty slot of literals
    std::array<std::uint8_t, kLengthCodes> m_tLen{};
    std::array<std::uint16_t, kCharCodes> m_cCode{};
    std::array<std::uint16_t, kMaxPositionCodes + 1> m_pCode{};
    std::array<std::uint16_t, kLengthCodes> m_tCode{};
    std::vector<Run> m_runs;
    HuffmanScratch m_scratch;
};

StaticHuffmanEncoder::StaticHuffmanEncoder(const MethodShape &shape, int level)
    : m_shape(shape), m_config(levelConfig(level)),
      m_blockWriter(std::make_unique<BlockWriter>(shape)),
      m_splitter(std::make_unique<BlockSplitter>())
{
    if (m_config.parser == Parser::Optimal)
        m_trees = std::make_unique<BinaryTrees>(shape.windowSize());
    else
        m_chains = std::make_unique<HashChains>(shape.windowSize(), m_config.depth > 1,
                                                m_config.parser != Parser::Greedy);
    m_tokens.reserve(kMaxBlockTokens);
}

StaticHuffmanEncoder::~StaticHuffmanEncoder() = default;

bool StaticHuffmanEncoder::encode(const std::uint8_t *buf, std::size_t start, std::size_t end,
                                  BitWriter &out, const ProgressCallback &progress)
{
    if (start == end)
        return true;
    m_tokens.clear();
    m_checkpoint = 0;
    m_progress = progress ? &progress : nullptr;
    m_dataStart = start;
    m_nextQuestion = progress ? start + kProgressStride : SIZE_MAX;
    primeDictionary(buf, start, end);
    bool parsed = false;
    switch (m_config.parser) {
    case Parser::Greedy:
        parsed = parseGreedy(buf, start, end, out);
        break;
    case Parser::Lazy:
        parsed = parseLazy(buf, start, end, out, 1);
        break;
    case Parser::Lazy2:
        parsed = parseLazy(buf, start, end, out, 2);
        break;
    case Parser::Optimal:
        parsed = parseOptimal(buf, start, end, out);
        break;
    }
    m_progress = nullptr;
    if (parsed && !m_tokens.empty())
        writeBlocks(out, true);
    if (!parsed) {
        // The next buffer starts with no tokens and no counts of them.
        m_splitter->forget(m_tokens.size());
        m_tokens.clear();
    }
    return parsed;
}

bool StaticHuffmanEncoder::askProgress(std::size_t pos)
{
    m_nextQuestion = pos + kProgressStride;
    return (*m_progress)(pos - m_dataStart);
}

namespace {

// Calls use(finder) with what `chains` searches with: the chains themselves, or its slot table
// hashing searchBytes() bytes, a value (see SlotTable). Each kind has a call of its own, so a
// loop in `use` is compiled once for each and tests the kind not at all.
template <class Use>
LZH_ALWAYS_INLINE auto withFinder(HashChains &chains, Use use)
{
    if (chains.chained())
        return use(chains);
    if (chains.searchBytes() == 4)
        return use(chains.slotTable<4>());
    return use(chains.slotTable<5>());
}

} // namespace

void StaticHuffmanEncoder::primeDictionary(const std::uint8_t *buf, std::size_t start,
                                           std::size_t end)
{
    const std::size_t window = m_shape.windowSize();
    const std::size_t first = start > window ? start - window : 0;
    if (m_chains) {
        m_chains->reset(end - first);
        const std::size_t bytes = m_chains->searchBytes();
        const std::size_t last = std::min(start, end >= bytes ? end - bytes + 1 : 0);
        if (first < last)
            withFinder(*m_chains, [&](auto &&finder) { finder.insertRange(buf, first, last); });
    }
    if (m_trees) {
        m_trees->reset(end - first);
        for (std::size_t p = first; p < start && p + 4 <= end; ++p) {
            const unsigned maxLen =
                static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, end - p));
            const unsigned nice = std::min<unsigned>(m_config.nice, maxLen);
            (void)m_trees->findAndInsert(buf, static_cast<std::int32_t>(p), maxLen, m_config.depth,
                                         nice, nullptr);
        }
    }
}

// Every kObservationsPerCheck tokens: the new tokens are counted for the splitter, and once
// the collected tokens would soon outgrow the 16-bit count, blocks are written.
void StaticHuffmanEncoder::checkBlock(BitWriter &out)
{
    m_splitter->observe(m_tokens.data(), m_checkpoint, m_tokens.size());
    m_checkpoint = m_tokens.size();
    if (m_tokens.size() + kObservationsPerCheck > kMaxBlockTokens)
        writeBlocks(out, false);
}

// Writes the collected tokens as the blocks the splitter chooses. Unless the piece ends here,
// the last of them stays collected if it is short enough to grow: it may go on with the
// tokens that follow, while a long one would soon be cut at the count's limit anyway.
void StaticHuffmanEncoder::writeBlocks(BitWriter &out, bool endsPiece)
{
    m_splitter->observe(m_tokens.data(), m_checkpoint, m_tokens.size());
    const std::vector<std::size_t> &ends = m_splitter->split(m_tokens.size());
    const std::size_t lastLength = ends.size() > 1 ? ends.back() - ends[ends.size() - 2] : 0;
    const bool keepLast = !endsPiece && lastLength > 0 && lastLength <= kMaxBlockTokens / 2;
    const std::size_t blocks = keepLast ? ends.size() - 1 : ends.size();
    std::size_t begin = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
        m_blockWriter->write(m_tokens.data() + begin, ends[b] - begin, out,
                             endsPiece && b + 1 == blocks);
        begin = ends[b];
    }
    m_splitter->forget(begin);
    m_tokens.erase(m_tokens.begin(), m_tokens.begin() + static_cast<std::ptrdiff_t>(begin));
    m_checkpoint = m_tokens.size();
}

namespace {

// The greedy parser's state between runs: where it is and how many literals in a row it has
// just emitted.
struct GreedyCursor {
    std::size_t pos;
    std::size_t misses;
};

// Greedy parsing of buf[cur.pos, searchEnd) into tokens[0, room), until either is used up;
// returns the number of tokens written. The loop calls nothing out of line and writes its
// tokens to a local array, so the compiler keeps the finder's tables and the level's
// parameters in registers (a call or a store through the token vector would make it reload
// them at every position). Literals in a row: past skipAfter, 1 + (misses - skipAfter) / 16
// positions go by per search, so data without matches (compressed files) costs little time.
// One copy for each kind of finder (withFinder): a test of the kind at every position would
// cost the loop registers it needs. `Finder` is HashChains & or a SlotTable, taken by value.
template <class Finder>
std::size_t greedyRun(Finder finder, const LevelConfig &config, const std::uint8_t *buf,
                      std::size_t end, std::size_t searchEnd, GreedyCursor &cur, Token *tokens,
                      std::size_t room)
{
    constexpr bool kChained = std::is_same_v<Finder, HashChains &>;
    const unsigned depth = config.depth;
    const unsigned nice = config.nice;
    const unsigned insertUpTo = config.lazy;
    const std::size_t skipAfter = config.skipAfter;
    std::size_t pos = cur.pos;
    std::size_t misses = cur.misses;
    std::size_t n = 0;
    while (pos < searchEnd && n < room) {
        const unsigned maxLen = static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, end - pos));
        Match m;
        if constexpr (kChained)
            m = finder.findAndInsert(buf, static_cast<std::int32_t>(pos), kMinMatch - 1, maxLen,
                                     depth, nice);
        else
            m = finder.find(buf, static_cast<std::int32_t>(pos), maxLen);
        if (m.length == 0) {
            std::size_t step = 1;
            if (skipAfter && ++misses > skipAfter)
                step = std::min({1 + (misses - skipAfter) / 16, searchEnd - pos, room - n});
            for (std::size_t k = 0; k < step; ++k)
                tokens[n++] = literalToken(buf[pos + k]);
            pos += step;
            continue;
        }
        misses = 0;
        tokens[n++] = matchToken(m.length, m.distance);
        const std::size_t next = pos + m.length;
        if (m.length <= insertUpTo)
            finder.insertRange(buf, pos + 1, std::min(next, searchEnd));
        pos = next;
    }
    cur = GreedyCursor{pos, misses};
    return n;
}

} // namespace

// Runs of the greedy parser, each up to the next block check, so that the check sees the
// same number of tokens as with emit().
bool StaticHuffmanEncoder::parseGreedy(const std::uint8_t *buf, std::size_t start, std::size_t end,
                                       BitWriter &out)
{
    // The last bytes, too few for a search, are always literals.
    const std::size_t readable = m_chains->searchBytes();
    const std::size_t searchEnd = end >= readable ? end - readable + 1 : 0;
    GreedyCursor cur{start, 0};
    Token run[kObservationsPerCheck];
    while (cur.pos < searchEnd) {
        if (!keepGoing(cur.pos))
            return false;
        const std::size_t room = m_checkpoint + kObservationsPerCheck - m_tokens.size();
        const std::size_t n = withFinder(*m_chains, [&]<class Finder>(Finder &&finder) {
            return greedyRun<Finder>(std::forward<Finder>(finder), m_config, buf, end, searchEnd,
                                     cur, run, room);
        });
        m_tokens.insert(m_tokens.end(), run, run + n);
        if (m_tokens.size() - m_checkpoint >= kObservationsPerCheck)
            checkBlock(out);
    }
    for (std::size_t pos = cur.pos; pos < end; ++pos)
        emit(literalToken(buf[pos]), out);
    return true;
}

// Lazy matching: having found a match at pos, search pos+1 (and pos+2 with lookahead 2); a
// match there worth more than the one at pos and the literals given up for it (matchGain;
// a literal costs what a matched byte saves) makes pos a literal. Every position is inserted
// exactly once, by the search at it or after the match covering it.
bool StaticHuffmanEncoder::parseLazy(const std::uint8_t *buf, std::size_t start, std::size_t end,
                                     BitWriter &out, unsigned lookahead)
{
    HashChains &chains = *m_chains;
    const std::size_t searchEnd = end >= 4 ? end - 3 : 0;
    auto search = [&](std::size_t p, unsigned better) {
        const unsigned maxLen = static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, end - p));
        const unsigned depth = better >= m_config.good ? m_config.depth / 4 + 1 : m_config.depth;
        return chains.findAndInsert(buf, static_cast<std::int32_t>(p), better, maxLen, depth,
                                    m_config.nice);
    };
    std::size_t pos = start;
    // The positions up to the next question to the progress callback in a loop of their own,
    // so that the loop over positions has no more to test.
    while (pos < searchEnd) {
        if (!keepGoing(pos))
            return false;
        const std::size_t stretchEnd = std::min(searchEnd, m_nextQuestion);
        while (pos < stretchEnd) {
            Match cur = search(pos, kMinMatch - 1);
            if (cur.length == 0) {
                emit(literalToken(buf[pos]), out);
                ++pos;
                continue;
            }
            // pos + ahead is the last position searched so far.
            unsigned ahead = 0;
            while (cur.length < m_config.lazy && ahead < lookahead && pos + ahead + 1 < searchEnd) {
                // Only matches as long as cur plus the literals given up are looked for: a
                // shorter one would have to be over twelve bits nearer to win.
                const Match next = search(pos + ahead + 1, cur.length + ahead - 1);
                ++ahead;
                const int giveUp = static_cast<int>(ahead) * kBitsPerMatchedByte;
                if (next.length != 0 && matchGain(next.length, next.distance) >
                                            matchGain(cur.length, cur.distance) + giveUp) {
                    for (unsigned k = 0; k < ahead; ++k)
                        emit(literalToken(buf[pos + k]), out);
                    pos += ahead;
                    ahead = 0;
                    cur = next;
                }
            }
            emit(matchToken(cur.length, cur.distance), out);
            const std::size_t matchEnd = pos + cur.length;
            chains.insertRange(buf, pos + ahead + 1, std::min(matchEnd, searchEnd));
            pos = matchEnd;
        }
    }
    for (; pos < end; ++pos)
        emit(literalToken(buf[pos]), out);
    return true;
}

namespace {

// The smallest a[k] + b[k] for k in [0, count), each sum below 2^31; ~0 for count 0. Four
// sums at a time where the processor has 128-bit integer vectors: the cost-based parser
// spends most of its pricing here, on the lengths of every match. The last four sums are
// taken from count - 4 on, overlapping those before, which a minimum does not mind.
std::uint32_t smallestSum(const std::uint32_t *a, const std::uint32_t *b, unsigned count)
{
#if defined(__SSE2__)
    if (count >= 4) {
        auto sumAt = [a, b](unsigned k) {
            return _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + k)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + k)));
        };
        auto smaller = [](__m128i x, __m128i y) {
            const __m128i less = _mm_cmplt_epi32(x, y);
            return _mm_or_si128(_mm_and_si128(less, x), _mm_andnot_si128(less, y));
        };
        __m128i lanes = sumAt(0);
        for (unsigned k = 4; k + 4 <= count; k += 4)
            lanes = smaller(sumAt(k), lanes);
        lanes = smaller(sumAt(count - 4), lanes);
        lanes = smaller(_mm_shuffle_epi32(lanes, _MM_SHUFFLE(1, 0, 3, 2)), lanes);
        lanes = smaller(_mm_shuffle_epi32(lanes, _MM_SHUFFLE(2, 3, 0, 1)), lanes);
        return static_cast<std::uint32_t>(_mm_cvtsi128_si32(lanes));
    }
#endif
    std::uint32_t smallest = ~0u;
    for (unsigned k = 0; k < count; ++k)
        smallest = std::min(smallest, a[k] + b[k]);
    return smallest;
}

// How often each C symbol and each P slot occurs in some tokens.
struct SymbolCounts {
    std::array<std::uint32_t, kCharCodes> c{};
    std::array<std::uint32_t, kMaxPositionCodes + 1> p{}; // + the slot of literals
    void add(Token t)
    {
        ++c[tokenSymbol(t)];
        ++p[tokenSlot(t)];
    }
};

} // namespace

// Cost-based parsing. The data is parsed in segments: first every position's matches are
// collected from the binary trees (each the nearest of its length, so a length between two
// found ones is best taken with the longer one's distance), then the cheapest path through
// the segment is found backwards, with symbol costs from the code lengths that the block
// being collected would get with the segment's path added: before the first pass of a
// segment its path is guessed to be like the previous segment's, later passes re-price with
// the path of the pass before. The costs so follow the tables the tokens will be written
// with, block by block.
//   matches/matchStart   the segment's matches; those of position i are
//                        matches[matchStart[i] .. matchStart[i + 1])
//   cost[i]              bits from position i to the segment's end on the cheapest path,
//                        as a step key (below) with no step
//   choiceLength[i]      the first step of that path (1 = literal), choiceDistance[i] its
//                        distance
//   path                 the symbol counts of the path last chosen, pathTokens its tokens
//   block                the symbol counts of the encoder's block being collected
//   literalCost[b]       bits of literal b; lengthKey[len] the bits of length len's C symbol
//                        as a step key of len; positionCost[p] the bits of position code p and
//                        its extra bits, as a step key of no step (0 in the low bits)
// A step key is bits << kStepBits | kMaxMatch - the step's length: comparing keys compares the
// bits and, between equal bits, prefers the longer step. Fewer tokens for the same bits leave
// the counts more uneven and so the tables cheaper (0.1 % smaller output than preferring the
// shorter step).
struct StaticHuffmanEncoder::OptimalState {
    static constexpr std::size_t kSegmentSize = 32768;
    static constexpr unsigned kMaxMatchesPerPosition = 24;
    static constexpr unsigned kStepBits = 9;
    static constexpr std::uint32_t kStepMask = (1u << kStepBits) - 1;

    static constexpr std::uint32_t stepKey(std::uint32_t bits, unsigned length)
    {
        return bits << kStepBits | (kMaxMatch - length);
    }
    static constexpr unsigned stepLength(std::uint32_t key)
    {
        return kMaxMatch - (key & kStepMask);
    }

    std::vector<Match> matches;
    std::vector<std::uint32_t> matchStart;
    std::vector<std::uint32_t> cost;
    std::vector<std::uint16_t> choiceLength;
    std::vector<std::uint32_t> choiceDistance;
    std::vector<Match> found;
    SymbolCounts path;
    std::size_t pathTokens = 0;
    SymbolCounts block;
    std::array<std::uint32_t, kLiteralCodes> literalCost{};
    std::array<std::uint32_t, kMaxMatch + 1> lengthKey{};
    std::array<std::uint32_t, kMaxPositionCodes> positionCost{};
    std::array<std::uint8_t, kCharCodes> lengths{};
    HuffmanScratch scratch;

    // Fills matches/matchStart for buf[segStart, segEnd), buf[0, end) being readable. The
    // trees are searched with the same nice length everywhere (only the data's end shortens
    // it): a search that stops at the nice length leaves the trees ordered on that many bytes
    // only, and a later search with a longer limit would trust more.
    void collectMatches(BinaryTrees &trees, const LevelConfig &config, const std::uint8_t *buf,
                        std::size_t segStart, std::size_t segEnd, std::size_t end)
    {
        const std::size_t searchEnd = end >= 4 ? end - 3 : 0;
        const std::size_t n = segEnd - segStart;
        found.resize(kMaxMatch + 1);
        matches.clear();
        matchStart.assign(n + 1, 0);
        std::size_t skipUntil = segStart;
        for (std::size_t p = segStart; p < segEnd; ++p) {
            matchStart[p - segStart] = static_cast<std::uint32_t>(matches.size());
            if (p >= searchEnd)
                continue;
            const unsigned maxLen =
                static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, end - p));
            const unsigned nice = std::min<unsigned>(config.nice, maxLen);
            // Inside a match of nice length: index the position, do not search from it.
            Match *out = p < skipUntil ? nullptr : found.data();
            const unsigned k = trees.findAndInsert(buf, static_cast<std::int32_t>(p), maxLen,
                                                   config.depth, nice, out);
            if (k > 0 && found[k - 1].length >= nice)
                skipUntil = p + found[k - 1].length;
            keepLongest(k, static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, segEnd - p)));
        }
        matchStart[n] = static_cast<std::uint32_t>(matches.size());
    }

    // Keeps the longest few of found[0, k), cut to `room` bytes; lengths stay increasing.
    void keepLongest(unsigned k, unsigned room)
    {
        const std::size_t first = matches.size();
        for (unsigned i = k > kMaxMatchesPerPosition ? k - kMaxMatchesPerPosition : 0; i < k; ++i) {
            Match m = found[i];
            if (m.length > room)
                m.length = static_cast<std::uint16_t>(room);
            if (m.length < kMinMatch)
                continue;
            if (matches.size() > first && matches.back().length >= m.length)
                break;
            matches.push_back(m);
        }
    }

    // One pass over the segment seg[0, n) with the current costs: fills cost and the choices
    // from the end backwards.
    void findCheapestPath(const std::uint8_t *seg, std::size_t n)
    {
        cost.resize(n + 1);
        choiceLength.resize(n + 1);
        choiceDistance.resize(n + 1);
        cost[n] = 0;
        for (std::size_t i = n; i-- > 0;) {
            std::uint32_t distance = 0;
            const std::uint32_t key = cheapestStep(seg, i, distance);
            cost[i] = key & ~kStepMask;
            choiceLength[i] = static_cast<std::uint16_t>(stepLength(key));
            choiceDistance[i] = distance;
        }
    }

    // The step key of the cheapest path from position i, given those from every later
    // position; `distance` is set to its match's distance (left alone for a literal).
    std::uint32_t cheapestStep(const std::uint8_t *seg, std::size_t i,
                               std::uint32_t &distance) const
    {
        std::uint32_t best = stepKey(literalCost[seg[i]], 1) + cost[i + 1];
        const std::uint32_t *after = cost.data() + i;
        unsigned len = kMinMatch;
        for (std::uint32_t m = matchStart[i]; m < matchStart[i + 1]; ++m) {
            const Match &mt = matches[m];
            const std::uint32_t cheapest =
                smallestSum(lengthKey.data() + len, after + len, mt.length + 1u - len);
            len = mt.length + 1u;
            const std::uint32_t key = cheapest + positionCost[positionCode(mt.distance - 1)];
            if (key < best) {
                best = key;
                distance = mt.distance;
            }
        }
        return best;
    }

    // Costs for the tokens of the block with those of the path added. Costs are code
    // lengths of these counts, each scaled and raised by one, so that symbols not seen yet
    // are expensive but not forbidden.
    void priceBlockAndPath(unsigned positionCodes)
    {
        SymbolCounts counts = block;
        for (unsigned s = 0; s < kCharCodes; ++s)
            counts.c[s] += path.c[s];
        for (unsigned s = 0; s < positionCodes; ++s)
            counts.p[s] += path.p[s];
        setCosts(counts, positionCodes);
    }

    // Brings `block` up to date after the path was emitted: the encoder's block has either
    // grown by the path, or been written and restarted with `tokens`.
    void followBlock(const std::vector<Token> &tokens, std::size_t sizeBefore)
    {
        if (tokens.size() == sizeBefore + pathTokens) {
            for (unsigned s = 0; s < kCharCodes; ++s)
                block.c[s] += path.c[s];
            for (unsigned s = 0; s <= kMaxPositionCodes; ++s)
                block.p[s] += path.p[s];
            return;
        }
        block = SymbolCounts{};
        for (const Token t : tokens)
            block.add(t);
    }

    void setCosts(const SymbolCounts &counts, unsigned positionCodes)
    {
        std::array<std::uint32_t, kCharCodes> smoothed{};
        for (unsigned s = 0; s < kCharCodes; ++s)
            smoothed[s] = counts.c[s] * 4 + 1;
        (void)lengthLimitedCode(smoothed.data(), kCharCodes, kMaxCodeBits, lengths.data(), scratch);
        for (unsigned b = 0; b < kLiteralCodes; ++b)
            literalCost[b] = lengths[b];
        for (unsigned len = kMinMatch; len <= kMaxMatch; ++len)
            lengthKey[len] = stepKey(lengths[len - kMinMatch + kLiteralCodes], len);
        for (unsigned s = 0; s < positionCodes; ++s)
            smoothed[s] = counts.p[s] * 4 + 1;
        (void)lengthLimitedCode(smoothed.data(), positionCodes, kMaxCodeBits, lengths.data(),
                                scratch);
        for (unsigned s = 0; s < positionCodes; ++s)
            positionCost[s] = (lengths[s] + (s > 1 ? s - 1 : 0)) << kStepBits;
    }

    // Before any tokens: literals by the segment's byte frequencies, matches by a flat guess
    // (a length symbol about as dear as a literal, nearer positions cheaper).
    void initialCosts(const std::uint8_t *data, std::size_t size, unsigned positionCodes)
    {
        SymbolCounts guess;
        for (std::size_t i = 0; i < size; ++i)
            ++guess.c[data[i]];
        const std::uint32_t expected = static_cast<std::uint32_t>(size / 16 + 1);
        for (unsigned s = kLiteralCodes; s < kCharCodes; ++s)
            guess.c[s] = s < kLiteralCodes + 16 ? expected / 16 : expected / 512;
        for (unsigned s = 0; s < positionCodes; ++s)
            guess.p[s] = expected / positionCodes + 1;
        setCosts(guess, positionCodes);
    }

    // Walks the chosen path through the segment `seg` of n bytes, counting its tokens into
    // `path` and passing each to `f`.
    template <typename F>
    void walkPath(const std::uint8_t *seg, std::size_t n, F &&f)
    {
        path = SymbolCounts{};
        pathTokens = 0;
        for (std::size_t i = 0; i < n; ++pathTokens) {
            const unsigned len = choiceLength[i];
            const Token t = len == 1 ? literalToken(seg[i]) : matchToken(len, choiceDistance[i]);
            path.add(t);
            f(t);
            i += len;
        }
    }
};

bool StaticHuffmanEncoder::parseOptimal(const std::uint8_t *buf, std::size_t start, std::size_t end,
                                        BitWriter &out)
{
    if (!m_optimal)
        m_optimal = std::make_unique<OptimalState>();
    OptimalState &st = *m_optimal;
    const unsigned np = m_shape.positionCodes;
    const unsigned passes = std::max<unsigned>(1, m_config.passes);
    for (std::size_t segStart = start; segStart < end;) {
        if (!keepGoing(segStart))
            return false;
        const std::size_t segEnd = std::min(end, segStart + OptimalState::kSegmentSize);
        const std::size_t n = segEnd - segStart;
        const std::uint8_t *seg = buf + segStart;
        st.collectMatches(*m_trees, m_config, buf, segStart, segEnd, end);
        if (segStart == start) {
            st.block = SymbolCounts{};
            st.initialCosts(seg, n, np);
        } else {
            st.priceBlockAndPath(np);
        }
        for (unsigned pass = 0; pass < passes; ++pass) {
            if (pass > 0) {
                st.walkPath(seg, n, [](Token) {});
                st.priceBlockAndPath(np);
            }
            st.findCheapestPath(seg, n);
        }
        const std::size_t sizeBefore = m_tokens.size();
        st.walkPath(seg, n, [&](Token t) { emit(t, out); });
        st.followBlock(m_tokens, sizeBefore);
        segStart = segEnd;
    }
    return true;
}

} // namespace lzh::detail
