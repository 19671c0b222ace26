// match_finder.h - finding earlier occurrences of the bytes at a position, for the encoders.
// Two finders over one buffer of input: hash chains (fast, one best match per search, for
// the greedy and lazy parsers) and binary trees (every useful length per search, for the
// cost-based parser). Positions are indexes into the caller's buffer, which holds the
// dictionary followed by the data; neither finder reads outside [0, end) of it.
// Not here: choosing between matches and literals (the parsers do that).
#pragma once

#include "portable.h"
#include "static_huffman_format.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lzh::detail {

inline std::uint32_t load32(const std::uint8_t *p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The table index of 3 or 4 bytes taken as `key`, for every finder's tables: the top bits of
// the key times a large odd constant (the fractional part of the golden ratio), `shift` being
// 32 minus the table's width.
inline std::uint32_t hashOf(std::uint32_t key, unsigned shift)
{
    return (key * 0x9E3779B1u) >> shift;
}

// Length of the common prefix of a and b, at most `limit`. Reads only a[0, limit) and
// b[0, limit).
inline unsigned matchLength(const std::uint8_t *a, const std::uint8_t *b, unsigned start,
                            unsigned limit)
{
    unsigned len = start;
    while (len + 8 <= limit) {
        std::uint64_t x, y;
        std::memcpy(&x, a + len, 8);
        std::memcpy(&y, b + len, 8);
        if (x != y)
            return len + firstDifferingByte(x, y);
        len += 8;
    }
    while (len < limit && a[len] == b[len])
        ++len;
    return len;
}

struct Match {
    std::uint16_t length = 0;   // 0 = none, else kMinMatch..kMaxMatch
    std::uint32_t distance = 0; // 1..window
};

// What a match saves, in bits, for comparing two of them: each byte it covers is worth about
// what a literal costs on compressible data, and its position costs about its bit length (the
// extra bits plus a few for the position code). A longer match further back can be worth
// less than a shorter near one.
inline constexpr int kBitsPerMatchedByte = 6;
inline int matchGain(unsigned length, std::uint32_t distance)
{
    return static_cast<int>(length) * kBitsPerMatchedByte -
           static_cast<int>(std::bit_width(distance - 1));
}

// The links of the chains and trees hold how far back the next position is, in 16 bits: half
// the memory of a position, so the tables of the 64 KiB window stay nearer the core. A link
// is followed only from a position before the one being searched, so one of window - 1 or
// more leads out of the window: such links, and the end of a chain or tree, are stored as
// window - 1, and a search stops there at its window test with no test of its own.
using Link = std::uint16_t;
inline constexpr std::uint32_t kMaxLinkWindow = 65536;

// The link from `from` back to `to` (to < from; kNone and positions out of the window give
// the end) in a window of `windowSize` <= kMaxLinkWindow.
inline Link linkBack(std::int32_t from, std::int32_t to, std::uint32_t windowSize)
{
    const std::uint32_t back = static_cast<std::uint32_t>(from) - static_cast<std::uint32_t>(to);
    return static_cast<Link>(std::min(back, windowSize - 1));
}

// No position, in the finders' tables: far below every window (buffers are under 2^30 bytes)
// and four equal bytes, so that a table is emptied with memset.
inline constexpr unsigned char kNoPositionByte = 0xC0;
inline constexpr std::int32_t kNoPosition = static_cast<std::int32_t>(0xC0C0C0C0u);

// Sets the first `count` entries of `table` to kNoPosition (its position fields, for a table
// of structures; their other fields get the same bytes, which mean nothing without one).
template <class Table>
void emptyEntries(Table &table, std::size_t count)
{
    std::memset(table.data(), kNoPositionByte, count * sizeof table[0]);
}

// The hash width for a buffer of `positions` positions, at most `widest`: at least 2^spare
// times as many entries as positions, so that the tables a small buffer touches (and each
// reset fills) are no larger than it needs; a larger buffer gets the widest tables.
inline constexpr unsigned kNarrowestHash = 10;
inline unsigned hashBitsFor(std::size_t positions, unsigned spare, unsigned widest)
{
    return std::clamp(static_cast<unsigned>(std::bit_width(positions)) + spare, kNarrowestHash,
                      widest);
}

// Hash chains over 4-byte prefixes, plus (optionally) a one-entry table of 3-byte prefixes for
// the shortest matches: a 3-byte match pays for itself only near (its distance's extra bits
// grow with the distance), so only the latest candidate, within kNearTriple, is tried.
//   m_head[h]          the latest position whose 4 bytes hash to h, or kNone
//   m_slots[h]         without chains: the latest position whose first bytes (4, or 5 for
//                      windows past 8 KiB: see searchBytes) hash to h, with its 4 bytes
//                      beside it
//   m_head3[h]         the latest searched position whose 3 bytes hash to h (empty: no
//                      3-byte matches)
//   m_prev[p & mask]   how far back the position before p in p's chain is (a Link); valid
//                      for positions within the window of the newest inserted one (older
//                      slots are overwritten, which is harmless because searches stop at the
//                      window's edge); empty when the finder keeps no chains
//   m_windowSize       the largest distance a match may have (the method's window)
//   m_*Shift           32 - the hash width of each table for the current buffer (reset): a
//                      table's first 2^width entries are the ones in use
// Invariant: every chain is ordered newest first, so a search stops at the first position
// out of the window.
class HashChains {
public:
    // The chains hash to more bits than the slots, so that fewer links of a chain belong to
    // other prefixes (each link is a memory access).
    static constexpr unsigned kChainHashBits = 16;
    static constexpr unsigned kSlotHashBits = 15;
    // The largest window whose slots hash 4 bytes; larger ones hash 5 (see slotHash).
    static constexpr std::uint32_t kFourByteSlotsWindow = 8192;
    static constexpr std::int32_t kNone = kNoPosition;

    static constexpr unsigned kTripleHashBits = 14;
    static constexpr std::int32_t kNearTriple = 1024;

    // `chained` false keeps one candidate per hash, stored with its 4 bytes (m_slots instead
    // of m_head and m_prev): a search then costs one memory access unless the bytes agree,
    // which is what the fastest level is for; such a finder is used through slotTable().
    // `triples` adds the 3-byte table.
    HashChains(std::uint32_t windowSize, bool chained, bool triples)
        : m_head(chained ? std::size_t{1} << kChainHashBits : 0), m_prev(chained ? windowSize : 0),
          m_slots(chained ? 0 : std::size_t{1} << kSlotHashBits),
          m_head3(triples ? std::size_t{1} << kTripleHashBits : 0), m_windowSize(windowSize),
          m_searchBytes(!chained && windowSize > kFourByteSlotsWindow ? 5 : 4)
    {
        assert(windowSize <= kMaxLinkWindow);
    }

    // Sizes the tables for a buffer of `positions` positions and empties what of them it uses.
    void reset(std::size_t positions)
    {
        // One candidate per slot: a slot shared by two prefixes loses one, so the slots get
        // more room to spare than the chains, whose entries only lengthen a chain.
        m_chainShift = 32 - hashBitsFor(positions, 1, kChainHashBits);
        m_slotShift = 32 - hashBitsFor(positions, 2, kSlotHashBits);
        m_tripleShift = 32 - hashBitsFor(positions, 1, kTripleHashBits);
        auto empty = [](auto &table, unsigned shift) {
            if (!table.empty())
                emptyEntries(table, std::size_t{1} << (32 - shift));
        };
        empty(m_head, m_chainShift);
        empty(m_slots, m_slotShift);
        empty(m_head3, m_tripleShift);
    }

    // Adds every position in [first, last) to its chain, with the tables' addresses kept in
    // registers (stores into the tables could otherwise change them as far as the compiler
    // knows). Precondition: chained(), last + 3 <= the buffer's end.
    void insertRange(const std::uint8_t *buf, std::size_t first, std::size_t last)
    {
        std::int32_t *head = m_head.data();
        Link *prev = m_prev.data();
        const std::uint32_t window = m_windowSize;
        const unsigned shift = m_chainShift;
        for (std::size_t p = first; p < last; ++p) {
            std::int32_t &h = head[hashOf(load32(buf + p), shift)];
            prev[p & (window - 1)] = linkBack(static_cast<std::int32_t>(p), h, window);
            h = static_cast<std::int32_t>(p);
        }
    }

    // Searches pos's chain for a match longer than `better` (at least kMinMatch - 1) of at most
    // `maxLen` bytes, looking at up to `depth` candidates and stopping at `nice` bytes, then
    // inserts pos. Returns the candidate of the highest matchGain (so a longer one further
    // back wins only when it is worth its distance), or length 0. Precondition: chained(),
    // pos + 4 <= end, maxLen <= end - pos, depth >= 1.
    Match findAndInsert(const std::uint8_t *buf, std::int32_t pos, unsigned better, unsigned maxLen,
                        unsigned depth, unsigned nice)
    {
        const std::uint8_t *cur = buf + pos;
        std::int32_t &head = m_head[hashOf(load32(cur), m_chainShift)];
        std::int32_t cand = head;
        if (!m_prev.empty())
            m_prev[static_cast<std::uint32_t>(pos) & (m_windowSize - 1)] =
                linkBack(pos, cand, m_windowSize);
        head = pos;

        Match best;
        if (!m_head3.empty()) {
            const std::uint32_t first3 = load32(cur) & 0xFFFFFFu;
            std::int32_t &head3 = m_head3[hashOf(first3, m_tripleShift)];
            const std::int32_t cand3 = head3;
            head3 = pos;
            if (better < 3 && maxLen >= 3 && cand3 > pos - kNearTriple &&
                (load32(buf + cand3) & 0xFFFFFFu) == first3)
                best = Match{3, static_cast<std::uint32_t>(pos - cand3)};
        }
        // The longest candidate so far, taken or not: a later one, being further back, is
        // worth more only if it is longer. At least 3, so the 4-byte probe below never reads
        // before the candidate.
        unsigned longest = better < 3 ? 3 : better;
        if (maxLen <= longest)
            return best;
        int bestGain = best.length ? matchGain(best.length, best.distance) : INT_MIN;
        const std::int32_t oldest = pos - static_cast<std::int32_t>(m_windowSize);
        const std::uint32_t first4 = load32(cur);
        while (cand > oldest) {
            const std::uint8_t *m = buf + cand;
            // A longer match must agree at byte `longest`, checked with the 4 bytes ending there.
            if (load32(m + longest - 3) == load32(cur + longest - 3) && load32(m) == first4) {
                const unsigned len = matchLength(m, cur, 4, maxLen);
                if (len > longest) {
                    longest = len;
                    const auto distance = static_cast<std::uint32_t>(pos - cand);
                    const int gain = matchGain(len, distance);
                    if (gain > bestGain) {
                        bestGain = gain;
                        best = Match{static_cast<std::uint16_t>(len), distance};
                    }
                    if (len >= nice || len == maxLen)
                        break;
                }
            }
            if (--depth == 0)
                break;
            cand -= m_prev[static_cast<std::uint32_t>(cand) & (m_windowSize - 1)];
        }
        return best;
    }

    bool chained() const { return m_slots.empty(); }

    struct Slot {
        std::int32_t pos;    // kNone when empty
        std::uint32_t bytes; // the 4 bytes at pos
    };

    // How many bytes a position needs left in the buffer to be searched or inserted: 4 for
    // chains, as many as the slots hash without them (see slotHash).
    unsigned searchBytes() const { return m_searchBytes; }

    // The table of a finder without chains, hashing kHashBytes bytes (searchBytes()), as a
    // value for a loop to keep in registers (through the finder, every store into a slot
    // could change its members as far as the compiler knows, and they would be loaded again
    // at each position).
    template <unsigned kHashBytes>
    class SlotTable {
    public:
        SlotTable(Slot *slots, std::uint32_t windowSize, unsigned shift)
            : m_slots(slots), m_windowSize(static_cast<std::int32_t>(windowSize)), m_shift(shift)
        {}

        // Inserts pos and returns the slot's old candidate when its 4 bytes agree (the match
        // then has at least 4 bytes), or length 0. Precondition: pos + kHashBytes <= end,
        // maxLen <= end - pos.
        Match find(const std::uint8_t *buf, std::int32_t pos, unsigned maxLen) const
        {
            const std::uint32_t first4 = load32(buf + pos);
            Slot &slot = m_slots[slotHash<kHashBytes>(buf + pos, m_shift)];
            const Slot old = slot;
            slot = Slot{pos, first4};
            Match best;
            if (old.bytes == first4 && old.pos > pos - m_windowSize) {
                best.length =
                    static_cast<std::uint16_t>(matchLength(buf + old.pos, buf + pos, 4, maxLen));
                best.distance = static_cast<std::uint32_t>(pos - old.pos);
            }
            return best;
        }

        // Inserts every position in [first, last). Precondition: last - 1 + kHashBytes <= end.
        void insertRange(const std::uint8_t *buf, std::size_t first, std::size_t last) const
        {
            for (std::size_t p = first; p < last; ++p)
                m_slots[slotHash<kHashBytes>(buf + p, m_shift)] =
                    Slot{static_cast<std::int32_t>(p), load32(buf + p)};
        }

    private:
        Slot *m_slots;
        std::int32_t m_windowSize;
        unsigned m_shift;
    };
    // Precondition: !chained(), kHashBytes == searchBytes().
    template <unsigned kHashBytes>
    SlotTable<kHashBytes> slotTable()
    {
        return SlotTable<kHashBytes>(m_slots.data(), m_windowSize, m_slotShift);
    }

private:
    // The slots hash 4 bytes for the 8 KiB window of -lh5-, where near 4-byte matches pay,
    // and 5 for the larger windows, where a 4-byte match far back is worth little and a slot
    // kept for the longer ones finds more (-lh7- level 1 of the benchmark tar: 1.7 % smaller;
    // -lh5-: no smaller).
    template <unsigned kHashBytes>
    static std::uint32_t slotHash(const std::uint8_t *p, unsigned shift)
    {
        static_assert(kHashBytes == 4 || kHashBytes == 5);
        const std::uint32_t first4 = load32(p);
        if constexpr (kHashBytes == 4) {
            return hashOf(first4, shift);
        } else {
            const std::uint64_t first5 = first4 | std::uint64_t{p[4]} << 32;
            return static_cast<std::uint32_t>(((first5 << 24) * 0x9E3779B97F4A7C15ull) >>
                                              (32 + shift));
        }
    }

    std::vector<std::int32_t> m_head;
    std::vector<Link> m_prev;
    std::vector<Slot> m_slots;
    std::vector<std::int32_t> m_head3;
    std::uint32_t m_windowSize;
    unsigned m_searchBytes;
    unsigned m_chainShift = 32 - kChainHashBits;
    unsigned m_slotShift = 32 - kSlotHashBits;
    unsigned m_tripleShift = 32 - kTripleHashBits;
};

// Binary trees over 3-byte hash buckets: each bucket is a tree of its positions, keyed by the
// bytes that follow them and ordered by age (newer nearer the root). One descent finds the
// longest match at every length below the nice length and re-roots the tree at the new
// position.
//   m_head[h]                the root (newest position) of bucket h, or kNone
//   m_child[2*(p & mask)]    the Link from p to the root of its subtree of lexicographically
//                            smaller suffixes,
//   m_child[2*(p & mask)+1]  and to that of larger ones; valid while p is within the window
// Invariant: a subtree holds only positions older than its root, so a descent that meets a
// position out of the window can drop everything below it.
class BinaryTrees {
public:
    static constexpr unsigned kHashBits = 16;
    static constexpr std::int32_t kNone = kNoPosition;

    explicit BinaryTrees(std::uint32_t windowSize)
        : m_head(std::size_t{1} << kHashBits), m_child(2 * std::size_t{windowSize}),
          m_windowSize(windowSize)
    {
        assert(windowSize <= kMaxLinkWindow);
    }

    // As HashChains::reset(): the children need no emptying, since a descent only reaches
    // positions through the roots.
    void reset(std::size_t positions)
    {
        m_shift = 32 - hashBitsFor(positions, 1, kHashBits);
        emptyEntries(m_head, std::size_t{1} << (32 - m_shift));
    }

    std::uint32_t hash(const std::uint8_t *p) const
    {
        return hashOf(load32(p) & 0xFFFFFFu, m_shift);
    }

    // Inserts pos and writes to `out` the matches found, in increasing length, each the
    // nearest of its length; returns their number. Searches at most `depth` nodes and stops
    // at `nice` bytes. With out == nullptr only inserts. Precondition: pos + 4 <= end,
    // kMinMatch <= maxLen <= end - pos, nice <= maxLen.
    unsigned findAndInsert(const std::uint8_t *buf, std::int32_t pos, unsigned maxLen,
                           unsigned depth, unsigned nice, Match *out)
    {
        const std::uint8_t *cur = buf + pos;
        std::int32_t &head = m_head[hash(cur)];
        std::int32_t cand = head;
        head = pos;
        const std::uint32_t window = m_windowSize;
        // The two links still to be set, and the positions they lead back from.
        Link *pendingLess = childrenOf(pos);
        Link *pendingGreater = pendingLess + 1;
        std::int32_t lessFrom = pos;
        std::int32_t greaterFrom = pos;
        const std::int32_t oldest = pos - static_cast<std::int32_t>(window);
        unsigned lessLen = 0;
        unsigned greaterLen = 0;
        unsigned bestLen = kMinMatch - 1;
        unsigned found = 0;
        while (cand > oldest && depth-- > 0) {
            const std::uint8_t *m = buf + cand;
            Link *children = childrenOf(cand);
            unsigned len = lessLen < greaterLen ? lessLen : greaterLen;
            if (m[len] == cur[len]) {
                len = matchLength(m, cur, len + 1, maxLen);
                if (len > bestLen) {
                    bestLen = len;
                    if (out)
                        out[found++] = Match{static_cast<std::uint16_t>(len),
                                             static_cast<std::uint32_t>(pos - cand)};
                    if (len >= nice) {
                        // cand's subtrees become pos's: pos replaces cand in the tree.
                        *pendingLess = linkBack(lessFrom, cand - children[0], window);
                        *pendingGreater = linkBack(greaterFrom, cand - children[1], window);
                        return found;
                    }
                }
            }
            if (m[len] < cur[len]) {
                *pendingLess = linkBack(lessFrom, cand, window);
                pendingLess = &children[1];
                lessFrom = cand;
                lessLen = len;
                cand -= *pendingLess;
            } else {
                *pendingGreater = linkBack(greaterFrom, cand, window);
                pendingGreater = &children[0];
                greaterFrom = cand;
                greaterLen = len;
                cand -= *pendingGreater;
            }
        }
        *pendingLess = static_cast<Link>(window - 1);
        *pendingGreater = static_cast<Link>(window - 1);
        return found;
    }

private:
    Link *childrenOf(std::int32_t p)
    {
        return &m_child[2 * (static_cast<std::uint32_t>(p) & (m_windowSize - 1))];
    }
    std::vector<std::int32_t> m_head;
    std::vector<Link> m_child;
    std::uint32_t m_windowSize;
    unsigned m_shift = 32 - kHashBits;
};

} // namespace lzh::detail
