// huffman_decode.cpp - building decode tables: count the lengths, reject over-full sets,
// assign canonical codes in (length, symbol) order, fill the primary table by repeating
// each short code's entry over the bits it does not use, give each prefix of long codes a
// subtable as deep as its longest code, and where a short literal code leaves room for a
// whole second literal code, or a short length code for a whole position code, put both in
// the entries they share.
#include "huffman_decode.h"
#include "portable.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace lzh::detail {
namespace {

// The most symbols a table is built for (NC is 510).
constexpr std::size_t kMaxSymbols = 512;

using LengthCounts = std::array<unsigned, kMaxCodeBits + 1>;

// The used symbols of a set of code lengths in canonical (length, symbol) order, with
// their lengths and codes. Only the first `count` entries are meaningful.
struct CanonicalCode {
    std::array<std::uint16_t, kMaxSymbols> symbols;
    std::array<std::uint8_t, kMaxSymbols> lengths;
    std::array<std::uint32_t, kMaxSymbols> codes;
    unsigned count = 0;
};

// Writes `entry` into `count` entries from `first`, eight at a time where it can: entry by
// entry, filling the tables was most of the time a small member took, and a loop step per
// four entries was still most of the time the filling took.
LZH_ALWAYS_INLINE void fillEntries(std::uint32_t *first, std::size_t count, std::uint32_t entry)
{
    const std::array<std::uint32_t, 4> four{entry, entry, entry, entry};
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::memcpy(first + i, four.data(), sizeof four);
        std::memcpy(first + i + 4, four.data(), sizeof four);
    }
    if (i + 4 <= count) {
        std::memcpy(first + i, four.data(), sizeof four);
        i += 4;
    }
    std::fill_n(first + i, count - i, entry);
}

// fillEntries() for a power of two `run`, the size of what one code takes: the short runs of
// the long codes are stored as they are.
inline void fillRun(std::uint32_t *first, std::size_t run, std::uint32_t entry)
{
    if (run >= 4) {
        fillEntries(first, run, entry);
        return;
    }
    first[0] = entry;
    if (run == 2)
        first[1] = entry;
}

// Counts in four sets, summed at the end (forEachInFourLanes): with one set, each increment
// waits for the one before to the same length, and long runs of one length (the zeros of
// unused symbols) are the rule. The last count of a set gathers the lengths over 16.
Status countLengths(std::span<const std::uint8_t> lengths, LengthCounts &countOfLength)
{
    if (lengths.size() > kMaxSymbols)
        return Status::BadData;
    constexpr unsigned kOverlong = kMaxCodeBits + 1;
    std::array<std::array<unsigned, kOverlong + 1>, 4> lanes{};
    forEachInFourLanes(lengths.data(), 0, lengths.size(), [&](unsigned lane, unsigned len) {
        ++lanes[lane][len < kOverlong ? len : kOverlong];
    });
    for (unsigned len = 0; len <= kMaxCodeBits; ++len)
        countOfLength[len] = lanes[0][len] + lanes[1][len] + lanes[2][len] + lanes[3][len];
    const bool overlong =
        lanes[0][kOverlong] + lanes[1][kOverlong] + lanes[2][kOverlong] + lanes[3][kOverlong] != 0;
    return overlong ? Status::BadData : Status::Ok;
}

// Kraft: the codes of each length take 2^-len of the code space; more than all of it
// cannot be a prefix code.
bool fitsInCodeSpace(const LengthCounts &countOfLength)
{
    std::int64_t room = 1;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
        room = room * 2 - countOfLength[len];
        if (room < 0)
            return false;
    }
    return true;
}

// One bit, the top one of its byte, for each of the eight bytes at `p` that is not zero;
// the first byte is the most significant.
std::uint64_t nonZeroBytes(const std::uint8_t *p)
{
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const std::uint64_t w = loadBigEndian64(p);
    return (((w & kLow7) + kLow7) | w) & ~kLow7;
}

// Sorts the used symbols by (length, symbol), then gives each the next code: consecutive
// within a length, doubled on moving to the next one. The used symbols are found eight
// lengths at a time: a test of each length was a guess for each symbol, and placing every
// symbol, used or not, made one chain of the unused ones' count.
void assignCanonicalCodes(std::span<const std::uint8_t> lengths, const LengthCounts &countOfLength,
                          CanonicalCode &code)
{
    std::array<unsigned, kMaxCodeBits + 1> fillAt{};
    for (unsigned len = 2; len <= kMaxCodeBits; ++len)
        fillAt[len] = fillAt[len - 1] + countOfLength[len - 1];
    code.count = fillAt[kMaxCodeBits] + countOfLength[kMaxCodeBits];
    const auto place = [&](std::size_t sym) {
        const unsigned at = fillAt[lengths[sym]]++;
        code.symbols[at] = static_cast<std::uint16_t>(sym);
        code.lengths[at] = lengths[sym];
    };
    std::size_t first = 0; // of the next eight
    for (; first + 8 <= lengths.size(); first += 8) {
        for (std::uint64_t used = nonZeroBytes(lengths.data() + first); used != 0;) {
            const int bit = std::countl_zero(used);
            place(first + static_cast<std::size_t>(bit) / 8);
            used &= ~(std::uint64_t{1} << (63 - bit));
        }
    }
    for (std::size_t sym = first; sym < lengths.size(); ++sym)
        if (lengths[sym] != 0)
            place(sym);
    std::uint32_t next = 0;
    unsigned len = 1;
    for (unsigned i = 0; i < code.count; ++i) {
        next <<= code.lengths[i] - len;
        len = code.lengths[i];
        code.codes[i] = next++;
    }
}

// Fills a table from a canonical code. Canonical codes, left-aligned, rise with their
// (length, symbol) order: the entries they take fill the primary table from its start,
// and what an incomplete set leaves free is its end.
//   m_primaryFilled  primary entries written so far (the rest are marked invalid last)
//   m_nextSubtable   where the next subtable goes
class TableFiller {
public:
    TableFiller(const CanonicalCode &code, unsigned tableBits, EntryShape shape,
                std::span<std::uint32_t> entries)
        : m_code(code), m_tableBits(tableBits), m_shape(shape), m_entries(entries),
          m_nextSubtable(std::size_t{1} << tableBits)
    {}

    // `positions`: the position codes that follow the length codes, or null.
    [[nodiscard]] Status fill(bool pairLiterals, const CanonicalCode *positions)
    {
        for (unsigned i = fillShortCodes(); i < m_code.count;) {
            const unsigned end = endOfPrefix(i);
            if (Status s = fillSubtable(i, end); s != Status::Ok)
                return s;
            i = end;
        }
        const std::size_t primarySize = std::size_t{1} << m_tableBits;
        fillEntries(at(m_primaryFilled), primarySize - m_primaryFilled, kEntryInvalid);
        if (m_shape.literalSymbols == 0)
            return Status::Ok;
        for (unsigned i = 0; i < m_code.count && m_code.lengths[i] < m_tableBits; ++i) {
            if (m_code.symbols[i] < m_shape.literalSymbols) {
                if (pairLiterals)
                    fillPairsStartingWith(i);
            } else if (positions) {
                fillWholeMatchesStartingWith(i, *positions);
            }
        }
        return Status::Ok;
    }

private:
    std::uint32_t *at(std::size_t index) { return m_entries.data() + index; }

    std::uint32_t entryOf(unsigned i) const
    {
        return symbolEntry(m_code.symbols[i], m_code.lengths[i], m_shape);
    }

    // The first kTableBits bits of long code i.
    std::uint32_t prefixOf(unsigned i) const
    {
        return m_code.codes[i] >> (m_code.lengths[i] - m_tableBits);
    }

    // The end of the run of long codes that share code i's prefix.
    unsigned endOfPrefix(unsigned i) const
    {
        unsigned end = i + 1;
        while (end < m_code.count && prefixOf(end) == prefixOf(i))
            ++end;
        return end;
    }

    // The codes that fit in the primary table come first and take its entries in runs, one
    // after the other (a left-aligned canonical code is the sum of the runs before it),
    // 2^(kTableBits - length) entries for each code: filled length by length, so that the
    // run's size is the same for all codes of one. Returns the index of the first longer code.
    unsigned fillShortCodes()
    {
        std::uint32_t *next = at(0);
        unsigned i = 0;
        while (i < m_code.count && m_code.lengths[i] <= m_tableBits) {
            const unsigned length = m_code.lengths[i];
            const std::size_t run = std::size_t{1} << (m_tableBits - length);
            for (; i < m_code.count && m_code.lengths[i] == length; ++i, next += run)
                fillRun(next, run, entryOf(i));
        }
        m_primaryFilled = static_cast<std::size_t>(next - at(0));
        return i;
    }

    // Long codes [first, end), one prefix, the longest last: the subtable indexes with
    // that length's remaining bits, and what the codes leave free is invalid.
    [[nodiscard]] Status fillSubtable(unsigned first, unsigned end)
    {
        const unsigned subBits = m_code.lengths[end - 1] - m_tableBits;
        const std::size_t subtable = m_nextSubtable;
        m_nextSubtable += std::size_t{1} << subBits;
        if (m_nextSubtable > m_entries.size())
            return Status::BadData;
        fillEntries(at(subtable), std::size_t{1} << subBits, kEntryInvalid);
        const std::uint32_t prefix = prefixOf(first);
        m_entries[prefix] =
            static_cast<std::uint32_t>(subtable) << 16 | kEntryLink | subBits << kEntryInnerShift;
        m_primaryFilled = prefix + 1;
        for (unsigned i = first; i < end; ++i) {
            const unsigned restBits = m_code.lengths[i] - m_tableBits;
            const std::uint32_t rest = m_code.codes[i] & ((1u << restBits) - 1);
            fillEntries(at(subtable + (static_cast<std::size_t>(rest) << (subBits - restBits))),
                        std::size_t{1} << (subBits - restBits), entryOf(i));
        }
        return Status::Ok;
    }

    // For each code of `next` that fits whole in the primary bits short code `first` leaves,
    // the entries where it follows `first` become entryFor(its index in `next`), unless that
    // is 0. Codes are in length order, so the ones that fit come first.
    template <typename EntryFor>
    void fillFollowedBy(unsigned first, const CanonicalCode &next, EntryFor entryFor)
    {
        const unsigned room = m_tableBits - m_code.lengths[first];
        const std::size_t base = static_cast<std::size_t>(m_code.codes[first]) << room;
        for (unsigned i = 0; i < next.count && next.lengths[i] <= room; ++i) {
            const std::uint32_t entry = entryFor(i);
            if (entry == 0)
                continue;
            const unsigned spare = room - next.lengths[i];
            fillEntries(at(base + (static_cast<std::size_t>(next.codes[i]) << spare)),
                        std::size_t{1} << spare, entry);
        }
    }

    // Literal code `first` and a literal code after it.
    void fillPairsStartingWith(unsigned first)
    {
        fillFollowedBy(first, m_code, [&](unsigned i) -> std::uint32_t {
            if (m_code.symbols[i] >= m_shape.literalSymbols)
                return 0;
            return literalPairEntry(m_code.symbols[first], m_code.lengths[first], m_code.symbols[i],
                                    m_code.lengths[i]);
        });
    }

    // Length code `first` and a position code after it. Position code 0 (offset 0) stays
    // out: a whole match takes its offset base from its position bits, and code 0 has the
    // same number of them as code 1.
    void fillWholeMatchesStartingWith(unsigned first, const CanonicalCode &positions)
    {
        fillFollowedBy(first, positions, [&](unsigned i) -> std::uint32_t {
            if (positions.symbols[i] == 0)
                return 0;
            return wholeMatchEntry(m_code.symbols[first], m_code.lengths[first],
                                   positions.symbols[i], positions.lengths[i]);
        });
    }

    const CanonicalCode &m_code;
    unsigned m_tableBits;
    EntryShape m_shape;
    std::span<std::uint32_t> m_entries;
    std::size_t m_primaryFilled = 0;
    std::size_t m_nextSubtable;
};

} // namespace

namespace {

// The canonical code of `lengths`; BadData for a length over 16 or an over-full set.
Status canonicalCodeOf(std::span<const std::uint8_t> lengths, CanonicalCode &code)
{
    LengthCounts countOfLength;
    if (Status s = countLengths(lengths, countOfLength); s != Status::Ok)
        return s;
    if (!fitsInCodeSpace(countOfLength))
        return Status::BadData;
    assignCanonicalCodes(lengths, countOfLength, code);
    return Status::Ok;
}

} // namespace

Status buildDecodeTable(std::span<const std::uint8_t> lengths, unsigned tableBits, EntryShape shape,
                        std::span<std::uint32_t> entries, bool pairLiterals,
                        std::span<const std::uint8_t> positionLengths)
{
    CanonicalCode code;
    if (Status s = canonicalCodeOf(lengths, code); s != Status::Ok)
        return s;
    if (positionLengths.empty() || shape.literalSymbols == 0)
        return TableFiller(code, tableBits, shape, entries).fill(pairLiterals, nullptr);
    CanonicalCode positions;
    if (Status s = canonicalCodeOf(positionLengths, positions); s != Status::Ok)
        return s;
    return TableFiller(code, tableBits, shape, entries).fill(pairLiterals, &positions);
}

} // namespace lzh::detail
