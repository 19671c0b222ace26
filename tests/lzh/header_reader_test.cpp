// header_reader_test.cpp - readMemberHeader on headers built byte by byte: the fields of
// each level, the checksums, the size tolerances of real writers, ext headers, the name
// rules (UTF-16 twins, code pages, UTF-8 validity, CP932, overrides, links), and the
// malformed headers that must give a status.
#include "case_name.h"
#include "header_builder.h"

#include "lzh/header.h"

#include <gtest/gtest.h>

namespace {

using lzh::Status;
using lzhtest::BaseFields;
using lzhtest::Bytes;
using lzhtest::bytesOf;
using lzhtest::Ext;

// One call's outcome: status, end flag and member together. atEnd starts false, so a test that
// expects true shows the reader set it.
struct Parsed {
    Status status = Status::Ok;
    bool atEnd = false;
    lzh::MemberHeader member;
};

// Runs readMemberHeader over an in-memory source with default options except the name encoding.
// The offset lets a test start behind a first member, as the HeaderEnd test does with endOffset().
Parsed parse(const Bytes &bytes, lzh::NameEncoding encoding = lzh::NameEncoding::Auto,
             std::uint64_t offset = 0)
{
    Parsed p;
    lzh::MemorySource source(bytes);
    lzh::ParseOptions options;
    options.encoding = encoding;
    p.status = lzh::readMemberHeader(source, offset, options, p.member, p.atEnd);
    return p;
}

// Writes each unit low byte first with no terminator: U+30C6 gives C6 30. The folder separator
// 0xFFFF is passed as an ordinary unit and becomes FF FF.
Bytes utf16(const std::u16string &s)
{
    Bytes b;
    for (char16_t c : s) {
        b.push_back(static_cast<std::uint8_t>(c & 0xFF));
        b.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return b;
}

// The casts keep the low eight bits of each shifted value, so 0x0021 becomes 21 00 on a host of
// either byte order.
Bytes le16(std::uint16_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}
Bytes le32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// 2001-03-04 05:06:14 as an MS-DOS date and time, and as Unix seconds read as UTC.
constexpr std::uint32_t kDosTime =
    (21u << 25) | (3u << 21) | (4u << 16) | (5u << 11) | (6u << 5) | 7u;
// The date above holds the year as 21 after 1980, and its seconds field counts steps of two, so 7
// means 14 seconds.
constexpr std::int64_t kDosTimeSeconds = 983682374;

TEST(HeaderLevel0, ReadsEveryFieldAndTheUnixArea)
{
    BaseFields f;
    f.method = "-lh5-";
    f.packedSize = 100;
    f.originalSize = 300;
    f.time = kDosTime;
    // This area follows the data CRC at the end of the level-0 header. Its time has to win over
    // the DOS time in f.time, which is why mtime below is 1700000000 and not flagged as local.
    const Bytes area = lzhtest::ByteBuilder()
                           .u8('U')
                           .u8(0)           // Unix area, minor version
                           .u32(1700000000) // mtime (UTC)
                           .u16(0100644)    // mode
                           .u16(1000)
                           .u16(100) // uid, gid
                           .data();
    const Bytes header = lzhtest::level0(f, "DIR\\FILE.TXT", area);
    const Parsed p = parse(header);
    ASSERT_EQ(p.status, Status::Ok);
    EXPECT_EQ(p.member.level, 0);
    EXPECT_EQ(p.member.methodId, "-lh5-");
    EXPECT_EQ(p.member.method, lzh::Method::Lh5);
    EXPECT_EQ(p.member.packedSize, 100u);
    EXPECT_EQ(p.member.originalSize, 300u);
    EXPECT_EQ(p.member.dataCrc, 0x1234);
    // A level-0 name keeps its folders in one field with backslashes; the parser turns them into
    // '/'.
    EXPECT_EQ(p.member.path, "DIR/FILE.TXT");
    EXPECT_EQ(p.member.unixMode, 0100644);
    EXPECT_EQ(p.member.uid, 1000);
    EXPECT_EQ(p.member.gid, 100);
    EXPECT_EQ(p.member.mtime, 1700000000);
    EXPECT_FALSE(p.member.mtimeIsLocal);
    EXPECT_EQ(p.member.osId, 0);
    // The source starts with the header, so the data offset is also the header's length.
    EXPECT_EQ(p.member.dataOffset, header.size());
}

// With no Unix area the DOS fields are the remaining time. They carry no zone, so the parser
// converts them as if they were UTC and sets mtimeIsLocal for the caller to correct.
TEST(HeaderLevel0, TakesTheDosTimeAsLocalWithoutAUnixTime)
{
    BaseFields f;
    f.time = kDosTime;
    f.attribute = 0x21;
    const Parsed p = parse(lzhtest::level0(f, "A.TXT"));
    ASSERT_EQ(p.status, Status::Ok);
    EXPECT_EQ(p.member.mtime, kDosTimeSeconds);
    EXPECT_TRUE(p.member.mtimeIsLocal);
    EXPECT_EQ(p.member.dosAttributes, 0x21);
}

TEST(HeaderLevel0, RejectsAWrongHeaderSum)
{
    Bytes header = lzhtest::level0(BaseFields{}, "A.TXT");
    // Byte 1 holds the header sum. Flipping a bit there leaves the other fields as they were, so
    // the sum check alone can reject this header.
    header[1] ^= 0x01;
    EXPECT_EQ(parse(header).status, Status::BadHeader);
}

// Very old headers end with the name: no data CRC, listed with 0.
TEST(HeaderLevel0, AcceptsAHeaderWithoutDataCrc)
{
    Bytes header = lzhtest::level0(BaseFields{}, "OLD");
    header.resize(header.size() - 2); // drop the CRC
    // Byte 0 counts the bytes after the first two and byte 1 is their sum modulo 256. Both must
    // follow the cut: the removed CRC 0x1234 was stored as 34 12, so those two values leave the
    // sum.
    header[0] = static_cast<std::uint8_t>(header.size() - 2);
    header[1] = static_cast<std::uint8_t>(header[1] - 0x34 - 0x12);
    const Parsed p = parse(header);
    ASSERT_EQ(p.status, Status::Ok);
    EXPECT_EQ(p.member.path, "OLD");
    EXPECT_EQ(p.member.dataCrc, 0);
    EXPECT_EQ(p.member.dataOffset, header.size());
}

TEST(HeaderLevel0, CutsANameAtNulAndADirectoryAtItsSeparator)
{
    // The length is given because a plain C string would end at the NUL: 4 letters, the NUL and 9
    // more characters make 14.
    const Parsed comment = parse(lzhtest::level0(BaseFields{}, std::string("file\0a comment", 14)));
    ASSERT_EQ(comment.status, Status::Ok);
    EXPECT_EQ(comment.member.path, "file");

    // Both sizes are zero and the attribute has no directory bit, so the trailing backslash is
    // what marks the directory. It does not stay in the path.
    BaseFields empty;
    empty.packedSize = empty.originalSize = 0;
    empty.attribute = 0x00;
    const Parsed dir = parse(lzhtest::level0(empty, "SUB\\DIR\\"));
    ASSERT_EQ(dir.status, Status::Ok);
    EXPECT_EQ(dir.member.path, "SUB/DIR");
    EXPECT_TRUE(dir.member.isDirectory());
}

// On disk the level-1 skip size covers the ext headers and the packed data together. The parser
// must subtract the chain it walked to report 40 packed bytes, while dataOffset moves to the
// chain's end.
TEST(HeaderLevel1, CountsExtHeadersInTheSkipSizeAndChecksTheHeaderCrc)
{
    BaseFields f;
    f.packedSize = 40;
    f.time = kDosTime;
    const std::vector<Ext> exts = {
        lzhtest::headerCrcExt(),
        {0x02, Bytes{'s', 'u', 'b', 0xFF}}, // directory
        {0x54, le32(1600000000)},           // Unix mtime
        {0x50, le16(0100600)},              // mode
    };
    const Bytes header = lzhtest::level1(f, "name.txt", exts);
    const Parsed p = parse(header);
    ASSERT_EQ(p.status, Status::Ok);
    EXPECT_EQ(p.member.packedSize, 40u);
    EXPECT_EQ(p.member.dataOffset, header.size());
    // The folder comes from ext 0x02, where 0xFF is the separator, and goes in front of the base
    // header's name.
    EXPECT_EQ(p.member.path, "sub/name.txt");
    EXPECT_EQ(p.member.mtime, 1600000000);
    EXPECT_FALSE(p.member.mtimeIsLocal);
    EXPECT_EQ(p.member.osId, 'U');
    EXPECT_TRUE(p.member.headerCrcChecked);

    // The base header's own sum does not reach the ext chain. The last two bytes are the zero size
    // that ends the chain, so the mode sits at size - 4 and size - 3. Mode 0100601 is as readable
    // as 0100600, hence only the CRC can tell.
    Bytes corrupt = header;
    corrupt[corrupt.size() - 4] ^= 0x01; // the mode's low byte: covered by the CRC only
    EXPECT_EQ(parse(corrupt).status, Status::BadHeader);
}

TEST(HeaderLevel1, RejectsExtHeadersLargerThanTheSkipSize)
{
    BaseFields f;
    // With no packed data the skip size covers the ext header alone: one type byte, two mode bytes
    // and the two-byte next size, 5 in all.
    f.packedSize = 0;
    Bytes header = lzhtest::level1(f, "n", {{0x50, le16(0100644)}});
    header[7] = 2; // skip size 2 < the 5-byte ext header
    unsigned sum = 0;
    for (std::size_t i = 2; i < header[0] + 2u; ++i)
        sum += header[i];
    header[1] = static_cast<std::uint8_t>(sum - 3); // the sum saw 5 at offset 7
    EXPECT_EQ(parse(header).status, Status::BadHeader);
}

// Writers get the level-2 total size wrong: data starts at max(T, end of chain).
struct SizeCase {
    const char *what;
    // Added to the total size that the builder stores; the header's real bytes stay the same.
    int sizeError;
    // Bytes put after the chain's end, which the stored total size includes.
    std::size_t padBytes;
    Status status;
    int dataShift; // data offset minus the chain's end
};

class Level2TotalSize : public testing::TestWithParam<SizeCase> {};

TEST_P(Level2TotalSize, PutsTheDataAfterTheLaterOfSizeAndChain)
{
    const SizeCase &c = GetParam();
    const std::vector<Ext> exts = {{0x01, bytesOf("file")}};
    // Built without size error or padding, so its length is the chain's end from which dataShift
    // counts.
    const Bytes exact = lzhtest::level2(BaseFields{}, exts);
    const Bytes header = lzhtest::level2(BaseFields{}, exts, c.sizeError, c.padBytes);
    // Data follows the header so that an offset a byte or two off would still lie inside the
    // source; the comparison below has to notice it.
    const Parsed p = parse(lzhtest::archiveOf(header, bytesOf("12345")));
    ASSERT_EQ(p.status, c.status);
    if (c.status == Status::Ok) {
        // Both sides are made signed and of one type before the shift is added, so the comparison
        // does not mix signed and unsigned values.
        EXPECT_EQ(static_cast<long>(p.member.dataOffset),
                  static_cast<long>(exact.size()) + c.dataShift);
    }
}

// With the chain ending at E, a stored size of E - 2 still gives data at E, and one counted pad
// byte gives E + 1. A size of E - 3 is past what the parser tolerates, and it refuses the header.
INSTANTIATE_TEST_SUITE_P(Cases, Level2TotalSize,
                         testing::Values(SizeCase{"exact", 0, 0, Status::Ok, 0},
                                         SizeCase{"two bytes short", -2, 0, Status::Ok, 0},
                                         SizeCase{"one pad byte counted", 0, 1, Status::Ok, 1},
                                         SizeCase{"three bytes short", -3, 0, Status::BadHeader,
                                                  0}),
                         testsupport::NameFromWhat());

// A total size that is a multiple of 256 starts the header with 0x00, like the end marker.
TEST(HeaderLevel2, ReadsAHeaderWhoseSizeHasALowByteOfZero)
{
    // The base header with its first next-size field takes 26 bytes, and an ext header adds 3
    // around its body. A name of 227 bytes therefore makes 256, stored as 00 01.
    Bytes name(256 - 26 - 3, 'n');
    const Bytes header = lzhtest::level2(BaseFields{}, {{0x01, name}});
    ASSERT_EQ(header.size(), 256u);
    ASSERT_EQ(header[0], 0);
    const Parsed p = parse(lzhtest::archiveOf(header, bytesOf("12345")));
    ASSERT_EQ(p.status, Status::Ok);
    // Treating a leading zero as the end without looking further would give status Ok here too, so
    // atEnd has to be checked separately.
    EXPECT_FALSE(p.atEnd);
    EXPECT_EQ(p.member.path, std::string(name.begin(), name.end()));
}

// The base header's time and 32-bit sizes are filled in as well, so the test also shows that the
// more precise ext headers replace them.
TEST(HeaderLevel2, ReadsTimesSizesAttributesOwnersAndKeepsUnknownExtHeaders)
{
    BaseFields f;
    f.time = 1000;
    f.method = "-lh7-";
    // Counted in steps of 100 ns from 1601. Divided by 10,000,000 it is 13225176306, and less the
    // 11644473600 seconds up to 1970 it is 1580702706, the mtime expected below.
    const std::uint64_t fileTime = 132251763060000000ull; // 2020-02-03 04:05:06 UTC
    const std::vector<Ext> exts = {
        lzhtest::headerCrcExt(),
        {0x01, bytesOf("big.bin")},
        {0x40, le16(0x0021)}, // read-only + archive
        {0x41, lzhtest::ByteBuilder().u64(1).u64(fileTime).u64(2).data()},
        {0x42, lzhtest::ByteBuilder().u64(0x123456789ull).u64(0x1000000000ull).data()},
        {0x50, le16(0100755)},
        {0x51, lzhtest::ByteBuilder().u16(20).u16(501).data()}, // gid, uid
        {0x52, bytesOf("staff")},
        {0x53, bytesOf("alice")},
        {0x7F, Bytes{1, 2, 3}},
    };
    const Parsed p = parse(lzhtest::level2(f, exts));
    ASSERT_EQ(p.status, Status::Ok);
    EXPECT_TRUE(p.member.headerCrcChecked);
    EXPECT_EQ(p.member.mtime, 1580702706);
    EXPECT_EQ(p.member.packedSize, 0x123456789ull);
    EXPECT_EQ(p.member.originalSize, 0x1000000000ull);
    EXPECT_EQ(p.member.dosAttributes, 0x21);
    EXPECT_EQ(p.member.unixMode, 0100755);
    EXPECT_EQ(p.member.gid, 20);
    EXPECT_EQ(p.member.uid, 501);
    EXPECT_EQ(p.member.groupName, "staff");
    EXPECT_EQ(p.member.userName, "alice");
    // Ext headers whose content went into member fields are not repeated here; just the unknown
    // type is kept, with its body unchanged.
    ASSERT_EQ(p.member.otherExt.size(), 1u);
    EXPECT_EQ(p.member.otherExt[0].type, 0x7F);
    EXPECT_EQ(p.member.otherExt[0].body, (Bytes{1, 2, 3}));
}

// The file type is in the top four bits of a mode. In 0xFFBF they are all set, which is no Unix
// file type, so unixMode stays unset and the word is kept in otherExt instead of being lost.
TEST(HeaderLevel2, TakesAnAttributeWordWithoutAUnixFileTypeAsOpaque)
{
    const Parsed p =
        parse(lzhtest::level2(BaseFields{}, {{0x01, bytesOf("f")}, {0x50, le16(0xFFBF)}}));
    ASSERT_EQ(p.status, Status::Ok);
    EXPECT_FALSE(p.member.unixMode.has_value());
    ASSERT_EQ(p.member.otherExt.size(), 1u);
    EXPECT_EQ(p.member.otherExt[0].type, 0x50);
}

TEST(HeaderLevel2, RejectsAWrongHeaderCrc)
{
    Bytes header =
        lzhtest::level2(BaseFields{}, {lzhtest::headerCrcExt(), {0x01, bytesOf("file")}});
    // The chain ends with a two-byte zero size, so size - 3 is the last letter: 'e' becomes 'E'.
    // The name stays valid and the CRC is what fails.
    header[header.size() - 3] ^= 0x20; // a letter of the name
    EXPECT_EQ(parse(header).status, Status::BadHeader);
}

// Level 3 widens the size fields, the chain's next sizes among them, from two bytes to four. A
// parser that stepped by two would miss the name.
TEST(HeaderLevel3, ReadsFourByteSizeFields)
{
    const Parsed p =
        parse(lzhtest::level3(BaseFields{}, {lzhtest::headerCrcExt(), {0x01, bytesOf("three")}}));
    ASSERT_EQ(p.status, Status::Ok);
    EXPECT_EQ(p.member.level, 3);
    EXPECT_EQ(p.member.path, "three");
    EXPECT_TRUE(p.member.headerCrcChecked);
}

// Names: which field wins and how its bytes are read.
struct NameCase {
    const char *what;
    std::vector<Ext> exts;
    // Auto lets the parser choose from the fields and bytes it finds; the other values impose a
    // charset on the byte names.
    lzh::NameEncoding encoding;
    std::string path;
    std::string linkTarget = {};
    std::uint16_t mode = 0100644;
};

// Makes the length odd, so that a UTF-16 body ends in half a unit. The argument is a copy, so the
// caller's bytes do not change.
Bytes withOddByte(Bytes b)
{
    b.push_back('z');
    return b;
}

const Bytes kCp932Hyou{0x95, 0x5C};              // 表, trail byte 0x5C
const Bytes kCp932Kanji{0x8A, 0xBF, 0x8E, 0x9A}; // 漢字

// 0xFF occurs in no UTF-8 or CP932 character, so it can separate folders in both. In the first
// override case E3 81 forms one CP932 character and 82 lacks its trail byte. In the second, 0x95
// is no UTF-8 start, and the 0x5C after it stays a backslash in the name. In the link case
// directory and name are joined to "d/link|../file" before the cut at '|'.
const NameCase kNameCases[] = {
    {"UTF-8 bytes",
     {{0x02, Bytes{0xE6, 0x97, 0xA5, 0xFF}}, {0x01, bytesOf("\xE6\x9C\xAC.txt")}},
     lzh::NameEncoding::Auto,
     "日/本.txt"},
    {"CP932 bytes with a 0x5C trail byte",
     {{0x02, kCp932Kanji}, {0x01, kCp932Hyou}},
     lzh::NameEncoding::Auto,
     "漢字/表"},
    {"UTF-16 twins win over the byte names",
     {{0x02, bytesOf("x")},
      {0x01, bytesOf("y")},
      {0x45, utf16(u"\u30C6\u30B9\u30C8\uFFFFsub\uFFFF")},
      {0x44, utf16(u"\u00E4.txt")}},
     lzh::NameEncoding::Auto,
     "テスト/sub/ä.txt"},
    {"code page 1252 from ext 0x46",
     {{0x46, le32(1252)}, {0x01, Bytes{0x80, 'x'}}},
     lzh::NameEncoding::Auto,
     "€x"},
    {"code page 932 from ext 0x46",
     {{0x46, le32(932)}, {0x01, kCp932Hyou}},
     lzh::NameEncoding::Auto,
     "表"},
    {"override reads UTF-8 bytes as CP932",
     {{0x01, Bytes{0xE3, 0x81, 0x82}}},
     lzh::NameEncoding::Cp932,
     "縺\x82"}, // a byte that forms no character stays as it is
    {"override reads CP932 bytes as UTF-8",
     {{0x01, kCp932Hyou}},
     lzh::NameEncoding::Utf8,
     "\x95\\"},
    {"UTF-16 folders split on '\\' units too, empty ones dropped, an odd last byte ignored",
     {{0x45, withOddByte(utf16(u"a\\b\uFFFF\uFFFFc"))}, {0x44, utf16(u"f")}},
     lzh::NameEncoding::Auto,
     "a/b/c/f"},
    {"empty folders between separators dropped",
     {{0x02, Bytes{'a', 0xFF, 0xFF, 'b', 0xFF}}, {0x01, bytesOf("x")}},
     lzh::NameEncoding::Auto,
     "a/b/x"},
    {"leading 0xFF: absolute",
     {{0x02, Bytes{0xFF, 't', 'm', 'p', 0xFF}}, {0x01, bytesOf("x")}},
     lzh::NameEncoding::Auto,
     "/tmp/x"},
    {"link target after '|' across directory and name",
     {{0x50, le16(0120777)},
      {0x02, Bytes{'d', 0xFF, 'l', 'i', 'n', 'k', '|', '.', '.', 0xFF}},
      {0x01, bytesOf("file")}},
     lzh::NameEncoding::Auto,
     "d/link",
     "../file",
     0120777},
    {"directory entry with an empty name",
     {{0x02, Bytes{'a', 0xFF, 'b', 0xFF}}, {0x01, Bytes{}}},
     lzh::NameEncoding::Auto,
     "a/b"},
};

class MemberName : public testing::TestWithParam<NameCase> {};

TEST_P(MemberName, ComesFromTheRightFieldInTheRightCharset)
{
    const NameCase &c = GetParam();
    std::vector<Ext> exts = c.exts;
    // The level-2 base header has no name field, so the path can come only from the case's ext
    // headers.
    const Parsed p = parse(lzhtest::level2(BaseFields{}, exts), c.encoding);
    ASSERT_EQ(p.status, Status::Ok);
    EXPECT_EQ(p.member.path, c.path);
    EXPECT_EQ(p.member.linkTarget, c.linkTarget);
}

INSTANTIATE_TEST_SUITE_P(Cases, MemberName, testing::ValuesIn(kNameCases),
                         testsupport::NameFromWhat());

// Malformed headers: a status each, never a member.
struct BadHeaderCase {
    const char *what;
    Bytes bytes;
    Status status;
};

// Changes one byte and recomputes nothing; the index must lie inside the header. The level-2
// headers altered this way carry no header CRC ext, so the changed byte meets the check it is
// meant for.
Bytes withByte(Bytes b, std::size_t at, std::uint8_t v)
{
    b[at] = v;
    return b;
}

// The size must be below the header's length, because resize would otherwise append zeros. Of the
// two cuts, 23 falls inside the 26 leading bytes of level 2 and 30 inside the first ext header.
Bytes truncatedTo(Bytes b, std::size_t size)
{
    b.resize(size);
    return b;
}

// An ext header whose size field says 2 (less than type + next size).
Bytes tinyExt()
{
    Bytes h = lzhtest::level2(BaseFields{}, {{0x01, bytesOf("f")}});
    // The first next-size field starts at byte 24 and really holds 4: the type, one letter and the
    // next size. Less than 3 cannot cover even an empty body, and following such a size would put
    // the next field inside this one.
    h[24] = 2;
    return h;
}

// Level 3 claiming a header of about 4 GiB.
Bytes hugeLevel3()
{
    Bytes h = lzhtest::level3(BaseFields{}, {{0x01, bytesOf("f")}});
    // Bytes 24 to 27 are the level-3 total size, low byte first, so this reads 0xFFFE7C4D. The
    // source is tiny, yet the expected status is TooLarge and not Truncated: the limit applies
    // before the missing bytes matter.
    h[24] = 0x4D, h[25] = 0x7C, h[26] = 0xFE, h[27] = 0xFF;
    return h;
}

// Byte 2 starts the method and byte 20 is the level. Bytes(1) means one zero byte, whereas
// Bytes{1} is one byte of value 1; for these cases the length is what counts.
const BadHeaderCase kBadHeaders[] = {
    {"method without dashes", withByte(lzhtest::level2(BaseFields{}, {}), 2, 'x'),
     Status::BadHeader},
    {"level 4", withByte(lzhtest::level2(BaseFields{}, {}), 20, 4), Status::BadHeader},
    {"ext header smaller than its fields", tinyExt(), Status::BadHeader},
    {"level 3 word size 2", lzhtest::level3(BaseFields{}, {}, 2), Status::BadHeader},
    {"level 3 header of 4 GiB", hugeLevel3(), Status::TooLarge},
    {"mode ext of one byte", lzhtest::level2(BaseFields{}, {{0x50, Bytes{1}}}), Status::BadHeader},
    // Each ext type of a fixed size, one byte short of it.
    {"header CRC ext of one byte", lzhtest::level2(BaseFields{}, {{0x00, Bytes(1)}}),
     Status::BadHeader},
    {"attribute ext of one byte", lzhtest::level2(BaseFields{}, {{0x40, Bytes(1)}}),
     Status::BadHeader},
    {"times ext of 23 bytes", lzhtest::level2(BaseFields{}, {{0x41, Bytes(23)}}),
     Status::BadHeader},
    {"sizes ext of 15 bytes", lzhtest::level2(BaseFields{}, {{0x42, Bytes(15)}}),
     Status::BadHeader},
    {"code page ext of 3 bytes", lzhtest::level2(BaseFields{}, {{0x46, Bytes(3)}}),
     Status::BadHeader},
    {"ids ext of 3 bytes", lzhtest::level2(BaseFields{}, {{0x51, Bytes(3)}}), Status::BadHeader},
    {"Unix time ext of 3 bytes", lzhtest::level2(BaseFields{}, {{0x54, Bytes(3)}}),
     Status::BadHeader},
    {"cut inside the base header", truncatedTo(lzhtest::level2(BaseFields{}, {}), 23),
     Status::Truncated},
    {"cut inside the ext chain",
     truncatedTo(lzhtest::level2(BaseFields{}, {{0x01, bytesOf("a-long-name")}}), 30),
     Status::Truncated},
    {"level 0 name longer than the header", withByte(lzhtest::level0(BaseFields{}, "AB"), 21, 40),
     Status::BadHeader},
};

class MalformedHeader : public testing::TestWithParam<BadHeaderCase> {};

TEST_P(MalformedHeader, GivesAStatus)
{
    EXPECT_EQ(parse(GetParam().bytes).status, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedHeader, testing::ValuesIn(kBadHeaders),
                         testsupport::NameFromWhat());

TEST(HeaderEnd, IsAZeroByteOrTheEndOfTheSource)
{
    const Bytes archive = lzhtest::archiveOf(lzhtest::level0(BaseFields{}, "A"), bytesOf("12345"));
    const Parsed first = parse(archive);
    ASSERT_EQ(first.status, Status::Ok);
    // endOffset() of the first member must land on the zero byte behind its five data bytes. A
    // caller walking an archive moves from member to member in this way.
    const Parsed marker = parse(archive, lzh::NameEncoding::Auto, first.member.endOffset());
    EXPECT_EQ(marker.status, Status::Ok);
    EXPECT_TRUE(marker.atEnd);
    // The offset is one past the last byte, so there is nothing to read. That counts as a regular
    // end, not as Truncated, and means a caller must look at atEnd before using a member whose
    // status is Ok.
    const Parsed eof = parse(archive, lzh::NameEncoding::Auto, archive.size());
    EXPECT_EQ(eof.status, Status::Ok);
    EXPECT_TRUE(eof.atEnd);
}

} // namespace
