// cpu_features.cpp - CPUID and XGETBV, read once.
#include "cpu_features.h"

#if LZH_CPU_FEATURES

namespace lzh::detail {
namespace {

struct CpuidResult {
    unsigned eax, ebx, ecx, edx;
};

CpuidResult cpuid(unsigned leaf, unsigned subleaf = 0)
{
    CpuidResult r;
    __asm__("cpuid" : "=a"(r.eax), "=b"(r.ebx), "=c"(r.ecx), "=d"(r.edx) : "a"(leaf), "c"(subleaf));
    return r;
}

CpuFeatures readCpuFeatures()
{
    constexpr unsigned kPclmul = 1u << 1, kSse41 = 1u << 19, kOsXsave = 1u << 27; // leaf 1, ECX
    constexpr unsigned kBmi2 = 1u << 8, kAvx512f = 1u << 16;                      // leaf 7, EBX
    constexpr unsigned kVpclmulqdq = 1u << 10;                                    // leaf 7, ECX
    // XCR0: the SSE and AVX halves, the mask registers and both parts of the 512-bit state.
    constexpr unsigned kAvx512State = 0xE6;
    CpuFeatures f;
    const unsigned maxLeaf = cpuid(0).eax;
    if (maxLeaf < 1)
        return f;
    const CpuidResult leaf1 = cpuid(1);
    f.clmul = (leaf1.ecx & kPclmul) && (leaf1.ecx & kSse41);
    if (maxLeaf < 7)
        return f;
    const CpuidResult leaf7 = cpuid(7);
    f.bmi2 = (leaf7.ebx & kBmi2) != 0;
    if (!f.clmul || !(leaf1.ecx & kOsXsave))
        return f;
    unsigned xcr0 = 0, xcr0High = 0;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
    f.wideClmul = (leaf7.ebx & kAvx512f) && (leaf7.ecx & kVpclmulqdq) &&
                  (xcr0 & kAvx512State) == kAvx512State;
    return f;
}

} // namespace

const CpuFeatures &cpuFeatures()
{
    static const CpuFeatures features = readCpuFeatures();
    return features;
}

} // namespace lzh::detail

#endif
