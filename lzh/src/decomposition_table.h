// decomposition_table.h - the generated Unicode tables behind canonicalDecomposition
// (decomposition_table.cpp). Internal to the engine; names.h is the interface.
#pragma once

#include <cstdint>

namespace lzh::detail {

// A character and its full canonical decomposition (up to four characters, 0 after the last).
struct Decomposition {
    char32_t character;
    char32_t parts[4];
};

// A character whose canonical combining class is not 0.
struct CombiningClass {
    char32_t character;
    std::uint8_t combiningClass;
};

inline constexpr int kDecompositionCount = 2061;
inline constexpr int kCombiningClassCount = 912;

extern const Decomposition kDecompositions[kDecompositionCount];
extern const CombiningClass kCombiningClasses[kCombiningClassCount];

} // namespace lzh::detail
