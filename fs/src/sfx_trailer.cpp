// sfx_trailer.cpp - encoding and checking the self-extracting program's trailer.
#include "lzhfs/sfx_trailer.h"

#include "lzh/crc16.h"

#include <algorithm>

namespace lzhfs {

namespace {

// The checksum covers the bytes before it: the offset at 0, the size at 8, the version at 16 and
// the options at 17 to 21. The magic lies outside it and is compared on its own.
constexpr std::size_t kCrcOffset = 22;
constexpr std::size_t kMagicOffset = 24;

// Stores the low byte first whatever the host's byte order: 0x1234 with size 2 becomes 34 12. Bits
// above `size` bytes are dropped.
void putLittle(std::uint8_t *at, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint64_t getLittle(const std::uint8_t *at, int size)
{
    std::uint64_t value = 0;
    // Starts from the highest byte, so each shift makes room for the next lower one: 34 12 gives
    // 0x12, then 0x1234.
    for (int i = size - 1; i >= 0; --i) {
        value = (value << 8) | at[i];
    }
    return value;
}

// A flag byte is 0 or 1; anything else means the bytes are not what `s` wrote.
bool readFlag(std::uint8_t byte, bool &out)
{
    out = byte == 1;
    return byte <= 1;
}

} // namespace

std::array<std::uint8_t, kTrailerSize> encodeTrailer(const Trailer &trailer)
{
    std::array<std::uint8_t, kTrailerSize> bytes{};
    putLittle(&bytes[0], trailer.archiveOffset, 8);
    putLittle(&bytes[8], trailer.archiveSize, 8);
    const SfxOptions &o = trailer.options;
    bytes[16] = kTrailerVersion;
    bytes[17] = o.newFolder ? 1 : 0;
    bytes[18] = o.runAutoRun ? 1 : 0;
    bytes[19] = static_cast<std::uint8_t>(o.askMode);
    bytes[20] = o.keepPaths ? 1 : 0;
    bytes[21] = o.folderEntries ? 1 : 0;
    // Has to follow the writes above, since it sums the bytes they leave.
    putLittle(&bytes[kCrcOffset], lzh::crc16Update(0, bytes.data(), kCrcOffset), 2);
    std::copy(kTrailerMagic.begin(), kTrailerMagic.end(), bytes.begin() + kMagicOffset);
    return bytes;
}

TrailerStatus decodeTrailer(std::span<const std::uint8_t> tail, std::uint64_t fileSize,
                            Trailer &out)
{
    // The length tests come first: the fixed indexes below and the subtraction from fileSize rely
    // on them.
    if (tail.size() != kTrailerSize || fileSize < kTrailerSize ||
        !std::equal(kTrailerMagic.begin(), kTrailerMagic.end(), tail.begin() + kMagicOffset)) {
        return TrailerStatus::Missing;
    }
    if (getLittle(&tail[kCrcOffset], 2) != lzh::crc16Update(0, tail.data(), kCrcOffset)) {
        return TrailerStatus::Damaged;
    }
    // Looked at only once the checksum holds, so a flipped bit here is not taken for a newer
    // version.
    if (tail[16] != kTrailerVersion) {
        return tail[16] > kTrailerVersion ? TrailerStatus::NewerVersion : TrailerStatus::Damaged;
    }
    Trailer t;
    t.archiveOffset = getLittle(&tail[0], 8);
    t.archiveSize = getLittle(&tail[8], 8);
    SfxOptions &o = t.options;
    o.askMode = tail[19];
    if (!readFlag(tail[17], o.newFolder) || !readFlag(tail[18], o.runAutoRun) ||
        !readFlag(tail[20], o.keepPaths) || !readFlag(tail[21], o.folderEntries)) {
        return TrailerStatus::Damaged;
    }
    // Written this way round so that no sum can overflow.
    const std::uint64_t room = fileSize - kTrailerSize;
    // The archive must end exactly where the trailer begins. With room 1000 and offset 600, only a
    // size of 400 passes; an offset of 1000 leaves an empty archive.
    if (t.archiveOffset > room || t.archiveSize != room - t.archiveOffset) {
        return TrailerStatus::Inconsistent;
    }
    // Assigned only here, so on any other status the caller's trailer keeps its old contents.
    out = t;
    return TrailerStatus::Ok;
}

const char *trailerStatusText(TrailerStatus status)
{
    switch (status) {
    case TrailerStatus::Ok:
        return "trailer is valid";
    case TrailerStatus::Missing:
        return "no trailer at the end of the program";
    case TrailerStatus::Damaged:
        return "the trailer at the end of the program is damaged";
    case TrailerStatus::Inconsistent:
        return "the trailer does not match the program's size (cut short or extended)";
    case TrailerStatus::NewerVersion:
        return "the program was made by a newer version of the `s` command";
    }
    // Reached only by a value that is none of the enumerators above.
    return "unknown trailer status";
}

} // namespace lzhfs
