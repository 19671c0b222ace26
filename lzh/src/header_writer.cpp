// header_writer.cpp - encoding member headers of levels 0, 1 and 2, and patching the sizes and
// CRC of one written before its data was compressed. Layouts as docs/format.md
// "2. Header levels" and "3. Extended headers" give them; names as docs/format.md
// "13. What we write and why" says: UTF-8 under OS ID 'U', with UTF-16LE twins (0x44, and
// 0x45 with 0xFFFF separators) when a name is not plain ASCII. Every header this writes has
// the same length whatever its sizes, CRC and method, which is what makes patching in place
// possible.
#include "lzh/header.h"

#include "header_layout.h"

#include "lzh/crc16.h"
#include "lzh/names.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace lzh {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;
constexpr std::int64_t kLastUnixTime32 = 0xFFFFFFFF; // 2106-02-07 06:28:15 UTC

using namespace detail; // the field offsets of header_layout.h

// Level 0: H (one byte) counts everything after the first two bytes; with the 12-byte Unix
// area after the CRC that leaves 255 - 22 - 12 bytes for the name ("2.1 Level 0").
constexpr std::size_t kLevel0MaxName = 255 - (kNameAt - 2) - 2 - kUnixAreaSize;
// Level 1: the base header is 27 + N bytes and H = 25 + N <= 255 ("2.2 Level 1").
constexpr std::size_t kLevel1MaxName = 255 - 25;

constexpr std::uint32_t kCodePageUtf8 = 65001; // ext 0x46

constexpr std::uint16_t kModeFile = 0100644;
constexpr std::uint16_t kModeDirectory = 040755;

void put16(Bytes &b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(Bytes &b, std::size_t at, std::uint64_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void put64(Bytes &b, std::size_t at, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void append16(Bytes &b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void append32(Bytes &b, std::uint64_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t get16(const Bytes &b, std::size_t at)
{
    return b[at] | b[at + 1] << 8;
}

// Unix seconds as a 32-bit field (clamped; the field cannot hold times before 1970).
std::uint32_t unixTime32(std::int64_t t)
{
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(t, 0, kLastUnixTime32));
}

// The MS-DOS date (high half) and time of `t` broken down as UTC, clamped to the years the
// format holds, 1980..2107 ("4.2 Timestamps").
std::uint32_t dosTime(std::int64_t t)
{
    constexpr std::int64_t k1980 = 315532800;      // 1980-01-01 00:00:00 UTC
    constexpr std::int64_t k2108 = 4354819200 - 2; // 2107-12-31 23:59:58 UTC
    t = std::clamp(t, k1980, k2108);
    const std::int64_t days = t / 86400;
    const std::int64_t secs = t % 86400;
    // Civil date from days since 1970 (proleptic Gregorian, March-based year).
    const std::int64_t z = days + 719468;
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    const std::uint32_t date =
        static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
    const std::uint32_t time = static_cast<std::uint32_t>(
        ((secs / 3600) << 11) | (((secs / 60) % 60) << 5) | ((secs % 60) / 2));
    return date << 16 | time;
}

bool isAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Name text as stored bytes: UTF-8 as it is, or CP932 with '_' for every character CP932
// cannot represent (the UTF-16 twins keep the exact name then).
Bytes nameBytes(std::string_view utf8, NameEncoding encoding)
{
    if (encoding != NameEncoding::Cp932)
        return Bytes(utf8.begin(), utf8.end());
    bool replaced = false;
    return nameToCp932(utf8, replaced);
}

bool isUtf8(std::string_view s)
{
    return isValidUtf8({reinterpret_cast<const std::uint8_t *>(s.data()), s.size()});
}

// The stored path split as levels 1 and 2 store it: everything up to the last '/' is the
// directory, the rest the file name. A symbolic link's target joins the path after '|'
// first ("4.5 Symbolic links"). A folder is split the same way, its own name in the file
// name: a folder member with the whole path in 0x02 and no name makes one reader guess the
// wrong charset for the whole archive, and the split form reads right everywhere.
struct SplitName {
    std::string dir; // '/'-separated, no trailing '/'; empty for none
    std::string file;
};

std::string combinedPath(const MemberHeader &m)
{
    return m.isSymlink() ? m.path + "|" + m.linkTarget : m.path;
}

SplitName splitName(const MemberHeader &m)
{
    const std::string full = combinedPath(m);
    const std::size_t slash = full.rfind('/');
    if (slash == std::string::npos)
        return {{}, full};
    return {full.substr(0, slash), full.substr(slash + 1)};
}

// 0x02 bytes: components separated and ended by 0xFF.
Bytes dirField(std::string_view dir, NameEncoding encoding)
{
    Bytes out = nameBytes(dir, encoding);
    std::replace(out.begin(), out.end(), std::uint8_t{'/'}, std::uint8_t{0xFF});
    out.push_back(0xFF);
    return out;
}

// 0x45 bytes: UTF-16LE components separated and ended by 0xFFFF.
Bytes dirField16(std::string_view dir)
{
    Bytes out;
    std::size_t next = 0;
    for (;;) {
        const std::size_t slash = dir.find('/', next);
        const Bytes part = utf8ToUtf16le(dir.substr(next, slash - next));
        out.insert(out.end(), part.begin(), part.end());
        out.push_back(0xFF);
        out.push_back(0xFF);
        if (slash == std::string_view::npos)
            return out;
        next = slash + 1;
    }
}

struct Ext {
    std::uint8_t type;
    Bytes body;
};

bool managedExt(std::uint8_t type)
{
    switch (type) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x40:
    case 0x42:
    case 0x44:
    case 0x45:
    case 0x46:
    case 0x50:
    case 0x51:
    case 0x52:
    case 0x53:
    case 0x54:
        return true;
    default:
        return false;
    }
}

std::uint16_t unixModeOf(const MemberHeader &m)
{
    if (m.unixMode)
        return *m.unixMode;
    return m.isDirectory() ? kModeDirectory : kModeFile;
}

// The name ext headers: 0x01 (unless level 1 keeps the name in its base header,
// `nameInBase`), 0x02, their UTF-16 twins 0x44/0x45 and the code page 0x46.
void appendNameExts(std::vector<Ext> &exts, const HeaderWriteOptions &o, const SplitName &n,
                    bool nameInBase)
{
    if (!nameInBase)
        exts.push_back({0x01, nameBytes(n.file, o.encoding)});
    if (!n.dir.empty())
        exts.push_back({0x02, dirField(n.dir, o.encoding)});
    // UTF-16 twins of names that are not plain ASCII, but none for a part that is not UTF-8
    // (the twin would name something else) nor for folders with a '\' in a name (readers
    // split 0x45 there).
    if (!isAscii(n.dir) || !isAscii(n.file)) {
        if (!n.file.empty() && isUtf8(n.file))
            exts.push_back({0x44, utf8ToUtf16le(n.file)});
        if (!n.dir.empty() && isUtf8(n.dir) && n.dir.find('\\') == std::string::npos)
            exts.push_back({0x45, dirField16(n.dir)});
    }
    // Bytes that are not UTF-8 among UTF-8 names: the code page says the names are UTF-8, so
    // that readers take such bytes for what they are instead of guessing another charset.
    if (o.encoding != NameEncoding::Cp932 && (!isUtf8(n.dir) || !isUtf8(n.file))) {
        Bytes codePage(4);
        put32(codePage, 0, kCodePageUtf8);
        exts.push_back({0x46, std::move(codePage)});
    }
}

// The Unix ext headers: mode 0x50 and ids 0x51 always, the owner's names 0x52/0x53 when
// known, and for level 1 the time 0x54 (level 2 has it in its base header).
void appendUnixExts(std::vector<Ext> &exts, const MemberHeader &m, int level)
{
    Bytes mode(2);
    put16(mode, 0, unixModeOf(m));
    exts.push_back({0x50, std::move(mode)});
    Bytes ids(4);
    put16(ids, 0, m.gid.value_or(0));
    put16(ids, 2, m.uid.value_or(0));
    exts.push_back({0x51, std::move(ids)});
    if (!m.groupName.empty())
        exts.push_back({0x52, Bytes(m.groupName.begin(), m.groupName.end())});
    if (!m.userName.empty())
        exts.push_back({0x53, Bytes(m.userName.begin(), m.userName.end())});
    if (level == 1) {
        Bytes t(4);
        put32(t, 0, unixTime32(m.mtime));
        exts.push_back({0x54, std::move(t)});
    }
}

// Appends the ext headers of levels 1 and 2 that follow 0x00, in the order Unix tools write
// them. Level 1 keeps the file name in its base header when it fits (`nameInBase`); `wide`:
// the sizes need ext 0x42.
void appendExtHeaders(std::vector<Ext> &exts, const MemberHeader &m, const HeaderWriteOptions &o,
                      const SplitName &n, bool nameInBase, bool wide)
{
    appendNameExts(exts, o, n, nameInBase);
    if (m.dosAttributes != 0x20) {
        Bytes a(2);
        put16(a, 0, m.dosAttributes);
        exts.push_back({0x40, std::move(a)});
    }
    if (wide) {
        Bytes sizes(16);
        put64(sizes, 0, m.packedSize);
        put64(sizes, 8, m.originalSize);
        exts.push_back({0x42, std::move(sizes)});
    }
    appendUnixExts(exts, m, o.level);
    for (const ExtHeader &e : m.otherExt)
        if (!managedExt(e.type))
            exts.push_back({e.type, e.body});
}

// Appends the chain: each ext header is type, body, then the size of the next (0 at the end).
// The first size goes into the 2 bytes at `firstSizeAt` of `out`.
void appendChain(Bytes &out, std::size_t firstSizeAt, const std::vector<Ext> &exts)
{
    std::size_t sizeAt = firstSizeAt;
    for (const Ext &e : exts) {
        put16(out, sizeAt, static_cast<std::uint32_t>(1 + e.body.size() + 2));
        out.push_back(e.type);
        out.insert(out.end(), e.body.begin(), e.body.end());
        sizeAt = out.size();
        append16(out, 0);
    }
}

std::size_t chainSize(const std::vector<Ext> &exts)
{
    std::size_t total = 0;
    for (const Ext &e : exts)
        total += 1 + e.body.size() + 2;
    return total;
}

std::uint8_t headerSum(const Bytes &h, std::size_t from, std::size_t baseSize)
{
    unsigned sum = 0;
    for (std::size_t i = from + 2; i < from + baseSize; ++i)
        sum += h[i];
    return static_cast<std::uint8_t>(sum);
}

// Stores the CRC of the header h[from, end) into the 0x00 body at `crcAt` (computed with the
// CRC bytes zero, "2.5 Checksums and how sizes are counted").
void storeHeaderCrc(Bytes &h, std::size_t from, std::size_t crcAt)
{
    put16(h, crcAt, 0);
    put16(h, crcAt, crc16Update(0, h.data() + from, h.size() - from));
}

// 'U' tells readers the names are UTF-8, docs/format.md
// "14. What other readers make of the names we write"; CP932 names are what MS-DOS and
// Windows tools ('M') write.
std::uint8_t osIdOf(const HeaderWriteOptions &o)
{
    return o.encoding == NameEncoding::Cp932 ? 'M' : 'U';
}

std::string_view idOf(const MemberHeader &m)
{
    return m.methodId.size() == 5 ? std::string_view(m.methodId) : methodId(m.method);
}

void appendCommon(Bytes &out, const MemberHeader &m, std::uint32_t time, std::uint8_t attr19,
                  std::uint8_t level)
{
    const std::string_view id = idOf(m);
    out.insert(out.end(), id.begin(), id.end());
    append32(out, m.packedSize);
    append32(out, m.originalSize);
    append32(out, time);
    out.push_back(attr19);
    out.push_back(level);
}

// The level-0 name field: the whole path, '\' between components, a folder's ending in '\'.
Bytes level0Name(const MemberHeader &m, const HeaderWriteOptions &o)
{
    std::string path = combinedPath(m);
    if (m.isDirectory())
        path += '/';
    Bytes name = nameBytes(path, o.encoding);
    // CP932 trail bytes are never '/', so this cannot split a character.
    std::replace(name.begin(), name.end(), std::uint8_t{'/'}, std::uint8_t{'\\'});
    return name;
}

Status writeLevel0(const MemberHeader &m, const HeaderWriteOptions &o, Bytes &out)
{
    if (m.packedSize >= k4GiB || m.originalSize >= k4GiB)
        return Status::TooLarge;
    const Bytes name = level0Name(m, o);
    if (name.size() > kLevel0MaxName)
        return Status::TooLarge;
    const std::size_t from = out.size();
    out.push_back(0);
    out.push_back(0);
    appendCommon(out, m, dosTime(m.mtime + o.dosTimeOffset),
                 static_cast<std::uint8_t>(m.dosAttributes), 0);
    out.push_back(static_cast<std::uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    append16(out, m.dataCrc);
    out.push_back('U');
    out.push_back(0);
    append32(out, unixTime32(m.mtime));
    append16(out, unixModeOf(m));
    append16(out, m.uid.value_or(0));
    append16(out, m.gid.value_or(0));
    const std::size_t baseSize = out.size() - from;
    out[from] = static_cast<std::uint8_t>(baseSize - 2);
    out[from + 1] = headerSum(out, from, baseSize);
    return Status::Ok;
}

Status writeLevel1(const MemberHeader &m, const HeaderWriteOptions &o, Bytes &out)
{
    if (m.packedSize >= k4GiB || m.originalSize >= k4GiB)
        return Status::TooLarge;
    const SplitName n = splitName(m);
    Bytes file = nameBytes(n.file, o.encoding);
    const bool nameInBase = file.size() <= kLevel1MaxName;
    if (!nameInBase)
        file.clear();
    std::vector<Ext> exts{{0x00, Bytes(2)}};
    appendExtHeaders(exts, m, o, n, nameInBase, false);
    const std::size_t extTotal = chainSize(exts);
    if (m.packedSize + extTotal >= k4GiB)
        return Status::TooLarge;

    const std::size_t from = out.size();
    out.push_back(0);
    out.push_back(0);
    MemberHeader skip = m;
    skip.packedSize = m.packedSize + extTotal;
    appendCommon(out, skip, dosTime(m.mtime + o.dosTimeOffset), 0x20, 1);
    out.push_back(static_cast<std::uint8_t>(file.size()));
    out.insert(out.end(), file.begin(), file.end());
    append16(out, m.dataCrc);
    out.push_back(osIdOf(o));
    const std::size_t firstSizeAt = out.size();
    append16(out, 0);
    const std::size_t baseSize = out.size() - from;
    appendChain(out, firstSizeAt, exts);
    out[from] = static_cast<std::uint8_t>(baseSize - 2);
    out[from + 1] = headerSum(out, from, baseSize);
    storeHeaderCrc(out, from, from + baseSize + 1);
    return Status::Ok;
}

Status writeLevel2(const MemberHeader &m, const HeaderWriteOptions &o, Bytes &out)
{
    const bool wide = m.packedSize >= k4GiB || m.originalSize >= k4GiB;
    const SplitName n = splitName(m);
    std::vector<Ext> exts{{0x00, Bytes(2)}};
    appendExtHeaders(exts, m, o, n, false, wide);
    std::size_t total = kLevel2BaseSize + chainSize(exts);
    // A total with a low byte of 0 would read as the end marker ("2.6 Writer-side notes"):
    // one more byte after the CRC in 0x00 avoids it.
    if ((total & 0xFF) == 0) {
        exts[0].body.push_back(0);
        ++total;
    }
    if (total > 0xFFFF)
        return Status::TooLarge;

    const std::size_t from = out.size();
    append16(out, static_cast<std::uint32_t>(total));
    appendCommon(out, m, unixTime32(m.mtime), 0x20, 2);
    append16(out, m.dataCrc);
    out.push_back(osIdOf(o));
    append16(out, 0);
    appendChain(out, from + kLevel2FirstExtAt, exts);
    storeHeaderCrc(out, from, from + kLevel2BaseSize + 1);
    return Status::Ok;
}

// Finds ext headers in a header this file wrote: calls f(type, bodyAt, bodySize).
template <typename F>
bool walkChain(const Bytes &h, std::size_t firstSizeAt, F &&f)
{
    std::size_t sizeAt = firstSizeAt;
    for (;;) {
        if (sizeAt + 2 > h.size())
            return false;
        const std::size_t size = get16(h, sizeAt);
        if (size == 0)
            return true;
        const std::size_t at = sizeAt + 2;
        if (size < 3 || at + size > h.size())
            return false;
        f(h[at], at + 1, size - 3);
        sizeAt = at + size - 2;
    }
}

} // namespace

Status writeMemberHeader(const MemberHeader &member, const HeaderWriteOptions &options,
                         std::vector<std::uint8_t> &out)
{
    if (idOf(member).size() != 5)
        return Status::Unsupported;
    switch (options.level) {
    case 0:
        return writeLevel0(member, options, out);
    case 1:
        return writeLevel1(member, options, out);
    case 2:
        return writeLevel2(member, options, out);
    default:
        return Status::Unsupported;
    }
}

namespace {

// True when the engine's own reader gives back a different path for the header `m` makes.
bool readsBackOther(const MemberHeader &m, const HeaderWriteOptions &o)
{
    // Only the name matters: the method and sizes of a member not yet compressed are stand-ins.
    MemberHeader names = m;
    names.method = m.isDirectory() ? Method::Lhd : Method::Lh0;
    names.methodId = std::string(methodId(names.method));
    names.packedSize = names.originalSize = 0;
    Bytes header;
    if (writeMemberHeader(names, o, header) != Status::Ok)
        return false;
    header.push_back(0); // the end marker, as after the member in an archive
    MemorySource source(header);
    MemberHeader back;
    bool atEnd = false;
    return readMemberHeader(source, 0, {}, back, atEnd) != Status::Ok || atEnd ||
           back.path != m.path;
}

} // namespace

std::vector<HeaderCaveat> headerCaveats(const MemberHeader &member,
                                        const HeaderWriteOptions &options)
{
    std::vector<HeaderCaveat> caveats;
    const std::string path = combinedPath(member);
    if (options.level == 0 && level0Name(member, options).size() > kLevel0MaxName)
        caveats.push_back(HeaderCaveat::NameTooLong);
    if (!isUtf8(path)) {
        caveats.push_back(HeaderCaveat::NameNotUtf8);
        if (readsBackOther(member, options))
            caveats.push_back(HeaderCaveat::NameReadsOther);
    }
    bool replaced = false;
    if (options.encoding == NameEncoding::Cp932 && (nameToCp932(path, replaced), replaced))
        caveats.push_back(HeaderCaveat::NameOutsideCp932);
    if (path.find('\\') != std::string::npos)
        caveats.push_back(HeaderCaveat::BackslashInName);
    if (member.mtime < 0)
        caveats.push_back(HeaderCaveat::TimeBefore1970);
    if (member.mtime > kLastUnixTime32)
        caveats.push_back(HeaderCaveat::TimeAfter2106);
    return caveats;
}

std::string headerCaveatText(HeaderCaveat caveat, const HeaderWriteOptions &options)
{
    switch (caveat) {
    case HeaderCaveat::NameTooLong:
        return "path longer than a level-0 header holds (" + std::to_string(kLevel0MaxName) +
               " bytes)";
    case HeaderCaveat::NameNotUtf8:
        return "name is not UTF-8: stored as its bytes, which other archivers show differently or "
               "refuse";
    case HeaderCaveat::NameReadsOther:
        return "name is not UTF-8 and this header cannot say so: it reads back as other text";
    case HeaderCaveat::NameOutsideCp932:
        return options.level == 0
                   ? "name has characters CP932 lacks: stored with '_' for them"
                   : "name has characters CP932 lacks: stored with '_' for them, exactly only in "
                     "the UTF-16 name that not every archiver reads";
    case HeaderCaveat::BackslashInName:
        return options.level <= 1
                   ? "name holds '\\', which header level " + std::to_string(options.level) +
                         " takes for a folder separator"
                   : "name holds '\\', which some archivers take for a folder "
                     "separator";
    case HeaderCaveat::TimeBefore1970:
        return "modified before 1970: stored as 1970-01-01 00:00:00 UTC";
    case HeaderCaveat::TimeAfter2106:
        return "modified after 2106: stored as 2106-02-07 06:28:15 UTC";
    }
    return {};
}

namespace {

std::uint64_t get32(const Bytes &b, std::size_t at)
{
    return get16(b, at) | std::uint64_t{get16(b, at + 2)} << 16;
}

std::uint64_t get64(const Bytes &b, std::size_t at)
{
    return get32(b, at) | get32(b, at + 4) << 32;
}

// The place of the ext 0x00 header CRC and of the ext 0x42 sizes in the chain that starts
// with the size field at `firstSizeAt`; 0 for one that is not there.
struct PatchedExts {
    std::size_t crcAt = 0;
    std::size_t sizesAt = 0;
};

bool findPatchedExts(const Bytes &header, std::size_t firstSizeAt, PatchedExts &found)
{
    return walkChain(header, firstSizeAt, [&](std::uint8_t type, std::size_t at, std::size_t size) {
        if (type == 0x00 && size >= 2)
            found.crcAt = at;
        if (type == 0x42 && size >= 16)
            found.sizesAt = at;
    });
}

void putMethodId(Bytes &header, std::string_view methodId)
{
    std::copy(methodId.begin(), methodId.end(), header.begin() + kMethodAt);
}

// Levels 0 and 1: 32-bit sizes, the data CRC after the name, the 8-bit sum, and for level 1
// a header CRC in its chain.
Status patchLevel01(Bytes &header, int level, std::uint64_t packedSize,
                    std::optional<std::uint64_t> originalSize, std::uint16_t dataCrc,
                    std::string_view methodId)
{
    const std::uint64_t original = originalSize.value_or(get32(header, kOriginalAt));
    const std::size_t baseSize = header[0] + 2u;
    const std::size_t nameSize = header[kNameLengthAt];
    if (baseSize > header.size() || kNameAt + nameSize + 2 > baseSize)
        return Status::BadHeader;
    PatchedExts exts;
    if (level == 1 && !findPatchedExts(header, baseSize - 2, exts))
        return Status::BadHeader;
    // Level 1 counts its ext headers in the size field ("2.2 Level 1").
    const std::uint64_t skip = packedSize + (level == 1 ? header.size() - baseSize : 0);
    if (skip >= k4GiB || original >= k4GiB)
        return Status::TooLarge;
    putMethodId(header, methodId);
    put32(header, kPackedAt, skip);
    put32(header, kOriginalAt, original);
    put16(header, kNameAt + nameSize, dataCrc);
    header[1] = headerSum(header, 0, baseSize);
    if (exts.crcAt)
        storeHeaderCrc(header, 0, exts.crcAt);
    return Status::Ok;
}

// Level 2: the low 32 bits in the base header, the whole sizes in ext 0x42 when it is there
// (without it a size of 4 GiB or more does not fit), then the header CRC.
Status patchLevel2(Bytes &header, std::uint64_t packedSize,
                   std::optional<std::uint64_t> originalSize, std::uint16_t dataCrc,
                   std::string_view methodId)
{
    PatchedExts exts;
    if (get16(header, 0) != header.size() || !findPatchedExts(header, kLevel2FirstExtAt, exts))
        return Status::BadHeader;
    const std::uint64_t original = originalSize.value_or(
        exts.sizesAt ? get64(header, exts.sizesAt + 8) : get32(header, kOriginalAt));
    if ((packedSize >= k4GiB || original >= k4GiB) && !exts.sizesAt)
        return Status::TooLarge;
    putMethodId(header, methodId);
    put32(header, kPackedAt, packedSize & 0xFFFFFFFF);
    put32(header, kOriginalAt, original & 0xFFFFFFFF);
    put16(header, kLevel2CrcAt, dataCrc);
    if (exts.sizesAt) {
        put64(header, exts.sizesAt, packedSize);
        put64(header, exts.sizesAt + 8, original);
    }
    if (exts.crcAt)
        storeHeaderCrc(header, 0, exts.crcAt);
    return Status::Ok;
}

// Both patchMemberHeader forms: `originalSize` nullopt keeps the stored one.
Status patch(Bytes &header, int level, std::uint64_t packedSize,
             std::optional<std::uint64_t> originalSize, std::uint16_t dataCrc,
             std::string_view methodId)
{
    if (methodId.size() != 5 || header.size() < kLevel2BaseSize || header[kLevelAt] != level)
        return Status::BadHeader;
    if (level == 0 || level == 1)
        return patchLevel01(header, level, packedSize, originalSize, dataCrc, methodId);
    if (level == 2)
        return patchLevel2(header, packedSize, originalSize, dataCrc, methodId);
    return Status::BadHeader;
}

} // namespace

Status patchMemberHeader(std::vector<std::uint8_t> &header, int level, std::uint64_t packedSize,
                         std::uint16_t dataCrc, std::string_view methodId)
{
    return patch(header, level, packedSize, std::nullopt, dataCrc, methodId);
}

Status patchMemberHeader(std::vector<std::uint8_t> &header, int level, std::uint64_t packedSize,
                         std::uint64_t originalSize, std::uint16_t dataCrc,
                         std::string_view methodId)
{
    return patch(header, level, packedSize, originalSize, dataCrc, methodId);
}

} // namespace lzh
