// sfx_trailer.h - the 32 bytes at the very end of a self-extracting program: where the archive
// lies inside the program and the options it was made with. The `s` command writes it, the
// stub reads it. It is only trusted when it accounts for the whole file exactly (stub,
// archive, trailer, nothing else), so a cut or extended program is never misread. Below both
// the library and the stub, which is why it lives in the fs layer.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace lzhfs {

// Layout, little-endian:
//   0  u64  archiveOffset   bytes of the stub in front of the archive
//   8  u64  archiveSize     the archive's bytes, copied unchanged
//  16  u8   version         kTrailerVersion
//  17  u8   newFolder       -gx digit A: 1 extract into a new folder named after the program
//  18  u8   runAutoRun      -gx digit B: 1 run the auto-run entry, 0 only say where it is
//  19  u8   askMode         -gw digit: 0 asks before extracting, anything else asks nothing
//  20  u8   keepPaths       -x: 1 members keep their folders
//  21  u8   folderEntries   -r2: 1 folder entries are created (empty folders too)
//  22  u16  crc             CRC-16 of bytes 0..21 (the engine's CRC-16)
//  24  8    magic           kTrailerMagic
inline constexpr std::size_t kTrailerSize = 32;
inline constexpr std::uint8_t kTrailerVersion = 1;
inline constexpr std::array<std::uint8_t, 8> kTrailerMagic = {'L', 'Z', 'H',  'S',
                                                              'F', 'X', 0x1A, 0x00};

// How the stub extracts and what it does afterwards. The defaults are what a program
// without a trailer gets (an archive simply appended to the stub).
struct SfxOptions {
    bool newFolder = true;
    bool runAutoRun = true;
    int askMode = 0; // 0..255
    bool keepPaths = true;
    bool folderEntries = true;

    bool asks() const { return askMode == 0; }
    bool operator==(const SfxOptions &) const = default;
};

struct Trailer {
    std::uint64_t archiveOffset = 0;
    std::uint64_t archiveSize = 0;
    SfxOptions options;

    bool operator==(const Trailer &) const = default;
};

// The trailer's bytes.
std::array<std::uint8_t, kTrailerSize> encodeTrailer(const Trailer &trailer);

enum class TrailerStatus : char {
    Ok,
    Missing,      // no magic at the end (not made by `s`, or cut short)
    Damaged,      // the magic is there but the checksum or a flag byte is wrong
    Inconsistent, // offset + size + trailer does not equal the file's size
    NewerVersion, // made by a later `s` with a layout this stub does not know
};

// Reads the trailer from `tail`, the last kTrailerSize bytes of a file of `fileSize` bytes
// (a shorter span is Missing).
TrailerStatus decodeTrailer(std::span<const std::uint8_t> tail, std::uint64_t fileSize,
                            Trailer &out);

// A sentence for a status other than Ok.
const char *trailerStatusText(TrailerStatus status);

} // namespace lzhfs
