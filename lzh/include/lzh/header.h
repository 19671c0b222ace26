// header.h - member headers of levels 0..3: parsing with every check and tolerance of
// docs/format.md "2. Header levels" and "3. Extended headers", and writing.
#pragma once

#include "lzh/byte_io.h"
#include "lzh/member.h"
#include "lzh/status.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lzh {

// The largest header the reader accepts by default (docs/format.md "11. Limits": level 2
// cannot exceed 64 KiB, and level 3 is held to the same).
inline constexpr std::size_t kMaxHeaderSize = 64 * 1024;

struct ParseOptions {
    NameEncoding encoding = NameEncoding::Auto; // the caller's override for name bytes
    std::size_t maxHeaderSize = kMaxHeaderSize; // larger headers give TooLarge
};

// Reads the header that starts at `offset` of `source`. Sets `atEnd` (and returns Ok)
// at the end marker (a 0x00 byte) or at the end of the source. Otherwise fills `out`,
// including headerOffset and dataOffset. Malformed headers give BadHeader, short ones
// Truncated; nothing is allocated beyond options.maxHeaderSize.
[[nodiscard]] Status readMemberHeader(RandomSource &source, std::uint64_t offset,
                                      const ParseOptions &options, MemberHeader &out, bool &atEnd);

struct HeaderWriteOptions {
    int level = 2;                              // 0, 1 or 2
    NameEncoding encoding = NameEncoding::Utf8; // Utf8 (OS 'U' + UTF-16 twins) or Cp932
                                                // (OS 'M', the same UTF-16 twins)
    // Levels 0/1 store an MS-DOS local time: the member's mtime plus this many seconds is
    // written broken down as UTC (the engine knows no time zone; the caller passes its
    // offset east of UTC). The exact Unix time goes beside it (level-0 Unix area, ext 0x54).
    std::int32_t dosTimeOffset = 0;
};

// Encodes `member` (sizes, CRC, method, path, times, mode) as a header of the requested
// level, appended to `out`. Level 0 refuses names that do not fit (TooLarge); a level-2
// total size with a low byte of 0 is avoided by one pad byte; sizes of 4 GiB and more get
// ext 0x42 (level 2 only: levels 0 and 1 give TooLarge). The header's size is how much `out`
// grew; it does not depend on the member's sizes, CRC or method id, so the header can be
// written before the data and patched after it.
[[nodiscard]] Status writeMemberHeader(const MemberHeader &member,
                                       const HeaderWriteOptions &options,
                                       std::vector<std::uint8_t> &out);

// What a header cannot keep of a member as it is; each is worth a warning naming the member.
enum class HeaderCaveat : std::uint8_t {
    NameTooLong,      // level 0: the path does not fit (writeMemberHeader gives TooLarge)
    NameNotUtf8,      // stored as its bytes, which other archivers show differently
    NameReadsOther,   // not UTF-8, and the header cannot say so: this engine reads it back as
                      // other bytes (level 0, CP932 names)
    NameOutsideCp932, // CP932 names: characters CP932 lacks are '_' in the name field
    BackslashInName,  // levels 0/1 take '\' for a folder separator, some readers of level 2 too
    TimeBefore1970,   // the stored time cannot go below 1970-01-01 00:00:00 UTC
    TimeAfter2106,    // nor above 2106-02-07 06:28:15 UTC
};

// The caveats of writing `member` with `options`, in the order above; empty when the header
// keeps everything.
[[nodiscard]] std::vector<HeaderCaveat> headerCaveats(const MemberHeader &member,
                                                      const HeaderWriteOptions &options);
// The caveat as a phrase for a report, e.g. "modified before 1970: stored as 1970-01-01".
[[nodiscard]] std::string headerCaveatText(HeaderCaveat caveat, const HeaderWriteOptions &options);

// Rewrites the size and CRC fields of an encoded header in place (used after compressing a
// member whose header was written first). `header` holds exactly one header as encoded by
// writeMemberHeader with the same options; the header's checksum or CRC is updated.
[[nodiscard]] Status patchMemberHeader(std::vector<std::uint8_t> &header, int level,
                                       std::uint64_t packedSize, std::uint16_t dataCrc,
                                       std::string_view methodId);
// The same, also rewriting the original size (a file that turned out shorter than when its
// header was written). TooLarge when a size no longer fits the header's fields.
[[nodiscard]] Status patchMemberHeader(std::vector<std::uint8_t> &header, int level,
                                       std::uint64_t packedSize, std::uint64_t originalSize,
                                       std::uint16_t dataCrc, std::string_view methodId);

} // namespace lzh
