// cpu_features.h - what this x86-64 CPU and its system offer the paths that have a build for
// newer instruction sets (the CRC's carry-less folds, the decoder's fast loop). Present on
// x86-64 with GCC or Clang; LZH_CPU_FEATURES says whether it is compiled in.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LZH_CPU_FEATURES 1
#else
#define LZH_CPU_FEATURES 0
#endif

#if LZH_CPU_FEATURES

namespace lzh::detail {

// Fields: clmul (PCLMULQDQ and SSE4.1), wideClmul (also AVX-512F and VPCLMULQDQ, with the
// system saving the 512-bit state), bmi2 (shifts by a register count that leave the flags
// alone: SHLX, SHRX).
struct CpuFeatures {
    bool clmul = false;
    bool wideClmul = false;
    bool bmi2 = false;
};

// Asked with CPUID on first use only: the compiler's own feature test
// (__builtin_cpu_supports) would link in an initialiser that asks for every feature when the
// library is loaded, which costs tens of microseconds of every start in a virtual machine,
// where each CPUID traps.
const CpuFeatures &cpuFeatures();

} // namespace lzh::detail

#endif
