// crc16_clmul.cpp - CRC-16/ARC with carry-less multiplication (x86-64 PCLMULQDQ), for the
// long runs the decoders checksum: 64 bytes per step in four independent lanes, several
// times the speed of the slicing-by-8 tables; where the CPU has the 512-bit form
// (VPCLMULQDQ with AVX-512), 256 bytes per step, each lane four blocks wide. Compiled only
// for x86-64 with GCC or Clang; where the CPU lacks the instruction the tables do all the
// work.
#include "crc16_clmul.h"
#include "cpu_features.h"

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

constexpr Fold kFold2048 = foldBy(2048);
constexpr Fold kFold1536 = foldBy(1536);
constexpr Fold kFold1024 = foldBy(1024);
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

#define LZH_WIDE_TARGET __attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1")))

// fold() on each of the four 128-bit lanes of a 512-bit vector, the same distance for all,
// with `addend` XORed into the result.
LZH_WIDE_TARGET inline __m512i fold4Into(__m512i f, Fold k, __m512i addend)
{
    const auto low = static_cast<long long>(k.low);
    const auto high = static_cast<long long>(k.high);
    const __m512i constants = _mm512_set_epi64(low, high, low, high, low, high, low, high);
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(f, constants, 0x00),
                                     _mm512_clmulepi64_epi128(f, constants, 0x11), addend,
                                     0x96); // a ^ b ^ c
}

LZH_WIDE_TARGET inline __m512i load512(const std::uint8_t *p)
{
    return _mm512_loadu_si512(p);
}

// 128 -> 80 -> 64 bits: the low half (times x^64, reduced) joins the high half, twice; the
// second time only 16 bits are left in the low half.
__attribute__((target("pclmul,sse4.1"))) std::uint64_t toRemainder(__m128i f)
{
    const __m128i k64 = _mm_set_epi64x(0, static_cast<long long>(kFold64));
    const __m128i highHalf = _mm_set_epi64x(-1, 0);
    for (int round = 0; round < 2; ++round)
        f = _mm_xor_si128(_mm_clmulepi64_si128(f, k64, 0x00), _mm_and_si128(f, highHalf));
    return static_cast<std::uint64_t>(_mm_extract_epi64(f, 1));
}

} // namespace

bool crc16ClmulAvailable()
{
    return cpuFeatures().clmul;
}

bool crc16WideClmulAvailable()
{
    return cpuFeatures().wideClmul;
}

std::uint64_t crc16ClmulFold(std::uint16_t crc, const std::uint8_t *data, std::size_t blockCount)
{
    if (blockCount >= kCrc16WideClmulMinBlocks && crc16WideClmulAvailable())
        return crc16ClmulFoldWide(crc, data, blockCount);
    return crc16ClmulFoldNarrow(crc, data, blockCount);
}

// Four 512-bit accumulators over 256 bytes a step, each folded by 2048 bits; then the four
// into one, the blocks left over one 64-byte step each, and the four 128-bit lanes of what
// is left into one, as the narrow path ends.
LZH_WIDE_TARGET std::uint64_t crc16ClmulFoldWide(std::uint16_t crc, const std::uint8_t *data,
                                                 std::size_t blockCount)
{
    __m512i a0 = _mm512_xor_si512(load512(data), _mm512_zextsi128_si512(_mm_cvtsi32_si128(crc)));
    __m512i a1 = load512(data + 64);
    __m512i a2 = load512(data + 128);
    __m512i a3 = load512(data + 192);
    std::size_t block = 4;
    for (; block + 4 <= blockCount; block += 4) {
        const std::uint8_t *p = data + block * 64;
        a0 = fold4Into(a0, kFold2048, load512(p));
        a1 = fold4Into(a1, kFold2048, load512(p + 64));
        a2 = fold4Into(a2, kFold2048, load512(p + 128));
        a3 = fold4Into(a3, kFold2048, load512(p + 192));
    }
    __m512i f = fold4Into(a0, kFold1536, fold4Into(a1, kFold1024, fold4Into(a2, kFold512, a3)));
    for (; block < blockCount; ++block)
        f = fold4Into(f, kFold512, load512(data + block * 64));
    __m128i lanes[4];
    _mm512_storeu_si512(lanes, f);
    return toRemainder(
        _mm_xor_si128(_mm_xor_si128(fold(lanes[0], kFold384), fold(lanes[1], kFold256)),
                      _mm_xor_si128(fold(lanes[2], kFold128), lanes[3])));
}

__attribute__((target("pclmul,sse4.1"))) std::uint64_t
crc16ClmulFoldNarrow(std::uint16_t crc, const std::uint8_t *data, std::size_t blockCount)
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
    return toRemainder(_mm_xor_si128(_mm_xor_si128(fold(a0, kFold384), fold(a1, kFold256)),
                                     _mm_xor_si128(fold(a2, kFold128), a3)));
}

} // namespace lzh::detail

#endif
