// header_layout.h - where the fields of a member header lie, for the reader and the writer
// alike (docs/format.md "2. Header levels"). Offsets count from the header's first byte.
#pragma once

#include <cstddef>

namespace lzh::detail {

// Every level.
inline constexpr std::size_t kMethodAt = 2;
inline constexpr std::size_t kMethodSize = 5;
inline constexpr std::size_t kPackedAt = 7;
inline constexpr std::size_t kOriginalAt = 11;
inline constexpr std::size_t kTimeAt = 15;
inline constexpr std::size_t kAttributeAt = 19; // level 0: the MS-DOS attribute byte
inline constexpr std::size_t kLevelAt = 20;
// The bytes every level has before anything level-specific.
inline constexpr std::size_t kCommonSize = 22;

// Levels 0 and 1: the name's length, the name, then the data CRC (and the OS ID at level 1,
// the extended area at level 0).
inline constexpr std::size_t kNameLengthAt = 21;
inline constexpr std::size_t kNameAt = 22;
// The level-0 extended area of Unix tools: 'U', minor version, mtime, mode, uid, gid.
inline constexpr std::size_t kUnixAreaSize = 12;

// Levels 2 and 3.
inline constexpr std::size_t kLevel2CrcAt = 21;
inline constexpr std::size_t kLevel2OsIdAt = 23;
inline constexpr std::size_t kLevel2FirstExtAt = 24;
inline constexpr std::size_t kLevel2BaseSize = 26;
inline constexpr std::size_t kLevel3SizeAt = 24; // the 4-byte total size
inline constexpr std::size_t kLevel3BaseSize = 32;

} // namespace lzh::detail
