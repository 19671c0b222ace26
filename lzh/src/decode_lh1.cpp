// decode_lh1.cpp - the -lh1- decoder (docs/format.md "8. -lh1- (adaptive Huffman)"):
// literals and match lengths through a Huffman tree that adapts after every symbol, match
// positions through a fixed code for their upper 6 bits and 6 raw bits, a 4 KiB window that
// starts out as spaces. Every input bit pattern decodes to some
// symbol, so the only stream errors are running out of input.
#include "bit_reader.h"
#include "decoders.h"
#include "huffman_decode.h"
#include "output_window.h"

#include <array>
#include <memory>

namespace lzh::detail {
namespace {

constexpr unsigned kSymbolCount = 314;                // N: 256 literals, lengths 3..60
constexpr unsigned kNodeCount = 2 * kSymbolCount - 1; // T
constexpr unsigned kRoot = kNodeCount - 1;            // R
constexpr std::uint16_t kRebuildFrequency = 0x8000;
constexpr unsigned kLengthBias = 253; // symbol 256 = length 3
constexpr std::size_t kWindowSize = 4096;
constexpr unsigned kPositionLowBits = 6;

// The adaptive tree of "8. -lh1- (adaptive Huffman)", in arrays.
//   m_freq[0..T]     node weights in non-decreasing order; m_freq[T] = 0xFFFF stops searches
//   m_child[0..T-1]  an internal node's children are m_child[i] and m_child[i] + 1; a leaf
//                    holds T + symbol
//   m_parent[0..T+N-1]  the parent of each node, and (at T + s) the leaf of symbol s;
//                    m_parent[R] = 0 ends the walk up in update() (node 0 is always a leaf)
class AdaptiveTree {
public:
    AdaptiveTree()
    {
        for (unsigned s = 0; s < kSymbolCount; ++s) {
            m_freq[s] = 1;
            m_child[s] = static_cast<std::uint16_t>(kNodeCount + s);
            m_parent[kNodeCount + s] = static_cast<std::uint16_t>(s);
        }
        for (unsigned i = 0, j = kSymbolCount; j <= kRoot; i += 2, ++j) {
            m_freq[j] = static_cast<std::uint16_t>(m_freq[i] + m_freq[i + 1]);
            m_child[j] = static_cast<std::uint16_t>(i);
            m_parent[i] = m_parent[i + 1] = static_cast<std::uint16_t>(j);
        }
        m_freq[kNodeCount] = 0xFFFF;
        m_parent[kRoot] = 0;
    }

    // Walks from the root with one bit per level; precondition: the reader can supply
    // them (the tree is at most kNodeCount deep, and refills happen as needed).
    [[nodiscard]] Status decode(BitReader &in, unsigned &symbol)
    {
        unsigned n = m_child[kRoot];
        while (n < kNodeCount) {
            if (in.bits.count == 0)
                if (Status s = in.refill(); s != Status::Ok)
                    return s;
            n = m_child[n + in.bits.take(1)];
        }
        symbol = n - kNodeCount;
        update(symbol);
        return Status::Ok;
    }

private:
    void update(unsigned symbol)
    {
        if (m_freq[kRoot] == kRebuildFrequency)
            rebuild();
        unsigned n = m_parent[kNodeCount + symbol];
        do {
            const std::uint16_t f = ++m_freq[n];
            if (f > m_freq[n + 1]) {
                // Swap n with the last node of lower weight, keeping the order.
                unsigned m = n + 1;
                while (f > m_freq[m + 1])
                    ++m;
                m_freq[n] = m_freq[m];
                m_freq[m] = f;
                const unsigned a = m_child[n];
                const unsigned b = m_child[m];
                m_parent[a] = static_cast<std::uint16_t>(m);
                if (a < kNodeCount)
                    m_parent[a + 1] = static_cast<std::uint16_t>(m);
                m_parent[b] = static_cast<std::uint16_t>(n);
                if (b < kNodeCount)
                    m_parent[b + 1] = static_cast<std::uint16_t>(n);
                m_child[m] = static_cast<std::uint16_t>(a);
                m_child[n] = static_cast<std::uint16_t>(b);
                n = m;
            }
            n = m_parent[n];
        } while (n != 0);
    }

    // Halves the weights and rebuilds the tree from the leaves in their current order.
    void rebuild()
    {
        unsigned k = 0;
        for (unsigned i = 0; i < kNodeCount; ++i)
            if (m_child[i] >= kNodeCount) {
                m_freq[k] = static_cast<std::uint16_t>((m_freq[i] + 1) >> 1);
                m_child[k] = m_child[i];
                ++k;
            }
        for (unsigned i = 0, j = kSymbolCount; j < kNodeCount; i += 2, ++j) {
            const std::uint16_t f = static_cast<std::uint16_t>(m_freq[i] + m_freq[i + 1]);
            unsigned q = j;
            while (q > 0 && f < m_freq[q - 1])
                --q;
            for (unsigned move = j; move > q; --move) {
                m_freq[move] = m_freq[move - 1];
                m_child[move] = m_child[move - 1];
            }
            m_freq[q] = f;
            m_child[q] = static_cast<std::uint16_t>(i);
        }
        for (unsigned i = 0; i < kNodeCount; ++i) {
            const unsigned c = m_child[i];
            m_parent[c] = static_cast<std::uint16_t>(i);
            if (c < kNodeCount)
                m_parent[c + 1] = static_cast<std::uint16_t>(i);
        }
    }

    std::array<std::uint16_t, kNodeCount + 1> m_freq{};
    std::array<std::uint16_t, kNodeCount> m_child{};
    std::array<std::uint16_t, kNodeCount + kSymbolCount> m_parent{};
};

// The fixed code of the upper 6 position bits: 1 value of 3 bits, 3 of 4, 8 of 5, 12 of
// 6, 24 of 7, 16 of 8 (a complete canonical code).
Status buildPositionTable(DecodeTable<64, 8> &table)
{
    std::array<std::uint8_t, 64> lengths{};
    for (unsigned v = 0; v < 64; ++v)
        lengths[v] = v < 1 ? 3 : v < 4 ? 4 : v < 12 ? 5 : v < 24 ? 6 : v < 48 ? 7 : 8;
    return table.build(lengths);
}

// Decoder state: m_in, m_out (stream and window), m_tree, m_position (fixed code table).
struct Lh1Decoder {
    Lh1Decoder(const DecodeJob &job) : m_in(job.packed, job.packedSize), m_out(job, kWindowSize) {}

    Status run(DecodeResult &result) { return m_out.conclude(decodeAll(), result); }

    Status decodeAll()
    {
        if (Status s = buildPositionTable(m_position); s != Status::Ok)
            return s;
        const std::array<std::uint8_t, kWindowSize> spaces = [] {
            std::array<std::uint8_t, kWindowSize> a;
            a.fill(' ');
            return a;
        }();
        m_out.prefill(spaces);
        if (Status s = m_in.start(); s != Status::Ok)
            return s;
        while (m_out.remaining() > 0) {
            if (Status s = decodeToken(); s != Status::Ok)
                return s;
            if (m_in.overran())
                return Status::Truncated;
            if (Status s = m_out.flushIfFull(); s != Status::Ok)
                return s;
        }
        return Status::Ok;
    }

    Status decodeToken()
    {
        unsigned symbol = 0;
        if (Status s = m_tree.decode(m_in, symbol); s != Status::Ok)
            return s;
        if (symbol < 256) {
            *m_out.next++ = static_cast<std::uint8_t>(symbol);
            return Status::Ok;
        }
        if (Status s = m_in.refill(); s != Status::Ok)
            return s;
        const std::uint32_t e = m_position.lookup(m_in.bits.buffer);
        m_in.bits.skip(entryLength(e));
        const std::size_t distance =
            (entrySymbol(e) << kPositionLowBits | m_in.bits.take(kPositionLowBits)) + 1;
        // The window is full from the start, so every distance (at most 4096) is valid.
        m_out.copyMatch(distance, symbol - kLengthBias);
        return Status::Ok;
    }

    BitReader m_in;
    OutputWindow m_out;
    AdaptiveTree m_tree;
    DecodeTable<64, 8> m_position;
};

} // namespace

Status decodeLh1(const DecodeJob &job, DecodeResult &result)
{
    auto decoder = std::make_unique<Lh1Decoder>(job);
    return decoder->run(result);
}

} // namespace lzh::detail
