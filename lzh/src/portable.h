// portable.h - byte order and compiler helpers, in one place so the engine states what it
// means and stays correct on any host and compiler: big-endian loads and stores of 64-bit
// words (the bit streams are MSB first), the index of the first differing byte of two words
// loaded from memory, a byte swap that is the compiler's builtin where there is one and plain
// shifts elsewhere (std::byteswap is C++23), an always-inline marker that degrades to
// plain `inline` on compilers that do not know one, and a loop for counting into four
// histograms.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__) || defined(__clang__)
#define LZH_ALWAYS_INLINE [[gnu::always_inline]] inline
#elif defined(_MSC_VER)
#define LZH_ALWAYS_INLINE __forceinline
#else
#define LZH_ALWAYS_INLINE inline
#endif

namespace lzh::detail {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "the word helpers below assume a little- or big-endian host");

constexpr std::uint64_t byteSwap64(std::uint64_t v)
{
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_bswap64(v);
#else
    v = ((v & 0x00FF00FF00FF00FFull) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFull);
    v = ((v & 0x0000FFFF0000FFFFull) << 16) | ((v >> 16) & 0x0000FFFF0000FFFFull);
    return (v << 32) | (v >> 32);
#endif
}

// The eight bytes at `p` as a number, the first byte most significant.
inline std::uint64_t loadBigEndian64(const std::uint8_t *p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return std::endian::native == std::endian::little ? byteSwap64(v) : v;
}

// Stores `v` at `p`, the most significant byte first.
inline void storeBigEndian64(std::uint8_t *p, std::uint64_t v)
{
    if constexpr (std::endian::native == std::endian::little) {
        v = byteSwap64(v);
    }
    std::memcpy(p, &v, sizeof v);
}

// Of two different words loaded from memory with memcpy, the offset of the first byte in
// which the memory differed.
inline unsigned firstDifferingByte(std::uint64_t x, std::uint64_t y)
{
    const std::uint64_t diff = x ^ y;
    const int bit = std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                               : std::countl_zero(diff);
    return static_cast<unsigned>(bit) >> 3;
}

// Calls add(lane, item) for items[first, last) with lanes 0, 1, 2, 3 in turn, for counting
// into four histograms: increments of one count by items in a row (every literal adds to the
// P slot of literals; the unused symbols' lengths are zeros) then do not wait on each other.
template <class Item, class Add>
LZH_ALWAYS_INLINE void forEachInFourLanes(const Item *items, std::size_t first, std::size_t last,
                                          Add add)
{
    std::size_t i = first;
    for (; i + 4 <= last; i += 4) {
        add(0, items[i]);
        add(1, items[i + 1]);
        add(2, items[i + 2]);
        add(3, items[i + 3]);
    }
    for (; i < last; ++i)
        add(0, items[i]);
}

} // namespace lzh::detail
