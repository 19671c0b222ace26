// crc16_clmul.cpp - CRC-16/ARC with carry-less multiplication (x86-64 PCLMULQDQ), for the
// long runs the decoders checksum: 64 bytes per step in four independent lanes, several
// times the speed of the slicing-by-8 tables. Compiled only for x86-64 with GCC or Clang;
// where the CPU lacks the instruction the tables do all the work.
#include "crc16_clmul.h"

#if LZH_CRC16_CLMUL

#include <immintrin.h>

namespace lzh::detail {
namespace {

// The algebra, in the reflected bit order the CRC uses (a 16-byte block loaded little-
// endian has bit j = the coefficient of x^(127 - j)): with P = x^16 + x^15 + x^2 + 1, the
// CRC of a message M is M * x^16 mod P. Blocks fold forward: F * x^D is congruent to
// F_hi * (x^(D+63) mod P) * x + F_lo * (x^(D-1) mod P) * x, and one PCLMULQDQ of a
// reflected 64-bit half with refl64(x^(D+63) mod P) yields exactly the first product, the
// extra x absorbing the instruction's one-bit offset. At the end the 128-bit remainder
// is folded to 64 bits with the same rule, and the tables finish those 8 bytes.
constexpr std::uint32_t kPolynomial = 0x18005; // x^16 + x^15 + x^2 + 1

// x^n mod P, as a 16-bit value with bit e the coefficient of x^e.
constexpr std::uint32_t xPowerModP(unsigned n)
{
    std::uint32_t r = 1;
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x10000)
            r ^= kPolynomial;
    }
    return r;
}

// A remainder of degree < 16 in the reflected 64-bit order: coefficient e at bit 63 - e.
constexpr std::uint64_t reflect64(std::uint32_t remainder)
{
    std::uint64_t v = 0;
    for (unsigned e = 0; e < 16; ++e)
        if (remainder & (1u << e))
            v |= std::uint64_t{1} << (63 - e);
    return v;
}

// The constant pair that moves a 128-bit block `distance` bits forward.
struct Fold {
    std::uint64_t high; // multiplies the low half (the higher-degree coefficients)
    std::uint64_t low;  // multiplies the high half
};

constexpr Fold foldBy(unsigned distance)
{
    return {reflect64(xPowerModP(distance + 63)), reflect64(xPowerModP(distance - 1))};
}

constexpr Fold kFold512 = foldBy(512);
constexpr Fold kFold384 = foldBy(384);
constexpr Fold kFold256 = foldBy(256);
constexpr Fold kFold128 = foldBy(128);
constexpr std::uint64_t kFold64 = reflect64(xPowerModP(63));

__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i f, Fold k)
{
    const __m128i constants =
        _mm_set_epi64x(static_cast<long long>(k.low), static_cast<long long>(k.high));
    return _mm_xor_si128(_mm_clmulepi64_si128(f, constants, 0x00),
                         _mm_clmulepi64_si128(f, constants, 0x11));
}

} // namespace

bool crc16ClmulAvailable()
{
    static const bool available =
        __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return available;
}

__attribute__((target("pclmul,sse4.1"))) std::uint64_t
crc16ClmulFold(std::uint16_t crc, const std::uint8_t *data, std::size_t blockCount)
{
    auto load = [](const std::uint8_t *p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    };
    // A starting CRC is the same as XORing it into the first two message bytes.
    __m128i a0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(crc));
    __m128i a1 = load(data + 16);
    __m128i a2 = load(data + 32);
    __m128i a3 = load(data + 48);
    for (std::size_t i = 1; i < blockCount; ++i) {
        data += 64;
        a0 = _mm_xor_si128(fold(a0, kFold512), load(data));
        a1 = _mm_xor_si128(fold(a1, kFold512), load(data + 16));
        a2 = _mm_xor_si128(fold(a2, kFold512), load(data + 32));
        a3 = _mm_xor_si128(fold(a3, kFold512), load(data + 48));
    }
    __m128i f = _mm_xor_si128(_mm_xor_si128(fold(a0, kFold384), fold(a1, kFold256)),
                              _mm_xor_si128(fold(a2, kFold128), a3));
    // 128 -> 80 -> 64 bits: the low half (times x^64, reduced) joins the high half, twice;
    // the second time only 16 bits are left in the low half.
    const __m128i k64 = _mm_set_epi64x(0, static_cast<long long>(kFold64));
    const __m128i highHalf = _mm_set_epi64x(-1, 0);
    for (int round = 0; round < 2; ++round)
        f = _mm_xor_si128(_mm_clmulepi64_si128(f, k64, 0x00), _mm_and_si128(f, highHalf));
    return static_cast<std::uint64_t>(_mm_extract_epi64(f, 1));
}

} // namespace lzh::detail

#endif
