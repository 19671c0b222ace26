// extract_queue_test.cpp - how extraction is shared among workers: members whose paths overlap
// one since the last barrier wait for every member before them (the same path, a file or link
// on the way, a file where a folder was), and members of one folder go to one worker together.
// What the workers then put on disk is compared with one thread in the library's tests.
#include "commands/extract_queue.h"

#include "case_name.h"
#include "temp_folder.h"

#include "lzh/archive_writer.h"
#include "lzh/crc16.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

enum class Kind : char { File, Folder, Link };

struct Entry {
    std::string path;
    Kind kind = Kind::File;
    std::uint64_t size = 10;
};

lzh::MemberHeader headerOf(const Entry &entry)
{
    lzh::MemberHeader m;
    m.path = entry.path;
    m.originalSize = entry.size;
    switch (entry.kind) {
    case Kind::File:
        m.method = lzh::Method::Lh0;
        m.unixMode = 0100644;
        break;
    case Kind::Folder:
        m.method = lzh::Method::Lhd;
        m.unixMode = 040755;
        break;
    case Kind::Link:
        m.method = lzh::Method::Lhd;
        m.unixMode = 0120777;
        m.linkTarget = "elsewhere";
        break;
    }
    return m;
}

// The plan as text, one letter per member: 'W' waits for all before it (and starts a group),
// 'G' starts a group, '.' joins the group before it.
std::string planText(const std::vector<Entry> &entries, bool keepPaths = true)
{
    testsupport::TempFolder temp;
    lzhfs::Extractor extractor;
    lzhfs::ExtractOptions options;
    options.keepPaths = keepPaths;
    EXPECT_FALSE(extractor.open(temp.path().string(), options));
    std::vector<lzh::MemberHeader> headers;
    for (const Entry &entry : entries) {
        headers.push_back(headerOf(entry));
    }
    std::vector<const lzh::MemberHeader *> members;
    for (const lzh::MemberHeader &header : headers) {
        members.push_back(&header);
    }
    std::string text;
    for (const unlha::ExtractPlan &plan : unlha::planExtraction(extractor, members)) {
        text += plan.waitsForAll ? 'W' : plan.startsGroup ? 'G' : '.';
    }
    return text;
}

struct PlanCase {
    std::string what;
    std::vector<Entry> entries;
    std::string plan;
    bool keepPaths = true;
};

class ExtractPlans : public testing::TestWithParam<PlanCase> {};

TEST_P(ExtractPlans, OverlapsWaitAndFoldersGoTogether)
{
    EXPECT_EQ(planText(GetParam().entries, GetParam().keepPaths), GetParam().plan);
}

constexpr std::uint64_t kMiB = 1u << 20;

INSTANTIATE_TEST_SUITE_P(
    Members, ExtractPlans,
    testing::Values(
        PlanCase{"one folder after another", {{"a/1"}, {"a/2"}, {"b/1"}, {"b/2"}, {"c"}}, "G.G.G"},
        PlanCase{"the same path again", {{"a/1"}, {"b/1"}, {"a/1"}}, "GGW"},
        PlanCase{"the same path in one folder", {{"a/1"}, {"a/1"}}, "GW"},
        PlanCase{"a file on the way", {{"f"}, {"x/y"}, {"f/inner"}}, "GGW"},
        PlanCase{"a link on the way", {{"l", Kind::Link}, {"real/x"}, {"l/x"}}, "GGW"},
        PlanCase{"a deep link on the way", {{"a/l", Kind::Link}, {"a/l/b/c"}}, "GW"},
        PlanCase{"a file where a folder was", {{"d/x"}, {"d"}}, "GW"},
        PlanCase{"a file where a folder entry was", {{"d", Kind::Folder}, {"e/x"}, {"d"}}, "GGW"},
        PlanCase{"folder entries share paths with folders",
                 {{"d/x"}, {"d", Kind::Folder}, {"d", Kind::Folder}, {"d/y"}},
                 "GG.G"},
        PlanCase{"case folded", {{"Readme"}, {"x/y"}, {"README"}}, "GGW"},
        PlanCase{"case folded beyond ASCII", {{"\xC3\x84rger"}, {"x/y"}, {"\xC3\xA4rger"}}, "GGW"},
        PlanCase{"only since the last barrier", {{"a"}, {"b/1"}, {"a"}, {"b/1"}}, "GGWG"},
        PlanCase{"names only: every file in one folder", {{"a/1"}, {"b/2"}, {"c/1"}}, "G.W", false},
        PlanCase{"refused names touch nothing", {{"a/1"}, {"../a/1"}, {"a/2"}}, "G.."},
        PlanCase{"a large folder is split by data",
                 {{"a/1", Kind::File, 5 * kMiB},
                  {"a/2", Kind::File, 5 * kMiB},
                  {"a/3", Kind::File, 1},
                  {"a/4", Kind::File, 1}},
                 "G.G.",
                 true}),
    testsupport::NameFromWhat());

} // namespace
