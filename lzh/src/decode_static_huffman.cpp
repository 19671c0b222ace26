// decode_static_huffman.cpp - the -lh4- .. -lh7- decoder: per block, the three code-length
// tables, then `blocksize` literal or match tokens (docs/format.md "7.2 Block layout").
// Two token loops share the tables: a fast one that runs while at least 8 input bytes
// remain and its rounds start before the output's stop line, with no bounds checks but the
// match distance; and a careful one for the last bytes of input and output.
#include "bit_reader.h"
#include "cpu_features.h"
#include "decoders.h"
#include "huffman_decode.h"
#include "output_window.h"
#include "static_huffman_format.h"

#include <algorithm>
#include <array>
#include <memory>

namespace lzh::detail {
namespace {

// NP and its field width as this decoder accepts them. -lh4- writers use 13 position codes,
// some readers assume 14; both are accepted, so its window is taken as 8 KiB.
struct Parameters {
    unsigned positionCodes;
    unsigned positionCountBits;
};

Parameters parametersOf(Method method)
{
    const MethodShape shape = staticHuffmanShape(method).value_or(*staticHuffmanShape(Method::Lh7));
    return {shape.positionCodes + (method == Method::Lh4 ? 1 : 0), shape.positionCountBits};
}

// The largest distance position code p can give: offset < 2^(p-1) * 2, so the window of
// a method is 2^(NP-1).
std::size_t windowSizeOf(const Parameters &p)
{
    return std::size_t{1} << (p.positionCodes - 1);
}

// A round of the fast loop starts before the output's stop line and writes at most a
// longest match and a match copy's overshoot past it: into the window's slack, and what
// lies past the member's end is not output.
static_assert(OutputWindow::kSlack >= kMaxMatch + 32);

// Entries of two literals spare a look-up for every two literals in a row, and whole matches
// one for most matches, but building them costs about as much as the rest of the literal
// table: a block of a small file decodes faster without them. They repay their building from
// about this many tokens.
constexpr unsigned kTokensThatRepayCombinedEntries = 8192;

inline void store64(std::uint8_t *p, std::uint64_t v)
{
    std::memcpy(p, &v, 8);
}
inline std::uint64_t load64(const std::uint8_t *p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Copies a match of `length` bytes from `distance` back. Writes up to 31 bytes past the
// end (precondition: that room exists); overlapping copies repeat the pattern. Most
// matches are short: with distance >= 8, the first 32 bytes are four words whatever the
// length, so the loop's exit (a mispredicted branch) is only a question for the longer
// ones.
LZH_ALWAYS_INLINE void copyMatchFast(std::uint8_t *out, std::size_t distance, std::size_t length)
{
    const std::uint8_t *src = out - distance;
    std::uint8_t *const end = out + length;
    if (distance >= 8) {
        // Each word load reads only bytes that are final: src + 8 <= out.
        store64(out, load64(src));
        store64(out + 8, load64(src + 8));
        store64(out + 16, load64(src + 16));
        store64(out + 24, load64(src + 24));
        out += 32;
        src += 32;
        while (out < end) {
            store64(out, load64(src));
            out += 8;
            src += 8;
        }
    } else if (distance == 1) {
        const std::uint64_t v = 0x0101010101010101ull * *src;
        do {
            store64(out, v);
            out += 8;
        } while (out < end);
    } else {
        do
            *out++ = *src++;
        while (out < end);
    }
}

// literalCount(e) != 0 as one bit test.
inline bool holdsLiterals(std::uint32_t e)
{
    return (e & 3u << kEntryLiteralCountShift) != 0;
}

// The match length of a literal/length entry that is not a literal.
inline std::size_t matchLength(std::uint32_t e)
{
    return entrySymbol(e) - kLiteralCodes + kMinMatch;
}

// Consumes entry `e` that ends in position bits (a position code or a whole match) and
// returns the distance they give from offset `base`.
LZH_ALWAYS_INLINE std::size_t takeDistance(BitState &bits, std::uint32_t e, std::size_t base)
{
    const unsigned used = entryLength(e);
    // The position bits are the last of the `used` bits (shifted in two steps: `used`
    // is 0 for a single-symbol table of code 0 or 1).
    const std::uint32_t low =
        static_cast<std::uint32_t>(bits.buffer >> 1 >> (63 - used)) & ((1u << positionBits(e)) - 1);
    bits.skip(used);
    return base + low + 1;
}

// Consumes the codes of the match whose literal/length entry is `e` (valid, not literals)
// and its position bits; returns the distance, 0 when the position code is not one of the
// block's. A whole match has its position code in `e`, which spares the look-up that
// depends on the length code's.
template <typename PositionTable>
LZH_ALWAYS_INLINE std::size_t takeMatchDistance(BitState &bits, std::uint32_t e,
                                                const PositionTable &position)
{
    if (e & kEntryWholeMatch) [[likely]]
        return takeDistance(bits, e, std::size_t{1} << positionBits(e));
    bits.skip(entryLength(e));
    const std::uint32_t pe = position.lookup(bits.buffer);
    if (pe & kEntryInvalid) [[unlikely]]
        return 0;
    return takeDistance(bits, pe, entrySymbol(pe));
}

// True when the fast loop runs its build for BMI2 (see runFastLoopWithBmi2).
bool usesBmi2(FastLoopBuild build)
{
#if LZH_CPU_FEATURES
    return build == FastLoopBuild::ForThisCpu && cpuFeatures().bmi2;
#else
    (void)build;
    return false;
#endif
}

// Decoder state.
//   m_in, m_out    the bit stream and the output window
//   m_literal, m_position, m_lengthCode   the current block's tables (in the job's memory)
//   m_blockLeft    tokens of the current block still to decode (0: read a block header)
//   m_params       NP and its field width for the method
//   m_fastLoopWithBmi2  the fast loop runs its build for BMI2
class StaticHuffmanDecoder {
public:
    StaticHuffmanDecoder(Method method, const DecodeJob &job, FastLoopBuild build)
        : m_in(job.packed, job.packedSize), m_out(job, windowSizeOf(parametersOf(method))),
          m_tables(job.memory.staticHuffmanTables()), m_literal(m_tables.literal),
          m_position(m_tables.position), m_lengthCode(m_tables.lengthCode),
          m_params(parametersOf(method)), m_fastLoopWithBmi2(usesBmi2(build))
    {}

    Status run(DecodeResult &result) { return m_out.conclude(decodeAll(), result); }

private:
    Status readBlockHeader();
    Status readCodeLengths(unsigned countBits, unsigned symbolLimit, unsigned skipAfter,
                           std::span<std::uint8_t> lengths, unsigned &symbolCount, bool &single);
    Status readLengthCodeTable();
    Status readLiteralLengths(std::span<std::uint8_t, kCharCodes> lengths, unsigned &count);
    Status readLiteralCodes(std::span<std::uint8_t> lengths);
    Status readPositionTable(std::span<std::uint8_t, kMaxPositionCodes> lengths, unsigned &count);
    Status decodeAll();
    Status decodeFast();
    Status decodeOneToken();
    // Truncated instead of `s` when the decoder had run past the end of the input.
    Status failure(Status s) const { return m_in.overran() ? Status::Truncated : s; }

    BitReader m_in;
    OutputWindow m_out;
    StaticHuffmanTables &m_tables; // the job's memory's
    decltype(StaticHuffmanTables::literal) &m_literal;
    decltype(StaticHuffmanTables::position) &m_position;
    decltype(StaticHuffmanTables::lengthCode) &m_lengthCode;
    unsigned m_blockLeft = 0;
    Parameters m_params;
    bool m_fastLoopWithBmi2;
};

// The 3-bit lengths with their unary escape, as the length-code and position tables
// store them. Sets `single` (and symbolCount = the symbol) for the one-symbol form.
Status StaticHuffmanDecoder::readCodeLengths(unsigned countBits, unsigned symbolLimit,
                                             unsigned skipAfter, std::span<std::uint8_t> lengths,
                                             unsigned &symbolCount, bool &single)
{
    std::uint32_t n = 0;
    if (Status s = m_in.read(countBits, n); s != Status::Ok)
        return s;
    single = n == 0;
    if (single) {
        std::uint32_t symbol = 0;
        if (Status s = m_in.read(countBits, symbol); s != Status::Ok)
            return s;
        symbolCount = symbol;
        return Status::Ok;
    }
    if (n > symbolLimit)
        return Status::BadData;
    std::fill(lengths.begin(), lengths.end(), std::uint8_t{0});
    for (unsigned i = 0; i < n;) {
        std::uint32_t len = 0;
        if (Status s = m_in.read(3, len); s != Status::Ok)
            return s;
        if (len == 7) {
            // 7 + the number of 1 bits before a 0.
            if (Status s = m_in.refill(); s != Status::Ok)
                return s;
            while (m_in.bits.take(1) == 1)
                if (++len > kMaxCodeBits)
                    return Status::BadData;
        }
        lengths[i++] = static_cast<std::uint8_t>(len);
        if (i == skipAfter) {
            std::uint32_t zeros = 0;
            if (Status s = m_in.read(2, zeros); s != Status::Ok)
                return s;
            // The skipped entries are zero already; a run past n changes nothing.
            i += zeros;
        }
    }
    symbolCount = n;
    return Status::Ok;
}

Status StaticHuffmanDecoder::readLengthCodeTable()
{
    std::array<std::uint8_t, kLengthCodes> lengths{};
    unsigned count = 0;
    bool single = false;
    if (Status s = readCodeLengths(kLengthCountBits, kLengthCodes, kLengthCodeSkipAfter, lengths,
                                   count, single);
        s != Status::Ok)
        return s;
    return single ? m_lengthCode.buildSingle(count, kLengthCodes) : m_lengthCode.build(lengths);
}

// Reads the position code lengths into `lengths` and builds the table. `count`: the codes
// that have lengths, 0 for the one-code form.
Status StaticHuffmanDecoder::readPositionTable(std::span<std::uint8_t, kMaxPositionCodes> lengths,
                                               unsigned &count)
{
    unsigned symbol = 0;
    bool single = false;
    if (Status s = readCodeLengths(m_params.positionCountBits, m_params.positionCodes, 0, lengths,
                                   symbol, single);
        s != Status::Ok)
        return s;
    if (single) {
        count = 0;
        return m_position.buildSingle(symbol, m_params.positionCodes);
    }
    count = m_params.positionCodes;
    return m_position.build(lengths.first(count));
}

// The literal/length lengths, coded with the length code: 0 one zero, 1 a run of 3..18
// zeros, 2 a run of 20..531, 3..18 a length of 1..16. `count`: the symbols that have
// lengths (the rest are 0), or 0 for the one-symbol form, whose table is built here.
Status StaticHuffmanDecoder::readLiteralLengths(std::span<std::uint8_t, kCharCodes> lengths,
                                                unsigned &count)
{
    std::uint32_t n = 0;
    if (Status s = m_in.read(kCharCountBits, n); s != Status::Ok)
        return s;
    count = n;
    if (n == 0) {
        std::uint32_t symbol = 0;
        if (Status s = m_in.read(kCharCountBits, symbol); s != Status::Ok)
            return s;
        return m_literal.buildSingle(symbol, kCharCodes);
    }
    if (n > kCharCodes)
        return Status::BadData;
    std::fill(lengths.begin(), lengths.end(), std::uint8_t{0});
    return readLiteralCodes(lengths.first(n));
}

// The coded lengths of readLiteralLengths() into `lengths` (zeros already). The bit state is
// a copy while the codes are read: stores into `lengths` could alias the reader's, which kept
// it in memory.
Status StaticHuffmanDecoder::readLiteralCodes(std::span<std::uint8_t> lengths)
{
    BitState bits = m_in.bits;
    const std::uint8_t *loadEnd = m_in.wordLoadEnd();
    Status status = Status::Ok;
    for (std::size_t i = 0; i < lengths.size();) {
        // A code and its run length take at most 16 + 9 bits.
        if (bits.next < loadEnd) {
            bits.refillFast();
        } else {
            m_in.bits = bits;
            status = m_in.refill();
            bits = m_in.bits;
            loadEnd = m_in.wordLoadEnd();
            if (status != Status::Ok)
                break;
        }
        const std::uint32_t e = m_lengthCode.lookup(bits.buffer);
        if (e & kEntryInvalid) {
            status = Status::BadData;
            break;
        }
        bits.skip(entryLength(e));
        const unsigned t = entrySymbol(e);
        if (t >= 3) {
            lengths[i++] = static_cast<std::uint8_t>(t - 2);
            continue;
        }
        std::uint32_t zeros = 1;
        if (t == 1)
            zeros = bits.take(4) + 3;
        else if (t == 2)
            zeros = bits.take(9) + 20;
        if (zeros > lengths.size() - i) {
            status = Status::BadData;
            break;
        }
        i += zeros;
    }
    m_in.bits = bits;
    return status;
}

// A block's header: its token count and its three tables. The literal/length table is built
// last: where its length codes leave room, its entries take the position code after them
// too (whole matches), and like its literal pairs those repay their building only in blocks
// of many tokens.
Status StaticHuffmanDecoder::readBlockHeader()
{
    std::uint32_t tokens = 0;
    if (Status s = m_in.read(16, tokens); s != Status::Ok)
        return s;
    // A block of no tokens would never end ("11. Limits").
    if (tokens == 0)
        return failure(Status::BadData);
    std::array<std::uint8_t, kCharCodes> literalLengths;
    std::array<std::uint8_t, kMaxPositionCodes> positionLengths;
    unsigned literalLengthCount = 0;
    unsigned positionLengthCount = 0;
    Status s = readLengthCodeTable();
    if (s == Status::Ok)
        s = readLiteralLengths(literalLengths, literalLengthCount);
    if (s == Status::Ok)
        s = readPositionTable(positionLengths, positionLengthCount);
    if (s == Status::Ok && literalLengthCount != 0) {
        const bool combine = tokens >= kTokensThatRepayCombinedEntries;
        s = m_literal.build(std::span<const std::uint8_t>(literalLengths).first(literalLengthCount),
                            combine,
                            std::span<const std::uint8_t>(positionLengths)
                                .first(combine ? positionLengthCount : 0));
    }
    if (s != Status::Ok)
        return failure(s);
    if (m_in.overran())
        return Status::Truncated;
    m_blockLeft = tokens;
    return Status::Ok;
}

// The fast loop: runs batches of rounds that can neither read past the input's word-load
// end, nor start a round past the output's stop line, nor run past the block's end, so it checks
// none of them inside a batch. A round is one match or up to two literal entries (four
// literals); it starts with at least 56 bits counted, which serve a match's 16 + 16 + 15
// bits (length code, position code, position bits) or two entries of up to 16 bits each
// and the look-up of the next.
//   bits, out, left  the decoder's bit state, write position and tokens left in the block,
//                    copied here so they stay in registers; the decoder takes them back
class FastLoop {
public:
    static constexpr unsigned kMostTokensPerRound = 4;

    FastLoop(const StaticHuffmanTables &tables, const BitReader &in, const OutputWindow &out,
             unsigned blockLeft)
        : bits(in.bits), out(out.next), left(blockLeft), m_literal(tables.literal),
          m_position(tables.position), m_inEnd(in.wordLoadEnd()), m_outEnd(out.stop()),
          m_validStart(out.validStart())
    {}

    bool canGoOn() const { return safeRounds() != 0; }

    // Decodes batches of rounds until no round is safe (Ok: canGoOn() fails) or a code or
    // distance is bad (BadData). Precondition: canGoOn(). Always inlined, so that each build
    // of the loop below is compiled for its own instruction set.
    LZH_ALWAYS_INLINE Status run()
    {
        bits.refillFast();
        std::uint32_t e = m_literal.lookup(bits.buffer);
        for (std::size_t rounds = safeRounds(); rounds > 0; rounds = safeRounds()) {
            do {
                if (holdsLiterals(e)) {
                    e = takeLiterals(e);
                    if (holdsLiterals(e))
                        e = takeLiterals(e);
                    // Adds bits below the ones the look-up of `e` used: `e` stays right.
                    bits.refillFast();
                    continue;
                }
                if (Status s = takeMatch(e); s != Status::Ok)
                    return s;
                // The refill at the round's start made all 64 bits of `buffer` stream bits,
                // and a match takes at most 47 of them: the 16 a look-up needs are there
                // before this round's refill, which then stays off the look-up's path.
                e = m_literal.lookup(bits.buffer);
                bits.refillFast();
            } while (--rounds > 0);
        }
        return Status::Ok;
    }

    BitState bits;
    std::uint8_t *out;
    unsigned left;

private:
    // Writes the one or two literals of `e` (two bytes either way: the output has room)
    // and looks up the entry after them.
    LZH_ALWAYS_INLINE std::uint32_t takeLiterals(std::uint32_t e)
    {
        out[0] = firstLiteral(e);
        out[1] = secondLiteral(e);
        out += literalCount(e);
        left -= literalCount(e);
        bits.skip(entryLength(e));
        return m_literal.lookup(bits.buffer);
    }

    // How many rounds may run from here (bits just refilled) with no check between them:
    // each takes at most four tokens, starts before the output's stop line and writes at
    // most a longest match, and its refill reads at `bits.next`, which moves at most 7
    // bytes a round and must stay before the word-load end.
    LZH_ALWAYS_INLINE std::size_t safeRounds() const
    {
        if (out >= m_outEnd || bits.next >= m_inEnd)
            return 0;
        const std::size_t byTokens = left / kMostTokensPerRound;
        const std::size_t byOutput = static_cast<std::size_t>(m_outEnd - out - 1) / kMaxMatch + 1;
        const std::size_t byInput = static_cast<std::size_t>(m_inEnd - bits.next - 1) / 7 + 1;
        return std::min({byTokens, byOutput, byInput});
    }

    LZH_ALWAYS_INLINE Status takeMatch(std::uint32_t e)
    {
        if (e & kEntryInvalid) [[unlikely]]
            return Status::BadData;
        --left;
        // 0 (a bad position code) comes out as the largest distance.
        const std::size_t distance = takeMatchDistance(bits, e, m_position);
        if (distance - 1 >= static_cast<std::size_t>(out - m_validStart)) [[unlikely]]
            return Status::BadData;
        const std::size_t length = matchLength(e);
        copyMatchFast(out, distance, length);
        out += length;
        return Status::Ok;
    }

    const decltype(StaticHuffmanTables::literal) &m_literal;
    const decltype(StaticHuffmanTables::position) &m_position;
    const std::uint8_t *m_inEnd;
    std::uint8_t *m_outEnd;
    const std::uint8_t *m_validStart;
};

// Runs the fast loop from a decoder's state and hands the state back. The loop works on a
// copy of the state that is its own: its byte stores cannot alias it, so it stays in
// registers.
LZH_ALWAYS_INLINE Status runFastLoop(const StaticHuffmanTables &tables, BitReader &in,
                                     OutputWindow &out, unsigned &blockLeft)
{
    FastLoop loop(tables, in, out, blockLeft);
    if (!loop.canGoOn())
        return Status::Ok;
    const Status status = loop.run();
    in.bits = loop.bits;
    // The last round may have run past the member's end; the stream may go on beyond it, but
    // the output ends there.
    out.next = std::min(loop.out, out.memberEnd());
    blockLeft = loop.left;
    return status;
}

// The fast loop for any CPU, and on x86-64 once more for CPUs with BMI2: its chain of shifts by
// entry lengths then needs neither CL nor the flags (SHLX, SHRX), which takes a few percent
// off decoding.
Status runFastLoopBaseline(const StaticHuffmanTables &tables, BitReader &in, OutputWindow &out,
                           unsigned &blockLeft)
{
    return runFastLoop(tables, in, out, blockLeft);
}
#if LZH_CPU_FEATURES
[[gnu::target("bmi2")]] Status runFastLoopWithBmi2(const StaticHuffmanTables &tables, BitReader &in,
                                                   OutputWindow &out, unsigned &blockLeft)
{
    return runFastLoop(tables, in, out, blockLeft);
}
#endif

Status StaticHuffmanDecoder::decodeFast()
{
#if LZH_CPU_FEATURES
    if (m_fastLoopWithBmi2)
        return runFastLoopWithBmi2(m_tables, m_in, m_out, m_blockLeft);
#endif
    return runFastLoopBaseline(m_tables, m_in, m_out, m_blockLeft);
}

// One token with every check: refills that may read past the end, a match cut at the
// member's end, and a byte-by-byte copy. Of an entry of two literals it takes the first.
Status StaticHuffmanDecoder::decodeOneToken()
{
    if (Status s = m_in.refill(); s != Status::Ok)
        return s;
    BitState &bits = m_in.bits;
    const std::uint32_t e = m_literal.lookup(bits.buffer);
    if (e & kEntryInvalid)
        return failure(Status::BadData);
    --m_blockLeft;
    if (literalCount(e) != 0) {
        bits.skip(firstLiteralLength(e));
        *m_out.next++ = firstLiteral(e);
        return Status::Ok;
    }
    const std::size_t distance = takeMatchDistance(bits, e, m_position);
    if (distance == 0 || distance > static_cast<std::size_t>(m_out.next - m_out.validStart()))
        return failure(Status::BadData);
    // The stream may go on past the original size; what lies beyond is not output.
    m_out.copyMatch(distance, matchLength(e));
    return Status::Ok;
}

Status StaticHuffmanDecoder::decodeAll()
{
    if (Status s = m_in.start(); s != Status::Ok)
        return s;
    while (m_out.remaining() > 0) {
        if (m_blockLeft == 0)
            if (Status s = readBlockHeader(); s != Status::Ok)
                return s;
        if (Status s = m_in.topUp(); s != Status::Ok)
            return s;
        if (Status s = decodeFast(); s != Status::Ok)
            return s;
        if (m_blockLeft > 0 && m_out.next < m_out.memberEnd())
            if (Status s = decodeOneToken(); s != Status::Ok)
                return s;
        if (m_in.overran())
            return Status::Truncated;
        if (Status s = m_out.flushIfFull(); s != Status::Ok)
            return s;
    }
    return Status::Ok;
}

} // namespace

Status decodeStaticHuffman(Method method, const DecodeJob &job, DecodeResult &result,
                           FastLoopBuild build)
{
    StaticHuffmanDecoder decoder(method, job, build);
    return decoder.run(result);
}

} // namespace lzh::detail
