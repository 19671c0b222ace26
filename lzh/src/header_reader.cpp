// header_reader.cpp - readMemberHeader: the base header of levels 0..3, the ext header
// chain, the checksums, and the member path built from whichever name fields are present.
// Fields are parsed in the order they are stored; nothing here touches compressed data.
// Sections in quotes are those of docs/format.md.
// Every offset is checked against the bytes actually read, and no header grows past the
// caller's cap (64 KiB by default), so a hostile size field costs at most that much.
#include "header_layout.h"

#include "lzh/crc16.h"
#include "lzh/header.h"
#include "lzh/names.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string>

namespace lzh {
namespace {

using namespace detail; // the field offsets of header_layout.h

// A level-2 size field may be this many bytes short of the ext chain's end (OS-9/68k LHa
// writes it 2 bytes short): "2.3 Level 2".
constexpr std::size_t kLevel2SizeShortfall = 2;
// Seconds between 1601-01-01 (FILETIME epoch) and 1970-01-01.
constexpr std::int64_t kFileTimeEpochSeconds = 11644473600;

// The bytes of one header, fetched from the source as parsing reaches them.
// Fields: m_source/m_offset (where the header starts), m_cap (the largest header accepted),
// m_bytes (bytes read so far, from the header's first byte), m_sourceEnded (a read came
// back short: m_bytes holds all there is). Invariant: m_bytes.size() <= m_cap.
class HeaderBytes {
public:
    HeaderBytes(RandomSource &source, std::uint64_t offset, std::size_t cap)
        : m_source(source), m_offset(offset), m_cap(cap)
    {}

    // Makes at least `size` bytes available. Truncated when the source ends first,
    // TooLarge beyond the header cap.
    [[nodiscard]] Status ensure(std::size_t size)
    {
        if (size <= m_bytes.size())
            return Status::Ok;
        if (size > m_cap)
            return Status::TooLarge;
        if (m_sourceEnded)
            return Status::Truncated;
        // Read ahead a little so that a chain of small ext headers costs one or two reads.
        const std::size_t want = std::min(m_cap, std::max<std::size_t>(size, 512));
        const std::size_t had = m_bytes.size();
        m_bytes.resize(want);
        std::size_t got = 0;
        const Status s = m_source.readAt(m_offset + had, m_bytes.data() + had, want - had, got);
        m_bytes.resize(had + got);
        if (s != Status::Ok)
            return s;
        if (had + got < want)
            m_sourceEnded = true;
        return size <= m_bytes.size() ? Status::Ok : Status::Truncated;
    }

    std::size_t available() const { return m_bytes.size(); }
    std::span<const std::uint8_t> span(std::size_t at, std::size_t size) const
    {
        return {m_bytes.data() + at, size};
    }
    std::uint8_t u8(std::size_t at) const { return m_bytes[at]; }
    std::uint64_t uint(std::size_t at, std::size_t size) const
    {
        std::uint64_t v = 0;
        for (std::size_t i = size; i-- > 0;)
            v = v << 8 | m_bytes[at + i];
        return v;
    }
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(uint(at, 2)); }
    std::uint32_t u32(std::size_t at) const { return static_cast<std::uint32_t>(uint(at, 4)); }
    std::size_t cap() const { return m_cap; }

private:
    RandomSource &m_source;
    std::uint64_t m_offset;
    std::size_t m_cap;
    std::vector<std::uint8_t> m_bytes;
    bool m_sourceEnded = false;
};

using Bytes = std::vector<std::uint8_t>;

// What the name and time fields of one header said, before they are resolved into the
// MemberHeader (several fields can describe the same thing; see resolve*()).
struct Fields {
    Bytes baseName;                            // level 0/1 name field ('\' paths)
    std::optional<Bytes> fileName;             // ext 0x01
    std::optional<Bytes> dirName;              // ext 0x02, 0xFF separators
    std::optional<Bytes> fileName16;           // ext 0x44, UTF-16LE
    std::optional<Bytes> dirName16;            // ext 0x45, UTF-16LE, 0xFFFF separators
    std::optional<std::uint32_t> codePage;     // ext 0x46
    std::optional<std::int64_t> unixMtime;     // level-0 'U' area or ext 0x54
    std::optional<std::int64_t> fileTimeMtime; // ext 0x41, last write
    std::optional<std::uint64_t> packedSize64, originalSize64; // ext 0x42
    std::optional<std::uint16_t> extAttributes;                // ext 0x40
    std::optional<std::size_t> headerCrcAt; // offset of the ext 0x00 CRC in the header
};

bool isMethodId(std::span<const std::uint8_t> id)
{
    return id[0] == '-' && id[4] == '-';
}

// MS-DOS packed local time (date in the high half) as seconds since 1970 read as UTC
// ("4.2 Timestamps"). Out-of-range months and days are clamped rather than rejected:
// real archives carry them.
std::int64_t dosTimeToSeconds(std::uint32_t dos)
{
    const int year = 1980 + static_cast<int>(dos >> 25);
    const int month = std::clamp(static_cast<int>((dos >> 21) & 0x0F), 1, 12);
    const int day = std::max(1, static_cast<int>((dos >> 16) & 0x1F));
    const int hour = static_cast<int>((dos >> 11) & 0x1F);
    const int minute = static_cast<int>((dos >> 5) & 0x3F);
    const int second = static_cast<int>(dos & 0x1F) * 2;
    // Days from the civil date (proleptic Gregorian), March-based year.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = y / 400;
    const int yearOfEra = y - era * 400;
    const int monthFromMarch = (month + 9) % 12;
    const int dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

// True when the type bits of `mode` name a Unix file type (regular, directory, link,
// FIFO, device, socket).
bool isUnixFileType(std::uint16_t mode)
{
    switch (mode & 0xF000) {
    case 0x1000:
    case 0x2000:
    case 0x4000:
    case 0x6000:
    case 0x8000:
    case 0xA000:
    case 0xC000:
        return true;
    default:
        return false;
    }
}

// The body of one ext header: its type, and where it sits in the header's bytes.
struct ExtBody {
    const HeaderBytes &h;
    std::uint8_t type;
    std::size_t at;   // offset of the body (after the type byte) in the header
    std::size_t size; // bytes of the body

    Bytes bytes() const
    {
        const auto span = h.span(at, size);
        return Bytes(span.begin(), span.end());
    }
    std::string text() const
    {
        const auto span = h.span(at, size);
        return std::string(span.begin(), span.end());
    }
};

// An ext header this reader does not interpret is kept as it is, so a writer can copy it.
void keepOpaque(const ExtBody &e, MemberHeader &out)
{
    out.otherExt.push_back({e.type, e.bytes()});
}

// The readers of the ext types of "3.2 Types". Each is called with a body of at least the
// size its row of kExtReaders asks for.
void readHeaderCrcPlace(const ExtBody &e, Fields &f, MemberHeader &)
{
    f.headerCrcAt = e.at;
}
// A name field, kept as bytes until the path is resolved.
template <std::optional<Bytes> Fields::*name>
void readNameBytes(const ExtBody &e, Fields &f, MemberHeader &)
{
    f.*name = e.bytes();
}
template <std::string MemberHeader::*name>
void readOwnerName(const ExtBody &e, Fields &, MemberHeader &out)
{
    out.*name = e.text();
}
void readExtAttributes(const ExtBody &e, Fields &f, MemberHeader &)
{
    f.extAttributes = e.h.u16(e.at);
}
// Creation, last write, last access, in 100 ns units since 1601; only the last write is used.
void readFileTimes(const ExtBody &e, Fields &f, MemberHeader &)
{
    const std::uint64_t lastWrite = e.h.uint(e.at + 8, 8);
    if (lastWrite != 0)
        f.fileTimeMtime = static_cast<std::int64_t>(lastWrite / 10000000) - kFileTimeEpochSeconds;
}
void readSizes64(const ExtBody &e, Fields &f, MemberHeader &)
{
    f.packedSize64 = e.h.uint(e.at, 8);
    f.originalSize64 = e.h.uint(e.at + 8, 8);
}
void readCodePage(const ExtBody &e, Fields &f, MemberHeader &)
{
    f.codePage = e.h.u32(e.at);
}
// OS-9 tools store their own attribute word here; only a word with a real Unix file type
// is a mode, anything else stays opaque.
void readUnixMode(const ExtBody &e, Fields &, MemberHeader &out)
{
    const std::uint16_t mode = e.h.u16(e.at);
    if (isUnixFileType(mode))
        out.unixMode = mode;
    else
        keepOpaque(e, out);
}
void readUnixIds(const ExtBody &e, Fields &, MemberHeader &out)
{
    out.gid = e.h.u16(e.at);
    out.uid = e.h.u16(e.at + 2);
}
void readUnixMtime(const ExtBody &e, Fields &f, MemberHeader &)
{
    f.unixMtime = e.h.u32(e.at);
}

struct ExtReader {
    std::uint8_t type;
    std::size_t minSize; // a shorter body is a bad header
    void (*read)(const ExtBody &, Fields &, MemberHeader &);
};

constexpr ExtReader kExtReaders[] = {
    {0x00, 2, readHeaderCrcPlace},                      // header CRC, maybe a byte more
    {0x01, 0, readNameBytes<&Fields::fileName>},        // file name
    {0x02, 0, readNameBytes<&Fields::dirName>},         // folder, 0xFF separators
    {0x40, 2, readExtAttributes},                       // MS-DOS attributes
    {0x41, 24, readFileTimes},                          // Windows times
    {0x42, 16, readSizes64},                            // 64-bit sizes
    {0x44, 0, readNameBytes<&Fields::fileName16>},      // file name, UTF-16LE
    {0x45, 0, readNameBytes<&Fields::dirName16>},       // folder, UTF-16LE
    {0x46, 4, readCodePage},                            // code page of the names
    {0x50, 2, readUnixMode},                            // Unix mode
    {0x51, 4, readUnixIds},                             // Unix group and user id
    {0x52, 0, readOwnerName<&MemberHeader::groupName>}, // Unix group name
    {0x53, 0, readOwnerName<&MemberHeader::userName>},  // Unix user name
    {0x54, 4, readUnixMtime},                           // Unix time of last write
};

// Interprets one ext header.
Status readExt(const ExtBody &e, Fields &f, MemberHeader &out)
{
    const auto reader = std::ranges::find(kExtReaders, e.type, &ExtReader::type);
    if (reader == std::end(kExtReaders)) {
        keepOpaque(e, out);
        return Status::Ok;
    }
    if (e.size < reader->minSize)
        return Status::BadHeader;
    reader->read(e, f, out);
    return Status::Ok;
}

// Walks the ext chain ("3.1 Chain format"). `sizeAt` holds the first size field;
// `fieldSize` is 2 or 4; the chain must end by `limit` (header offset). Sets `chainEnd`
// to the offset after the last ext header.
Status readExtChain(HeaderBytes &h, std::size_t sizeAt, std::size_t fieldSize, std::uint64_t limit,
                    Fields &f, MemberHeader &out, std::size_t &chainEnd)
{
    std::uint64_t size = h.uint(sizeAt, fieldSize);
    std::size_t at = sizeAt + fieldSize;
    while (size != 0) {
        if (size < 1 + fieldSize)
            return Status::BadHeader;
        if (at + size > limit)
            return at + size > h.cap() ? Status::TooLarge : Status::BadHeader;
        if (Status s = h.ensure(at + size); s != Status::Ok)
            return s;
        const std::size_t bodySize = static_cast<std::size_t>(size) - 1 - fieldSize;
        if (Status s = readExt({h, h.u8(at), at + 1, bodySize}, f, out); s != Status::Ok)
            return s;
        at += static_cast<std::size_t>(size);
        size = h.uint(at - fieldSize, fieldSize);
    }
    if (at > limit)
        return Status::BadHeader;
    chainEnd = at;
    return Status::Ok;
}

// The header CRC of ext 0x00 ("2.5 Checksums and how sizes are counted"): CRC-16 over the
// header from its first byte to `end`, with the two CRC bytes taken as 0.
std::uint16_t headerCrc(const HeaderBytes &h, std::size_t end, std::size_t crcAt)
{
    static constexpr std::uint8_t kZero[2] = {0, 0};
    std::uint16_t crc = crc16Update(0, h.span(0, crcAt).data(), crcAt);
    crc = crc16Update(crc, kZero, 2);
    return crc16Update(crc, h.span(crcAt + 2, end - crcAt - 2).data(), end - crcAt - 2);
}

// The 8-bit sum of levels 0 and 1 over bytes 2 .. baseSize-1.
std::uint8_t headerSum(const HeaderBytes &h, std::size_t baseSize)
{
    unsigned sum = 0;
    for (std::size_t i = 2; i < baseSize; ++i)
        sum += h.u8(i);
    return static_cast<std::uint8_t>(sum);
}

// ---- names ----

// Room for the components of most paths from the start.
constexpr std::size_t kUsualComponents = 8;

// A view into the name fields, which outlive the parsing of the path.
struct Component {
    std::span<const std::uint8_t> bytes;
    bool wide = false; // UTF-16LE
};

Charset chooseCharset(const Fields &f, const std::vector<Component> &parts, NameEncoding encoding)
{
    if (encoding == NameEncoding::Utf8)
        return Charset::Utf8;
    if (encoding == NameEncoding::Cp932)
        return Charset::Cp932;
    if (f.codePage)
        if (std::optional<Charset> c = charsetOfCodePage(*f.codePage))
            return *c;
    for (const Component &p : parts)
        if (!p.wide && !isValidUtf8(p.bytes))
            return Charset::Cp932;
    return Charset::Utf8;
}

// Splits a 0x02 directory on 0xFF (leading 0xFF: an absolute path, kept as an empty
// first component so the joined path starts with '/').
void splitDir(const Bytes &dir, std::vector<Component> &parts)
{
    std::size_t start = 0; // of the component being read
    for (std::size_t i = 0; i < dir.size(); ++i) {
        if (dir[i] != 0xFF)
            continue;
        if (i > start || i == 0)
            parts.push_back({std::span(dir).subspan(start, i - start), false});
        start = i + 1;
    }
    if (start < dir.size())
        parts.push_back({std::span(dir).subspan(start), false});
}

// Splits a 0x45 directory on 0xFFFF units; '\' units separate too (some writers use them).
void splitDir16(const Bytes &dir, std::vector<Component> &parts)
{
    std::size_t start = 0; // of the component being read
    std::size_t i = 0;
    for (; i + 1 < dir.size(); i += 2) {
        const unsigned unit = dir[i] | dir[i + 1] << 8;
        if (unit != 0xFFFF && unit != '\\')
            continue;
        if (i > start || i == 0)
            parts.push_back({std::span(dir).subspan(start, i - start), true});
        start = i + 2;
    }
    if (i > start)
        parts.push_back({std::span(dir).subspan(start, i - start), true});
}

// The components of the path, folder first: 0x45 before 0x02, 0x44 before 0x01 before the
// base header's name. True when the name comes from the base header, whose paths use '\'.
bool collectComponents(const Fields &f, std::vector<Component> &parts)
{
    if (f.dirName16)
        splitDir16(*f.dirName16, parts);
    else if (f.dirName)
        splitDir(*f.dirName, parts);
    if (f.fileName16) {
        parts.push_back({*f.fileName16, true});
        return false;
    }
    if (f.fileName) {
        parts.push_back({*f.fileName, false});
        return false;
    }
    // Level 0/1 names may carry a NUL and a comment after the name.
    const auto nul = std::find(f.baseName.begin(), f.baseName.end(), 0);
    parts.push_back({std::span(f.baseName.begin(), nul), false});
    return true;
}

bool isAscii(std::span<const std::uint8_t> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; });
}

// The components as one UTF-8 path joined with '/'. A leading empty component (an absolute
// 0x02) makes it start with '/'.
std::string joinComponents(const std::vector<Component> &parts, Charset charset,
                           bool backslashPaths)
{
    std::string path;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            path += '/';
        const std::span<const std::uint8_t> bytes = parts[i].bytes;
        const std::size_t start = path.size();
        // ASCII is the same text in every charset: most names need no conversion.
        if (!parts[i].wide && isAscii(bytes))
            path.append(bytes.begin(), bytes.end());
        else
            path += parts[i].wide ? utf16leToUtf8(bytes) : nameToUtf8(bytes, charset);
        if (i + 1 == parts.size() && backslashPaths)
            std::replace(path.begin() + static_cast<std::ptrdiff_t>(start), path.end(), '\\', '/');
    }
    return path;
}

// Directory entries: no trailing separator; a zero-length member named "dir/" with no other
// type information is a directory (docs/format.md "4.4 Directory entries"). A symbolic
// link's path is "name|target".
void setPathAndLink(std::string path, MemberHeader &out)
{
    bool trailingSeparator = false;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
        trailingSeparator = true;
    }
    if (trailingSeparator && !out.unixMode && out.originalSize == 0)
        out.dosAttributes |= 0x10;
    if (out.isSymlink()) {
        if (const std::size_t bar = path.find('|'); bar != std::string::npos) {
            out.linkTarget = path.substr(bar + 1);
            path.resize(bar);
        }
    }
    out.path = std::move(path);
}

// Builds out.path, out.rawName and out.linkTarget from the name fields.
void resolvePath(const Fields &f, const ParseOptions &options, MemberHeader &out)
{
    std::vector<Component> parts;
    parts.reserve(kUsualComponents);
    const bool backslashPaths = collectComponents(f, parts);
    out.rawName = f.dirName.value_or(Bytes{});
    const Bytes &storedName = f.fileName ? *f.fileName : f.baseName;
    out.rawName.insert(out.rawName.end(), storedName.begin(), storedName.end());
    const Charset charset = chooseCharset(f, parts, options.encoding);
    setPathAndLink(joinComponents(parts, charset, backslashPaths), out);
}

// Applies ext 0x42 and the time sources in their order of preference ("4.2 Timestamps").
void resolveSizesAndTimes(const Fields &f, MemberHeader &out)
{
    if (f.packedSize64)
        out.packedSize = *f.packedSize64;
    if (f.originalSize64)
        out.originalSize = *f.originalSize64;
    if (f.fileTimeMtime || f.unixMtime) {
        out.mtime = f.fileTimeMtime ? *f.fileTimeMtime : *f.unixMtime;
        out.mtimeIsLocal = false;
    }
    if (f.extAttributes)
        out.dosAttributes = *f.extAttributes;
}

// ---- levels ----

// Where a header's parts end: `chainEnd` after the last ext header (or the base header),
// `dataAt` where the compressed data starts; both are offsets from the header's start.
struct Layout {
    std::size_t chainEnd = 0;
    std::size_t dataAt = 0;
};

Status readLevel0(HeaderBytes &h, Fields &f, MemberHeader &out, Layout &layout)
{
    const std::size_t baseSize = h.u8(0) + 2u;
    const std::size_t nameSize = h.u8(kNameLengthAt);
    // Very old headers end with the name and carry no data CRC ("2.1 Level 0"); the
    // member is listed with a CRC of 0, so its data fails the check unless it is empty.
    if (baseSize < kCommonSize + nameSize)
        return Status::BadHeader;
    if (Status s = h.ensure(baseSize); s != Status::Ok)
        return s;
    if (headerSum(h, baseSize) != h.u8(1))
        return Status::BadHeader;
    out.packedSize = h.u32(kPackedAt);
    out.osId = 0;
    out.dosAttributes = h.u8(kAttributeAt);
    f.baseName.assign(h.span(kNameAt, nameSize).begin(), h.span(kNameAt, nameSize).end());
    if (baseSize < kCommonSize + nameSize + 2) {
        layout = {baseSize, baseSize};
        return Status::Ok;
    }
    out.dataCrc = h.u16(kNameAt + nameSize);
    // The extended area: 'U', minor version, mtime, mode, uid, gid from the Unix tool;
    // anything else is kept opaque under its first byte ("2.1 Level 0").
    const std::size_t areaAt = kNameAt + nameSize + 2;
    const std::size_t areaSize = baseSize - areaAt;
    if (areaSize >= kUnixAreaSize && h.u8(areaAt) == 'U') {
        f.unixMtime = h.u32(areaAt + 2);
        out.unixMode = h.u16(areaAt + 6);
        out.uid = h.u16(areaAt + 8);
        out.gid = h.u16(areaAt + 10);
    } else if (areaSize > 0) {
        const auto area = h.span(areaAt + 1, areaSize - 1);
        out.otherExt.push_back({h.u8(areaAt), Bytes(area.begin(), area.end())});
    }
    layout = {baseSize, baseSize};
    return Status::Ok;
}

Status readLevel1(HeaderBytes &h, Fields &f, MemberHeader &out, Layout &layout)
{
    const std::size_t baseSize = h.u8(0) + 2u;
    const std::size_t nameSize = h.u8(kNameLengthAt);
    if (baseSize < kCommonSize + nameSize + 5)
        return Status::BadHeader;
    if (Status s = h.ensure(baseSize); s != Status::Ok)
        return s;
    if (headerSum(h, baseSize) != h.u8(1))
        return Status::BadHeader;
    const std::uint64_t skipSize = h.u32(kPackedAt);
    f.baseName.assign(h.span(kNameAt, nameSize).begin(), h.span(kNameAt, nameSize).end());
    out.dataCrc = h.u16(kNameAt + nameSize);
    out.osId = h.u8(kNameAt + nameSize + 2);
    // Ext headers live inside the skip size ("2.2 Level 1").
    std::size_t chainEnd = 0;
    if (Status s = readExtChain(h, baseSize - 2, 2, baseSize + skipSize, f, out, chainEnd);
        s != Status::Ok)
        return s;
    const std::uint64_t extTotal = chainEnd - baseSize;
    // With ext 0x42 the 64-bit value replaces the skip size; either way it includes the
    // ext headers at this level.
    const std::uint64_t skip = f.packedSize64 ? *f.packedSize64 : skipSize;
    if (extTotal > skip)
        return Status::BadHeader;
    out.packedSize = skip - extTotal;
    f.packedSize64.reset();
    layout = {chainEnd, chainEnd};
    return Status::Ok;
}

Status readLevel2or3(HeaderBytes &h, int level, Fields &f, MemberHeader &out, Layout &layout)
{
    const std::size_t fieldSize = level == 2 ? 2 : 4;
    const std::size_t baseSize = level == 2 ? kLevel2BaseSize : kLevel3BaseSize;
    if (Status s = h.ensure(baseSize); s != Status::Ok)
        return s;
    std::uint64_t totalSize = 0;
    if (level == 2) {
        totalSize = h.u16(0);
    } else {
        if (h.u16(0) != 4)
            return Status::BadHeader;
        totalSize = h.u32(kLevel3SizeAt);
        if (totalSize > h.cap())
            return Status::TooLarge;
    }
    out.packedSize = h.u32(kPackedAt);
    out.dataCrc = h.u16(kLevel2CrcAt);
    out.osId = h.u8(kLevel2OsIdAt);
    // Level 2 is bounded by its size field plus the known shortfall, level 3 by its own.
    const std::uint64_t limit = level == 2 ? totalSize + kLevel2SizeShortfall : totalSize;
    std::size_t chainEnd = 0;
    if (Status s = readExtChain(h, baseSize - fieldSize, fieldSize, limit, f, out, chainEnd);
        s != Status::Ok)
        return s;
    // Data starts after whichever is later, the stated size or the chain ("2.3 Level 2").
    layout = {chainEnd, std::max<std::size_t>(static_cast<std::size_t>(totalSize), chainEnd)};
    return h.ensure(layout.dataAt);
}

// A level-2 header whose total size is a multiple of 256 starts with 0x00, which is also
// the end marker ("2.6 Writer-side notes"). It is taken as a header only when the method
// and level bytes say so.
bool looksLikeLevel2(const HeaderBytes &h)
{
    return h.available() >= kCommonSize + 4 && h.u8(1) != 0 &&
           isMethodId(h.span(kMethodAt, kMethodSize)) && h.u8(kLevelAt) == 2;
}

// The base header and ext chain of the member's level.
Status readLevel(HeaderBytes &h, Fields &f, MemberHeader &out, Layout &layout)
{
    switch (out.level) {
    case 0:
        return readLevel0(h, f, out, layout);
    case 1:
        return readLevel1(h, f, out, layout);
    case 2:
    case 3:
        return readLevel2or3(h, out.level, f, out, layout);
    default:
        return Status::BadHeader;
    }
}

// The ext 0x00 header CRC, when there is one: over the header up to the chain's end; a pad
// byte counted in a level-2 size may be covered too.
Status checkHeaderCrc(const HeaderBytes &h, const Fields &f, const Layout &layout,
                      MemberHeader &out)
{
    if (!f.headerCrcAt)
        return Status::Ok;
    const std::uint16_t stored = h.u16(*f.headerCrcAt);
    if (headerCrc(h, layout.chainEnd, *f.headerCrcAt) != stored &&
        headerCrc(h, layout.dataAt, *f.headerCrcAt) != stored)
        return Status::BadHeader;
    out.headerCrcChecked = true;
    return Status::Ok;
}

Status readHeader(HeaderBytes &h, const ParseOptions &options, MemberHeader &out)
{
    if (Status s = h.ensure(kCommonSize); s != Status::Ok)
        return s;
    const auto id = h.span(kMethodAt, kMethodSize);
    if (!isMethodId(id))
        return Status::BadHeader;
    out.methodId.assign(id.begin(), id.end());
    out.method = methodFromId(out.methodId);
    out.level = h.u8(kLevelAt);
    out.originalSize = h.u32(kOriginalAt);

    Fields f;
    Layout layout;
    if (Status s = readLevel(h, f, out, layout); s != Status::Ok)
        return s;
    // Levels 0 and 1 store MS-DOS local time, 2 and 3 Unix time ("4.2 Timestamps").
    out.mtimeIsLocal = out.level <= 1;
    out.mtime = out.mtimeIsLocal ? dosTimeToSeconds(h.u32(kTimeAt)) : h.u32(kTimeAt);
    if (Status s = checkHeaderCrc(h, f, layout, out); s != Status::Ok)
        return s;
    resolveSizesAndTimes(f, out);
    resolvePath(f, options, out);
    out.dataOffset = out.headerOffset + layout.dataAt;
    // A 64-bit size that would wrap the member's end would send a walk backwards.
    if (out.packedSize > std::numeric_limits<std::uint64_t>::max() - out.dataOffset)
        return Status::TooLarge;
    return Status::Ok;
}

} // namespace

Status readMemberHeader(RandomSource &source, std::uint64_t offset, const ParseOptions &options,
                        MemberHeader &out, bool &atEnd)
{
    out = MemberHeader{};
    out.headerOffset = offset;
    atEnd = false;
    const std::uint64_t sourceSize = source.size();
    if (offset >= sourceSize) {
        atEnd = true;
        return Status::Ok;
    }
    HeaderBytes h(source, offset, std::max(options.maxHeaderSize, kCommonSize + 4));
    if (Status s = h.ensure(1); s != Status::Ok)
        return s;
    if (h.u8(0) == 0) {
        // The end marker, unless a full level-2 header starts here.
        if (h.ensure(kCommonSize + 4) != Status::Ok || !looksLikeLevel2(h) ||
            readHeader(h, options, out) != Status::Ok) {
            out = MemberHeader{};
            out.headerOffset = offset;
            atEnd = true;
        }
        return Status::Ok;
    }
    return readHeader(h, options, out);
}

} // namespace lzh
