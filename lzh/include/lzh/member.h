// member.h - what the engine knows about one archive member, independent of header level.
// Paths are UTF-8 with '/' between components, exactly as stored (not yet made safe for
// extraction: that is the extractor's job); a stored byte that forms no character of the
// archive's charset stays in the path as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lzh {

// Compression methods by their 5-byte id (docs/format.md "6. Methods and parameters").
enum class Method : std::uint8_t {
    Lh0,
    Lh1,
    Lh2,
    Lh3,
    Lh4,
    Lh5,
    Lh6,
    Lh7,
    Lhd,
    Lhx,
    Lzs,
    Lz4,
    Lz5,
    Pm0,
    Pm1,
    Pm2,
    Unknown
};

// The method of a 5-byte id such as "-lh5-"; Unknown for anything else.
Method methodFromId(std::string_view id);
// The 5-byte id of a known method ("-lh5-").
std::string_view methodId(Method method);
// True for the methods the engine can decode.
bool methodDecodable(Method method);
// True for the methods the engine can encode (lh0, lh5, lh6, lh7, lhd).
bool methodEncodable(Method method);
// True for the methods whose data is the original bytes as they are (lh0, lz4, pm0).
bool methodStored(Method method);

// An ext header the engine does not interpret, kept byte for byte.
struct ExtHeader {
    std::uint8_t type = 0;
    std::vector<std::uint8_t> body;
};

// How stored name bytes are turned into UTF-8 (docs/format.md "10. File names and encodings").
enum class NameEncoding : std::uint8_t {
    Auto, // UTF-16 twins, then 0x46, then UTF-8 if valid, else CP932
    Utf8,
    Cp932,
};

struct MemberHeader {
    std::string methodId; // the 5 bytes as stored, e.g. "-lh5-"
    Method method = Method::Unknown;
    int level = 2;                // header level 0..3
    std::uint64_t packedSize = 0; // compressed data only (ext 0x42 applied)
    std::uint64_t originalSize = 0;
    std::uint16_t dataCrc = 0; // CRC-16 of the original data
    std::uint8_t osId = 'U';   // level 0 has none: 0
    std::int64_t mtime = 0;    // Unix seconds, UTC
    bool mtimeIsLocal = false; // levels 0/1 without a Unix time: mtime was read as UTC
                               // from a local MS-DOS time; callers may shift it
    std::uint16_t dosAttributes = 0x20;
    std::optional<std::uint16_t> unixMode; // full st_mode, type bits included
    std::optional<std::uint16_t> uid, gid;
    std::string userName, groupName;   // ext 0x53 / 0x52 when present
    std::string path;                  // UTF-8, '/'-separated; a directory has no trailing '/'
    std::string linkTarget;            // symbolic links: the target after '|'
    std::vector<std::uint8_t> rawName; // the stored name bytes (directory + name), for reports
    std::vector<ExtHeader> otherExt;   // ext headers kept as opaque bytes

    // Where the member lies in its archive (set by the reader).
    std::uint64_t headerOffset = 0; // first byte of the header
    std::uint64_t dataOffset = 0;   // first byte of the compressed data
    bool headerCrcChecked = false;  // ext 0x00 was present and matched

    bool isDirectory() const; // -lhd- without a link, or a directory mode/attribute
    bool isSymlink() const;   // Unix mode type 0xA000
    // One past the member's last byte: dataOffset + packedSize.
    std::uint64_t endOffset() const { return dataOffset + packedSize; }
};

} // namespace lzh
