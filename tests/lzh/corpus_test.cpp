// corpus_test.cpp - every archive of lzh-corpus, driven by its manifest: members listed
// (count, methods, levels, offset of the first header as the manifest gives them), every
// member extracted through ArchiveReader with its CRC checked, and the `expect` column
// honoured row by row. Also the raw streams, and the names and sizes of a few members
// whose headers exercise the tolerances.
#include "corpus_files.h"

#include "lzh/archive_reader.h"
#include "lzh/codec.h"
#include "lzh/crc16.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace {

using lzhtest::corpusPath;
using lzhtest::readFile;

struct ManifestRow {
    std::string path;
    int members = 0;
    std::set<std::string> methods;
    std::set<int> levels;
    std::string firstHeaderAt; // empty when the manifest leaves it open
    std::string expect;
};

std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

std::vector<ManifestRow> loadManifest()
{
    std::vector<ManifestRow> rows;
    std::istringstream in(lzhtest::readText(corpusPath("manifest.tsv")));
    std::string line;
    std::getline(in, line); // column names
    while (std::getline(in, line)) {
        const std::vector<std::string> f = split(line, '\t');
        if (f.size() < 8)
            continue;
        ManifestRow row;
        row.path = f[0];
        row.members = std::stoi(f[3]);
        for (const std::string &m : split(f[4], ' '))
            if (!m.empty())
                row.methods.insert(m);
        for (const std::string &l : split(f[5], ','))
            if (!l.empty())
                row.levels.insert(std::stoi(l));
        row.firstHeaderAt = f[6];
        row.expect = f[7];
        rows.push_back(row);
    }
    return rows;
}

// Counts and checks what was extracted without keeping it.
class DiscardSink final : public lzh::ByteSink {
public:
    lzh::Status write(const std::uint8_t *, std::size_t) override { return lzh::Status::Ok; }
};

struct Walk {
    std::uint64_t archiveOffset = 0;
    std::vector<lzh::MemberHeader> members;
    std::vector<lzh::Status> extracted;    // one per member
    lzh::Status listing = lzh::Status::Ok; // the status that ended the walk
};

Walk walkArchive(const std::vector<std::uint8_t> &bytes)
{
    Walk walk;
    lzh::MemorySource source(bytes);
    lzh::ArchiveReader reader(source);
    walk.listing = reader.open();
    if (walk.listing != lzh::Status::Ok)
        return walk;
    walk.archiveOffset = reader.archiveOffset();
    for (;;) {
        lzh::MemberHeader member;
        bool atEnd = false;
        walk.listing = reader.next(member, atEnd);
        if (walk.listing != lzh::Status::Ok || atEnd)
            break;
        DiscardSink sink;
        walk.extracted.push_back(reader.extract(member, sink));
        walk.members.push_back(std::move(member));
    }
    return walk;
}

bool isDataError(lzh::Status s)
{
    return s == lzh::Status::BadData || s == lzh::Status::BadCrc || s == lzh::Status::Truncated;
}

class CorpusArchive : public testing::TestWithParam<ManifestRow> {};

TEST_P(CorpusArchive, ListsAndExtractsAsTheManifestExpects)
{
    const ManifestRow &row = GetParam();
    const Walk walk = walkArchive(readFile(corpusPath(row.path)));
    const std::string &expect = row.expect;
    auto statusOf = [&](std::size_t i) { return std::string(lzh::statusText(walk.extracted[i])); };

    if (expect.starts_with("fail after 18 good members")) {
        ASSERT_EQ(walk.members.size(), 18u);
        for (std::size_t i = 0; i < walk.members.size(); ++i)
            EXPECT_EQ(walk.extracted[i], lzh::Status::Ok) << walk.members[i].path;
        EXPECT_TRUE(walk.listing == lzh::Status::TooLarge || walk.listing == lzh::Status::BadHeader)
            << lzh::statusText(walk.listing);
        return;
    }

    // A cut archive lists the members it has, then says it was cut.
    const lzh::Status listingEnd =
        expect.starts_with("fail: truncated data") ? lzh::Status::Truncated : lzh::Status::Ok;
    ASSERT_EQ(walk.listing, listingEnd) << lzh::statusText(walk.listing);
    ASSERT_EQ(static_cast<int>(walk.members.size()), row.members);
    if (!row.firstHeaderAt.empty()) {
        EXPECT_EQ(std::to_string(walk.archiveOffset), row.firstHeaderAt);
    }
    std::set<std::string> methods;
    std::set<int> levels;
    for (const lzh::MemberHeader &m : walk.members) {
        methods.insert(m.methodId);
        levels.insert(m.level);
    }
    EXPECT_EQ(methods, row.methods);
    EXPECT_EQ(levels, row.levels);

    for (std::size_t i = 0; i < walk.members.size(); ++i) {
        const lzh::MemberHeader &m = walk.members[i];
        SCOPED_TRACE(m.methodId + " " + m.path);
        if (expect.starts_with("ok:") || expect.starts_with("path safety")) {
            // Path safety is the extractor's business; the engine decodes these as stored.
            EXPECT_EQ(walk.extracted[i], lzh::Status::Ok) << statusOf(i);
        } else if (expect.starts_with("ok except -pm1-/-pm2-")) {
            const bool undocumented = m.method == lzh::Method::Pm1 || m.method == lzh::Method::Pm2;
            EXPECT_EQ(walk.extracted[i], undocumented ? lzh::Status::Unsupported : lzh::Status::Ok)
                << statusOf(i);
        } else if (expect.starts_with("fail: another method reuses the -lh7- id")) {
            EXPECT_TRUE(isDataError(walk.extracted[i])) << statusOf(i);
        } else if (expect.starts_with("fail: truncated data")) {
            EXPECT_EQ(walk.extracted[i], lzh::Status::Truncated) << statusOf(i);
        } else if (expect.starts_with("link without target; the second member fails its CRC")) {
            EXPECT_EQ(walk.extracted[i], i == 1 ? lzh::Status::BadCrc : lzh::Status::Ok)
                << statusOf(i);
        } else {
            ADD_FAILURE() << "no rule for expect text: " << expect;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Manifest, CorpusArchive, testing::ValuesIn(loadManifest()),
                         [](const testing::TestParamInfo<ManifestRow> &p) {
                             return lzhtest::testName(p.param.path);
                         });

// The raw streams: every method we decode gives the 18,092-byte text.
struct StreamCase {
    const char *file;
    lzh::Method method;
    lzh::Status status;
};

class CorpusStream : public testing::TestWithParam<StreamCase> {};

TEST_P(CorpusStream, DecodesToTheLicenceText)
{
    constexpr std::uint64_t kTextSize = 18092;
    const std::vector<std::uint8_t> packed =
        readFile(corpusPath(std::string("streams/") + GetParam().file));
    lzh::MemorySource source(packed);
    lzh::VectorSink out;
    lzh::DecodeResult result;
    ASSERT_EQ(lzh::decodeStream(GetParam().method, source, packed.size(), kTextSize, out, result),
              GetParam().status);
    if (GetParam().status != lzh::Status::Ok)
        return;
    EXPECT_EQ(result.writtenSize, kTextSize);
    EXPECT_EQ(out.bytes().size(), kTextSize);
    EXPECT_EQ(result.crc, 0xA33A);
    EXPECT_EQ(lzh::crc16Update(0, out.bytes().data(), out.bytes().size()), 0xA33A);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, CorpusStream,
    testing::Values(StreamCase{"lh0.bin", lzh::Method::Lh0, lzh::Status::Ok},
                    StreamCase{"lh1.bin", lzh::Method::Lh1, lzh::Status::Ok},
                    StreamCase{"lh5.bin", lzh::Method::Lh5, lzh::Status::Ok},
                    StreamCase{"lh6.bin", lzh::Method::Lh6, lzh::Status::Ok},
                    StreamCase{"lh7.bin", lzh::Method::Lh7, lzh::Status::Ok},
                    StreamCase{"lz5.bin", lzh::Method::Lz5, lzh::Status::Ok},
                    StreamCase{"lzs.bin", lzh::Method::Lzs, lzh::Status::Ok},
                    StreamCase{"pm2.bin", lzh::Method::Pm2, lzh::Status::Unsupported}),
    [](const testing::TestParamInfo<StreamCase> &p) { return lzhtest::testName(p.param.file); });

// Members whose headers need a tolerance or a name rule to come out right.
struct KnownMember {
    const char *archive;
    std::size_t index;
    const char *path; // UTF-8
    const char *linkTarget;
    std::uint64_t originalSize;
};

class CorpusMember : public testing::TestWithParam<KnownMember> {};

TEST_P(CorpusMember, HasTheExpectedPathAndSize)
{
    const KnownMember &k = GetParam();
    const std::vector<std::uint8_t> bytes = readFile(corpusPath(k.archive));
    lzh::MemorySource source(bytes);
    lzh::ArchiveReader reader(source);
    ASSERT_EQ(reader.open(), lzh::Status::Ok);
    lzh::MemberHeader member;
    bool atEnd = false;
    for (std::size_t i = 0; i <= k.index; ++i) {
        ASSERT_EQ(reader.next(member, atEnd), lzh::Status::Ok);
        ASSERT_FALSE(atEnd);
    }
    EXPECT_EQ(member.path, k.path);
    EXPECT_EQ(member.linkTarget, k.linkTarget);
    EXPECT_EQ(member.originalSize, k.originalSize);
}

INSTANTIATE_TEST_SUITE_P(
    Names, CorpusMember,
    testing::Values(
        // CP932 names, one with the trail byte 0x5C ("表" is 0x95 0x5C).
        KnownMember{"archives/libarchive/filename_cp932.lzh", 0, "漢字.txt", "", 8},
        KnownMember{"archives/libarchive/filename_cp932.lzh", 1, "表.txt", "", 4},
        // UTF-16 twins win over the CP932 bytes of 0x01/0x02.
        KnownMember{"archives/libarchive/filename_utf16.lzh", 0, "ÜÖÄüöä/äöüÄÖÜ.txt", "", 12},
        KnownMember{"archives/libarchive/filename_utf16.lzh", 2, "ÜÖÄüöä/テスト.txt", "", 25},
        // A link: directory and name joined, then split at '|'.
        KnownMember{"archives/libarchive/test_fuzz.lzh", 2, "dir2/symlink1", "../file1", 0},
        // A leading 0xFF in 0x02: an absolute path, reported as stored.
        KnownMember{"archives/regression/abspath.lzh", 0, "/tmp/absolute_path.txt", "", 46},
        // Level 0 with '/' instead of '\'.
        KnownMember{"archives/regression/unixsep.lzh", 0, "SUBDIR/SUBDIR2/HELLO.TXT", "", 12},
        // Level-2 total size 2 bytes short of the ext chain (OS-9/68k).
        KnownMember{"archives/lha_osk_201/h2_subdir.lzh", 2, "subdir/subdir2/hello.txt", "", 12},
        // Level-2 total size one byte over the chain (OS-9).
        KnownMember{"archives/lha_os9_211c/h2_subdir.lzh", 0, "SUBDIR/SUBDIR2/hello.txt", "", 12},
        // 64-bit sizes from ext 0x42.
        KnownMember{"archives/morphos_lha_2717/h2_huge.lzh", 0, "zero.bin", "", 4718592000ull}),
    [](const testing::TestParamInfo<KnownMember> &p) {
        return lzhtest::testName(std::string(p.param.archive) + "_" +
                                 std::to_string(p.param.index));
    });

} // namespace
