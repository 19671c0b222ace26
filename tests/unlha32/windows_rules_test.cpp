// windows_rules_test.cpp - extraction under Windows rules, run on any system: members Windows
// cannot hold are refused with the reason and the rest written; members that differ only in
// letter case from one before are refused naming it; CP932 names whose characters end in the
// byte 0x5C (the code of '\') stay whole at every header level.
#include "lzhfs/extract.h"

#include "case_name.h"
#include "temp_folder.h"

#include "lzh/archive_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

struct Member {
    std::string path; // ends with '/' for a folder entry
    std::string data = "x\n";
};

std::vector<std::uint8_t> archiveOf(const std::vector<Member> &members, int headerLevel,
                                    lzh::NameEncoding encoding)
{
    lzh::HeaderWriteOptions header;
    header.level = headerLevel;
    header.encoding = encoding;
    lzh::VectorSink sink;
    lzh::ArchiveWriter writer(sink, header);
    for (const Member &m : members) {
        lzh::MemberHeader h;
        h.mtime = 1700000000;
        if (m.path.ends_with('/')) {
            h.path = m.path.substr(0, m.path.size() - 1);
            EXPECT_EQ(writer.addEntry(h), lzh::Status::Ok) << m.path;
            continue;
        }
        h.path = m.path;
        h.unixMode = 0100644;
        h.originalSize = m.data.size();
        lzh::MemorySource data(
            {reinterpret_cast<const std::uint8_t *>(m.data.data()), m.data.size()});
        EXPECT_EQ(writer.addFile(h, data, lzh::EncodeOptions{}), lzh::Status::Ok) << m.path;
    }
    EXPECT_EQ(writer.finish(), lzh::Status::Ok);
    return sink.bytes();
}

struct Extracted {
    std::vector<std::string> refused; // "path: reason", in the archive's order
    std::set<std::string> files;      // the regular files on disk, relative to the target
};

Extracted extractAll(const std::vector<std::uint8_t> &archive, lzhfs::PathRules rules,
                     const fs::path &target)
{
    lzh::MemorySource source(archive);
    lzh::ArchiveReader reader(source);
    EXPECT_EQ(reader.open(), lzh::Status::Ok);
    lzhfs::Extractor extractor;
    lzhfs::ExtractOptions options;
    options.pathRules = rules;
    EXPECT_FALSE(extractor.open(target.string(), options));
    Extracted out;
    lzh::MemberHeader member;
    bool atEnd = false;
    while (reader.next(member, atEnd) == lzh::Status::Ok && !atEnd) {
        const lzhfs::ExtractResult result = extractor.extract(reader, member);
        if (result.outcome == lzhfs::ExtractOutcome::Refused)
            out.refused.push_back(result.path + ": " + result.reason);
        else
            EXPECT_EQ(result.outcome, lzhfs::ExtractOutcome::Written) << member.path;
    }
    extractor.finish();
    for (const auto &entry : fs::recursive_directory_iterator(target))
        if (entry.is_regular_file())
            out.files.insert(fs::relative(entry.path(), target).generic_string());
    return out;
}

const std::vector<Member> kHostile = {
    {"Docs/"},
    {"Docs/Readme.txt"},
    {"docs/"},
    {"docs/README.TXT"},
    {"\xC3\x84rger.txt"}, // Ärger
    {"\xC3\xA4rger.txt"}, // ärger
    {"a\\b.txt"},
    {"aux.txt"},
    {"notes.txt:hidden"},
    {"dots..."},
    {"plain.txt"},
};

TEST(WindowsRules, RefuseWhatWindowsCannotHoldAndCaseTwins)
{
    testsupport::TempFolder temp;
    const Extracted got = extractAll(archiveOf(kHostile, 2, lzh::NameEncoding::Utf8),
                                     lzhfs::PathRules::Windows, temp.path());
    const std::vector<std::string> refused = {
        "docs/README.TXT: differs from Docs/Readme.txt only in letter case, which Windows takes "
        "for the same name",
        "\xC3\xA4rger.txt: differs from \xC3\x84rger.txt only in letter case, which Windows "
        "takes for the same name",
        "aux.txt: 'aux.txt' refused (a device name on Windows)",
        "notes.txt:hidden: ':' in a name refused (Windows reads it as an alternate data stream)",
        "dots...: a name ending in '.' refused (Windows drops it and takes the name for another)",
    };
    EXPECT_EQ(got.refused, refused);
    EXPECT_EQ(got.files, (std::set<std::string>{"Docs/Readme.txt", "\xC3\x84rger.txt", "a/b.txt",
                                                "plain.txt"}));
}

TEST(WindowsRules, AreNotAppliedUnderPosixRules)
{
    if (lzhfs::kHostPathRules == lzhfs::PathRules::Windows)
        GTEST_SKIP() << "this file system keeps Windows' rules whatever the extractor's";
    testsupport::TempFolder temp;
    const Extracted got = extractAll(archiveOf(kHostile, 2, lzh::NameEncoding::Utf8),
                                     lzhfs::PathRules::Posix, temp.path());
    EXPECT_TRUE(got.refused.empty()) << got.refused.front();
    EXPECT_EQ(got.files.size(), 9u);
    EXPECT_TRUE(got.files.contains("a\\b.txt"));
}

// 表 is 95 5C and ソ 83 5C in CP932, 能 94 5C: at levels 0 and 1 the stored path separates its
// folders with the same byte 0x5C.
class Cp932TrailBytes : public testing::TestWithParam<int> {};

TEST_P(Cp932TrailBytes, StayInsideTheirCharacters)
{
    testsupport::TempFolder temp;
    const std::vector<Member> names = {{"表示/表.txt"}, {"ソフト/能力/"}, {"ソフト/能力/ソ.txt"}};
    const Extracted got = extractAll(archiveOf(names, GetParam(), lzh::NameEncoding::Cp932),
                                     lzhfs::PathRules::Windows, temp.path());
    EXPECT_TRUE(got.refused.empty()) << got.refused.front();
    EXPECT_EQ(got.files, (std::set<std::string>{"表示/表.txt", "ソフト/能力/ソ.txt"}));
}

INSTANTIATE_TEST_SUITE_P(HeaderLevels, Cp932TrailBytes, testing::Values(0, 1, 2));

} // namespace
