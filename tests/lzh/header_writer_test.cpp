// header_writer_test.cpp - member headers as written: every level read back by the engine's
// own parser, the UTF-16 twins and CP932 bytes of Japanese names, the pad byte that keeps a
// level-2 header from starting with 0x00, the level-0 name limit, 64-bit sizes, MS-DOS times,
// patching after the data is known, folder members split like files, names that are not
// UTF-8, and the caveats a header reports for what it cannot keep.
#include "case_name.h"
#include "lzh/header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

using lzh::MemberHeader;
using lzh::Status;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int64_t k2024 = 1704067200; // 2024-01-01 00:00:00 UTC

// The common starting member. Its numeric fields have different values, so a header that swaps two
// of them fails the comparison after reading back.
MemberHeader fileMember(std::string path)
{
    MemberHeader m;
    m.methodId = "-lh5-";
    m.method = lzh::Method::Lh5;
    m.path = std::move(path);
    m.packedSize = 1234;
    m.originalSize = 5678;
    m.dataCrc = 0xBEEF;
    // This is 01:01:01, an odd second. MS-DOS time counts in steps of two, so an exact read-back
    // proves that the Unix time was stored too.
    m.mtime = k2024 + 3661;
    m.unixMode = 0100640;
    m.uid = 1000;
    m.gid = 100;
    return m;
}

// For members that must be writable. The check is an EXPECT because a fatal assertion cannot be
// used in a function that returns a value; tests that want a failure call writeMemberHeader
// themselves.
Bytes write(const MemberHeader &m, int level, lzh::NameEncoding enc = lzh::NameEncoding::Utf8)
{
    Bytes out;
    lzh::HeaderWriteOptions o;
    o.level = level;
    o.encoding = enc;
    EXPECT_EQ(lzh::writeMemberHeader(m, o, out), Status::Ok);
    return out;
}

MemberHeader readBack(const Bytes &header, lzh::NameEncoding enc = lzh::NameEncoding::Auto)
{
    // The reader wants the data after the header to be there.
    Bytes archive = header;
    MemberHeader parsed;
    // Starts with the opposite of what is expected, so the check below fails if the parser leaves
    // the flag alone.
    bool atEnd = true;
    // The zeros go onto the copy, so callers can still compare the header's own length with
    // dataOffset.
    archive.resize(archive.size() + 64, 0);
    lzh::MemorySource src(archive);
    lzh::ParseOptions po;
    po.encoding = enc;
    EXPECT_EQ(lzh::readMemberHeader(src, 0, po, parsed, atEnd), Status::Ok);
    EXPECT_FALSE(atEnd);
    return parsed;
}

// The ext headers of a level-2 header: type -> body.
std::multimap<int, Bytes> extHeaders(const Bytes &h)
{
    // A multimap keeps repeated types, so a count of 1 in a test also rules out duplicates.
    std::multimap<int, Bytes> exts;
    // The first next-size field follows the 24 fixed bytes of a level-2 header.
    std::size_t sizeAt = 24;
    for (;;) {
        // The shift binds tighter than the bitwise or, so this is the low byte plus 256 times the
        // high one. Access through at() throws if a broken chain leads outside the header.
        const std::size_t size = h.at(sizeAt) | h.at(sizeAt + 1) << 8;
        if (size == 0)
            return exts;
        const std::size_t at = sizeAt + 2;
        // The size counts the type byte, the body and the next-size field, so the body is size - 3
        // bytes long. For "abc" the size is 6: with the type at 26, the body is 27 to 29 and the
        // next size is at 30.
        exts.emplace(h.at(at), Bytes(h.begin() + static_cast<long>(at) + 1,
                                     h.begin() + static_cast<long>(at + size - 2)));
        sizeAt = at + size - 2;
    }
}

// Copies the bytes without checking them. Tests also pass strings with 0xFF separators or a lone
// 0xE9, which must stay as given.
Bytes utf8Bytes(std::string_view s)
{
    return Bytes(s.begin(), s.end());
}

struct ReadBackCase {
    std::string what;
    int level;
    MemberHeader member;
};

// A directory has no data, so both sizes and the CRC are zero; the method and the mode's type bits
// carry the meaning.
MemberHeader directoryMember(std::string path)
{
    MemberHeader m = fileMember(std::move(path));
    m.methodId = "-lhd-";
    m.method = lzh::Method::Lhd;
    m.packedSize = m.originalSize = 0;
    m.dataCrc = 0;
    m.unixMode = 040755;
    return m;
}

// A link is stored like a directory, with method -lhd- and no data. The mode's type bits and the
// target set it apart, so isDirectory() and isSymlink() are both compared after reading back.
MemberHeader linkMember(std::string path, std::string target)
{
    MemberHeader m = directoryMember(std::move(path));
    m.unixMode = 0120777;
    m.linkTarget = std::move(target);
    return m;
}

std::vector<ReadBackCase> readBackCases()
{
    std::vector<ReadBackCase> cases;
    // The same members go through three levels because each level keeps the name elsewhere: level
    // 0 in one field, level 1 in the base header with the parent in an ext header, level 2 in ext
    // headers alone.
    for (int level = 0; level <= 2; ++level) {
        const std::string l = "level " + std::to_string(level) + " ";
        cases.push_back({l + "plain file", level, fileMember("a.txt")});
        cases.push_back({l + "file in folders", level, fileMember("src/lib/a.txt")});
        cases.push_back({l + "Japanese names", level, fileMember("日本語/フォルダ/テスト.txt")});
        cases.push_back({l + "directory", level, directoryMember("src/lib")});
        cases.push_back({l + "top-level Japanese directory", level, directoryMember("日本語")});
        // Bytes that are not UTF-8 come back as they were (a CP932 reading of "\xE9." fails).
        cases.push_back({l + "name not UTF-8", level, fileMember("d\xE9.d/latin1_\xE9.txt")});
        cases.push_back({l + "symbolic link", level, linkMember("dir2/symlink1", "../file1")});
        cases.push_back({l + "empty file", level, [] {
                             MemberHeader m = fileMember("empty");
                             m.methodId = "-lh0-";
                             m.method = lzh::Method::Lh0;
                             m.packedSize = m.originalSize = 0;
                             m.dataCrc = 0;
                             return m;
                         }()});
    }
    // Byte 0 counts the base header in a single byte. The 20 bytes before the name plus 240 of
    // name already exceed 255, so the writer has to put this name elsewhere.
    cases.push_back({"level 1 file name longer than its base header holds", 1,
                     fileMember("d/" + std::string(240, 'n'))});
    cases.push_back({"level 2 read-only attribute", 2, [] {
                         MemberHeader m = fileMember("ro.txt");
                         m.dosAttributes = 0x21;
                         return m;
                     }()});
    return cases;
}

class HeaderReadBack : public ::testing::TestWithParam<ReadBackCase> {};

TEST_P(HeaderReadBack, ParsesToTheSameMember)
{
    const ReadBackCase &c = GetParam();
    const Bytes h = write(c.member, c.level);
    const MemberHeader r = readBack(h);
    EXPECT_EQ(r.level, c.level);
    EXPECT_EQ(r.methodId, c.member.methodId);
    EXPECT_EQ(r.path, c.member.path);
    EXPECT_EQ(r.linkTarget, c.member.linkTarget);
    EXPECT_EQ(r.packedSize, c.member.packedSize);
    EXPECT_EQ(r.originalSize, c.member.originalSize);
    EXPECT_EQ(r.dataCrc, c.member.dataCrc);
    EXPECT_EQ(r.mtime, c.member.mtime);
    EXPECT_EQ(r.unixMode, c.member.unixMode);
    EXPECT_EQ(r.uid, c.member.uid);
    EXPECT_EQ(r.gid, c.member.gid);
    EXPECT_EQ(r.dosAttributes, c.member.dosAttributes);
    EXPECT_EQ(r.isDirectory(), c.member.isDirectory());
    EXPECT_EQ(r.isSymlink(), c.member.isSymlink());
    // The parser's data offset must equal the written length, or the packed data would be read
    // from the wrong place.
    EXPECT_EQ(r.dataOffset, h.size());
    // Level 0 has no ext headers and so nowhere to store a header CRC; its one-byte sum is the
    // only check.
    if (c.level > 0) {
        EXPECT_TRUE(r.headerCrcChecked);
    }
}

INSTANTIATE_TEST_SUITE_P(Members, HeaderReadBack, ::testing::ValuesIn(readBackCases()),
                         testsupport::NameFromWhat{});

TEST(HeaderWriter, JapaneseNamesGetUtf16TwinsWithFfffSeparators)
{
    const Bytes h = write(fileMember("日本/語/表.txt"), 2);
    // Byte 23 is the level-2 OS id. Names written as UTF-8 go under 'U', those written as CP932
    // under 'M'.
    EXPECT_EQ(h[23], 'U');
    const auto exts = extHeaders(h);
    EXPECT_EQ(exts.find(0x01)->second, utf8Bytes("表.txt"));
    // Each folder is followed by 0xFF, the last one too, so directory and file name can be joined
    // without adding a separator.
    EXPECT_EQ(exts.find(0x02)->second, utf8Bytes("日本\xFF語\xFF"));
    // 表 = U+8868; "日本" FFFF "語" FFFF.
    EXPECT_EQ(exts.find(0x44)->second, (Bytes{0x68, 0x88, '.', 0, 't', 0, 'x', 0, 't', 0}));
    // 日 is U+65E5, 本 U+672C and 語 U+8A9E, each stored low byte first. The separator is a full
    // 16-bit unit here, not the single 0xFF of the byte form.
    EXPECT_EQ(exts.find(0x45)->second,
              (Bytes{0xE5, 0x65, 0x2C, 0x67, 0xFF, 0xFF, 0x9E, 0x8A, 0xFF, 0xFF}));

    // ASCII bytes read the same as UTF-8 and as CP932, so a twin would add nothing.
    const Bytes ascii = write(fileMember("dir/plain.txt"), 2);
    EXPECT_EQ(extHeaders(ascii).count(0x44), 0u);
    EXPECT_EQ(extHeaders(ascii).count(0x45), 0u);
}

TEST(HeaderWriter, Cp932NamesOnRequestKeepTrailBytesAndTheExactTwin)
{
    // 表 is 0x95 0x5C in CP932: the trail byte is '\' and must stay inside the name.
    const Bytes h = write(fileMember("表/表.txt"), 2, lzh::NameEncoding::Cp932);
    EXPECT_EQ(h[23], 'M');
    const auto exts = extHeaders(h);
    EXPECT_EQ(exts.find(0x01)->second, (Bytes{0x95, 0x5C, '.', 't', 'x', 't'}));
    EXPECT_EQ(exts.find(0x02)->second, (Bytes{0x95, 0x5C, 0xFF}));
    // Imposing CP932 on the reader must not split the name at the 0x5C inside 表.
    EXPECT_EQ(readBack(h, lzh::NameEncoding::Cp932).path, "表/表.txt");

    // A character CP932 lacks becomes '_' in 0x01; the twin keeps it.
    const Bytes emoji = write(fileMember("\xF0\x9F\x98\x80.txt"), 2, lzh::NameEncoding::Cp932);
    EXPECT_EQ(extHeaders(emoji).find(0x01)->second, utf8Bytes("_.txt"));
    EXPECT_EQ(readBack(emoji).path, "\xF0\x9F\x98\x80.txt");

    // Level 0 keeps the whole path in one field, its length in byte 21 and its bytes from 22. Here
    // the trail byte of 表 and the separator are both 0x5C side by side, so a reader has to step
    // over whole characters before it looks for separators.
    const Bytes level0 = write(fileMember("表/a.txt"), 0, lzh::NameEncoding::Cp932);
    EXPECT_EQ(Bytes(level0.begin() + 22, level0.begin() + 22 + level0[21]),
              (Bytes{0x95, 0x5C, '\\', 'a', '.', 't', 'x', 't'}));
}

TEST(HeaderWriter, Level2TotalSizeNeverHasALowByteOfZero)
{
    // Name lengths that put the natural size on every value around 256 and 512.
    bool padded = false;
    // One more name byte makes the header one byte longer, so these 340 consecutive lengths are
    // certain to meet a multiple of 256.
    for (std::size_t n = 180; n < 520; ++n) {
        const MemberHeader m = fileMember(std::string(n, 'x'));
        const Bytes h = write(m, 2);
        const std::size_t total = h[0] | h[1] << 8;
        ASSERT_EQ(total, h.size());
        ASSERT_NE(h[0], 0) << "name length " << n;
        const auto crc = extHeaders(h).find(0x00)->second;
        // The CRC takes two bytes, and the pad byte goes behind it in the same ext header, which
        // makes a body of three. The parser must still verify the CRC with that longer body.
        padded |= crc.size() == 3;
        const MemberHeader r = readBack(h);
        EXPECT_EQ(r.path, m.path);
        EXPECT_TRUE(r.headerCrcChecked);
    }
    // Without this the loop could pass while the padding code was never reached.
    EXPECT_TRUE(padded) << "no size in the range needed the pad byte";
}

TEST(HeaderWriter, Level0RefusesNamesThatDoNotFit)
{
    Bytes out;
    lzh::HeaderWriteOptions o;
    o.level = 0;
    // The longest name that fits: 20 bytes before it, 221 of name, 2 of data CRC and 12 of Unix
    // area make 255, the most that byte 0 can count.
    EXPECT_EQ(lzh::writeMemberHeader(fileMember(std::string(221, 'n')), o, out), Status::Ok);
    EXPECT_EQ(out[0] + 2u, out.size());
    out.clear();
    EXPECT_EQ(lzh::writeMemberHeader(fileMember(std::string(222, 'n')), o, out), Status::TooLarge);
    // Bytes count, not characters: 74 three-byte characters are 222 bytes.
    std::string japanese;
    for (int i = 0; i < 74; ++i)
        japanese += "あ";
    EXPECT_EQ(lzh::writeMemberHeader(fileMember(japanese), o, out), Status::TooLarge);
}

TEST(HeaderWriter, SizesOf4GiBAndMoreNeedLevel2AndExt42)
{
    MemberHeader m = fileMember("big.bin");
    // Both sizes are above 4294967295, the largest value of a 32-bit field, so the base header
    // cannot hold either.
    m.originalSize = 4'718'592'000;
    m.packedSize = 4'400'000'001;
    const Bytes h = write(m, 2);
    const auto exts = extHeaders(h);
    ASSERT_EQ(exts.count(0x42), 1u);
    const MemberHeader r = readBack(h);
    EXPECT_EQ(r.originalSize, m.originalSize);
    EXPECT_EQ(r.packedSize, m.packedSize);

    // The 64-bit ext header appears only when needed; small members do without it.
    EXPECT_EQ(extHeaders(write(fileMember("small"), 2)).count(0x42), 0u);
    // These levels have just the 32-bit size fields, and the writer must refuse instead of storing
    // the low 32 bits.
    for (int level : {0, 1}) {
        Bytes out;
        lzh::HeaderWriteOptions o;
        o.level = level;
        EXPECT_EQ(lzh::writeMemberHeader(m, o, out), Status::TooLarge) << "level " << level;
    }
}

TEST(HeaderWriter, DosTimeIsTheMtimeShiftedByTheGivenOffset)
{
    MemberHeader m = fileMember("t");
    m.mtime = k2024 + 2 * 3600 + 3 * 60 + 4; // 02:03:04
    for (int level : {0, 1}) {
        Bytes h;
        lzh::HeaderWriteOptions o;
        o.level = level;
        // The offset is in seconds and is added before the split into date and time: 02:03:04 plus
        // nine hours gives 11:03:04.
        o.dosTimeOffset = 9 * 3600;
        ASSERT_EQ(lzh::writeMemberHeader(m, o, h), Status::Ok);
        // The time word comes first at 15 and the date word at 17, both low byte first.
        const unsigned time = h[15] | h[16] << 8;
        const unsigned date = h[17] | h[18] << 8;
        // The year is stored as 2024 - 1980 = 44, above four bits of month and five of day. The
        // last 2 in the time below stands for 4 seconds.
        EXPECT_EQ(date, (44u << 9) | (1u << 5) | 1u) << "2024-01-01";
        EXPECT_EQ(time, (11u << 11) | (3u << 5) | 2u) << "11:03:04";
        EXPECT_EQ(readBack(h).mtime, m.mtime) << "the Unix time stays exact";
    }
    // Before 1980 the DOS fields hold 1980-01-01 00:00:00.
    m.mtime = 0;
    const Bytes old = write(m, 1);
    // The year counts from 0 but month and day start at 1, so the earliest date word is 0x21 and
    // not zero.
    EXPECT_EQ(old[17] | old[18] << 8, (0u << 9) | (1u << 5) | 1u);
    EXPECT_EQ(old[15] | old[16] << 8, 0u);
}

// A folder's parent goes in 0x02 and its own name in 0x01, exactly as for a file.
TEST(HeaderWriter, FolderMembersSplitParentAndOwnName)
{
    const Bytes nested = write(directoryMember("日本語/ascii/深い"), 2);
    auto exts = extHeaders(nested);
    EXPECT_EQ(exts.find(0x01)->second, utf8Bytes("深い"));
    // The literal is split because a hex escape takes as many hex digits as follow, and the 'a' of
    // "ascii" would become part of it.
    EXPECT_EQ(exts.find(0x02)->second, utf8Bytes("日本語\xFF"
                                                 "ascii\xFF"));
    // 深 is U+6DF1 and い is U+3044. The twin names the folder alone, without its parent, as 0x01
    // does.
    EXPECT_EQ(exts.find(0x44)->second, (Bytes{0xF1, 0x6D, 0x44, 0x30}));
    EXPECT_EQ(readBack(nested).path, "日本語/ascii/深い");

    exts = extHeaders(write(directoryMember("top"), 2));
    EXPECT_EQ(exts.find(0x01)->second, utf8Bytes("top"));
    // A top-level folder has no parent, and the writer leaves the ext header out instead of
    // storing an empty one.
    EXPECT_EQ(exts.count(0x02), 0u);

    // Level 1 keeps the own name in its base header, the parent in 0x02.
    const Bytes level1 = write(directoryMember("src/lib"), 1);
    // Byte 21 is the name length and the name starts at 22, as in level 0, but here without the
    // parent.
    EXPECT_EQ(Bytes(level1.begin() + 22, level1.begin() + 22 + level1[21]), utf8Bytes("lib"));
}

TEST(HeaderWriter, NamesThatAreNotUtf8GetNoTwinButACodePage)
{
    const Bytes h = write(fileMember("日本/latin1_\xE9.txt"), 2);
    const auto exts = extHeaders(h);
    EXPECT_EQ(exts.find(0x01)->second, utf8Bytes("latin1_\xE9.txt"));
    EXPECT_EQ(exts.count(0x44), 0u) << "a twin would name another file";
    EXPECT_EQ(exts.count(0x45), 1u) << "the folder is UTF-8 and keeps its twin";
    // The number is 0xFDE9, stored low byte first in four bytes. It tells the reader to take the
    // bytes as UTF-8, where the lone 0xE9 stays as it is, instead of trying CP932.
    EXPECT_EQ(exts.find(0x46)->second, (Bytes{0xE9, 0xFD, 0, 0})); // 65001
    // The path is put together from two kinds of field: the folder has a UTF-16 twin, the file
    // name has its bytes only.
    EXPECT_EQ(readBack(h).path, "日本/latin1_\xE9.txt");
    // Valid names carry no code page: bsdtar gives up on names under one.
    EXPECT_EQ(extHeaders(write(fileMember("日本/表.txt"), 2)).count(0x46), 0u);
}

struct CaveatCase {
    std::string what;
    int level;
    lzh::NameEncoding encoding;
    MemberHeader member;
    // Compared as a whole vector, so the order matters too: NameNotUtf8 comes before
    // NameReadsOther. An empty list also promises an exact read-back.
    std::vector<lzh::HeaderCaveat> caveats;
};

MemberHeader timedMember(std::int64_t mtime)
{
    MemberHeader m = fileMember("t.txt");
    m.mtime = mtime;
    return m;
}

std::vector<CaveatCase> caveatCases()
{
    using C = lzh::HeaderCaveat;
    const auto utf8 = lzh::NameEncoding::Utf8;
    const auto cp932 = lzh::NameEncoding::Cp932;
    std::vector<CaveatCase> cases;
    for (int level = 0; level <= 2; ++level) {
        const std::string l = "level " + std::to_string(level) + " ";
        cases.push_back({l + "plain Japanese name", level, utf8, fileMember("日本/表.txt"), {}});
        cases.push_back(
            {l + "name not UTF-8", level, utf8, fileMember("latin1_\xE9.txt"), {C::NameNotUtf8}});
        cases.push_back({l + "backslash", level, utf8, fileMember("a\\b"), {C::BackslashInName}});
        cases.push_back({l + "CP932 names outside CP932",
                         level,
                         cp932,
                         fileMember("\xF0\x9F\x98\x80.txt"),
                         {C::NameOutsideCp932}});
        cases.push_back({l + "CP932 names inside CP932", level, cp932, fileMember("表.txt"), {}});
        // The Unix time is an unsigned 32-bit field, which makes 0 its lowest value; -1 is the
        // nearest time it cannot hold.
        cases.push_back({l + "before 1970", level, utf8, timedMember(-1), {C::TimeBefore1970}});
        cases.push_back({l + "1970", level, utf8, timedMember(0), {}});
        // 0xFFFFFFFF is the highest value of that field and still gives no caveat. The next case
        // is one second later and needs a 33rd bit.
        cases.push_back({l + "last second of 2106", level, utf8, timedMember(0xFFFFFFFF), {}});
        cases.push_back(
            {l + "after 2106", level, utf8, timedMember(0x100000000), {C::TimeAfter2106}});
    }
    // Level 0 cannot say the name is UTF-8: "r\xE9sum\xE9" is CP932 text to its reader.
    cases.push_back({"level 0 name not UTF-8 but CP932 text",
                     0,
                     utf8,
                     fileMember("r\xE9sum\xE9"),
                     {C::NameNotUtf8, C::NameReadsOther}});
    // The same name as in the case before. Level 2 can add the code page ext header, so its reader
    // does not take the bytes for CP932 and one caveat is left.
    cases.push_back({"level 2 name not UTF-8 but CP932 text",
                     2,
                     utf8,
                     fileMember("r\xE9sum\xE9"),
                     {C::NameNotUtf8}});
    cases.push_back({"level 0 path of 222 bytes",
                     0,
                     utf8,
                     fileMember(std::string(222, 'n')),
                     {C::NameTooLong}});
    // A file name of 221 bytes fits, but a level-0 folder is written with a trailing separator,
    // which brings it to 222.
    cases.push_back({"level 0 folder of 221 bytes and its separator",
                     0,
                     utf8,
                     directoryMember(std::string(221, 'n')),
                     {C::NameTooLong}});
    // The length that level 0 refuses gives no caveat here, since level 1 can move a long name out
    // of its base header.
    cases.push_back({"level 1 path of 222 bytes", 1, utf8, fileMember(std::string(222, 'n')), {}});
    return cases;
}

class HeaderCaveats : public ::testing::TestWithParam<CaveatCase> {};

TEST_P(HeaderCaveats, NameWhatTheHeaderCannotKeep)
{
    const CaveatCase &c = GetParam();
    lzh::HeaderWriteOptions o;
    o.level = c.level;
    o.encoding = c.encoding;
    // The caveats come from the member and the options alone, before anything is written, so a
    // caller can warn first.
    EXPECT_EQ(lzh::headerCaveats(c.member, o), c.caveats);
    for (const lzh::HeaderCaveat caveat : c.caveats)
        EXPECT_FALSE(lzh::headerCaveatText(caveat, o).empty());
    // What is not a caveat reads back as it was written.
    Bytes h;
    const Status written = lzh::writeMemberHeader(c.member, o, h);
    // With caveats the status is left open: some of these headers are written with a loss, while a
    // name too long for level 0 gives none at all. Without caveats both writing and reading back
    // must succeed.
    if (c.caveats.empty()) {
        ASSERT_EQ(written, Status::Ok);
        const MemberHeader r = readBack(h);
        EXPECT_EQ(r.path, c.member.path);
        EXPECT_EQ(r.mtime, c.member.mtime);
    }
}

INSTANTIATE_TEST_SUITE_P(Members, HeaderCaveats, ::testing::ValuesIn(caveatCases()),
                         testsupport::NameFromWhat{});

struct PatchCase {
    std::string what;
    int level;
    std::uint64_t originalSize;
    std::uint64_t packedSize;
};

class HeaderPatch : public ::testing::TestWithParam<PatchCase> {};

TEST_P(HeaderPatch, RewritesSizesCrcAndMethodKeepingTheLength)
{
    const PatchCase &c = GetParam();
    MemberHeader m = fileMember("日本/patched.txt");
    m.originalSize = c.originalSize;
    // Packed size and CRC are zero, as when the header is written before the data is compressed.
    // The original size is given from the start because it decides whether there is room for
    // 64-bit sizes.
    m.packedSize = 0;
    m.dataCrc = 0;
    Bytes h = write(m, c.level);
    const std::size_t size = h.size();
    // The new method has five characters like the old one, and the length must not change because
    // the packed data may already stand behind the header.
    ASSERT_EQ(lzh::patchMemberHeader(h, c.level, c.packedSize, 0x1234, "-lh0-"), Status::Ok);
    EXPECT_EQ(h.size(), size);
    // readBack expects status Ok, which a stale sum or header CRC would prevent, so the patch has
    // to bring those up to date as well.
    MemberHeader r = readBack(h);
    EXPECT_EQ(r.methodId, "-lh0-");
    EXPECT_EQ(r.packedSize, c.packedSize);
    EXPECT_EQ(r.originalSize, c.originalSize);
    EXPECT_EQ(r.dataCrc, 0x1234);
    EXPECT_EQ(r.path, m.path);

    // The form that also changes the original size (a file that shrank while read).
    ASSERT_EQ(
        lzh::patchMemberHeader(h, c.level, c.packedSize / 2, c.originalSize / 2, 0x4321, "-lh7-"),
        Status::Ok);
    // The second patch works on a header patched once before. In the case over 4 GiB the halves,
    // 2,150,000,000 and 2,500,000,000, would fit 32 bits, yet the header still has its 64-bit
    // fields, and the values read must be the new ones.
    r = readBack(h);
    EXPECT_EQ(r.methodId, "-lh7-");
    EXPECT_EQ(r.packedSize, c.packedSize / 2);
    EXPECT_EQ(r.originalSize, c.originalSize / 2);
    EXPECT_EQ(r.dataCrc, 0x4321);
}

INSTANTIATE_TEST_SUITE_P(Levels, HeaderPatch,
                         ::testing::Values(PatchCase{"level 0", 0, 100000, 40000},
                                           PatchCase{"level 1", 1, 100000, 40000},
                                           PatchCase{"level 2", 2, 100000, 40000},
                                           PatchCase{"level 2 over 4 GiB", 2, 5'000'000'000,
                                                     4'300'000'000}),
                         testsupport::NameFromWhat{});

TEST(HeaderPatch, RefusesSizesTheHeaderCannotHold)
{
    Bytes h = write(fileMember("small"), 2);
    // A small member was written without ext 0x42. Adding it now would lengthen the header, so a
    // packed size of 2^33 has no place even though level 2 could hold it.
    EXPECT_EQ(lzh::patchMemberHeader(h, 2, std::uint64_t{1} << 33, 0, "-lh0-"), Status::TooLarge);
    Bytes h1 = write(fileMember("small"), 1);
    // 2^32 is the first value that a 32-bit field cannot hold, so this tests the exact limit.
    EXPECT_EQ(lzh::patchMemberHeader(h1, 1, std::uint64_t{1} << 32, 0, "-lh0-"), Status::TooLarge);
    // The header was written as level 1, and the level passed in must agree with it: each level
    // keeps its fields and checksums differently, and patching by another layout would overwrite
    // the wrong bytes.
    EXPECT_EQ(lzh::patchMemberHeader(h1, 2, 10, 0, "-lh0-"), Status::BadHeader) << "wrong level";
}

} // namespace
