// names_test.cpp - names and times a header cannot keep as they are, through the real
// library: each one is stored and warned about naming the member (result 1), or skipped with
// a warning while the rest is written; what extraction then gives back is checked byte for
// byte.
#include "library_support.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using namespace unlhatest;

struct NameCase {
    std::string what;
    std::string switches;
    std::string name;      // the file made on disk (bytes)
    std::int64_t mtime;    // its modification time
    std::string said;      // the warning after "<name>: " in the report; empty: none
    std::string extracted; // the file x gives back; empty: the member is not stored
    std::int64_t extractedTime;
};

constexpr std::int64_t k2021 = 1614834368;
constexpr std::int64_t kLastUnixTime32 = 0xFFFFFFFF;

class HardNames : public testing::TestWithParam<NameCase> {
protected:
    testsupport::TempFolder temp;
    fs::path src = temp.path() / "src";
    fs::path out = temp.path() / "out";
    fs::path archive = temp.path() / "arc.lzh";
};

TEST_P(HardNames, AreKeptOrWarnedAboutNamingTheMember)
{
    const NameCase &c = GetParam();
    writeText(src / "plain.txt", "plain\n");
    writeText(src / c.name, "hard\n");
    setMtime(src / c.name, c.mtime);
    const RunResult added = run("a -r2 -x1 " + c.switches + " " + quote(archive.string()) + " " +
                                quote(src.string() + "/"));
    EXPECT_EQ(added.code, c.said.empty() ? UNLHA_OK : UNLHA_WARNING) << added.report;
    if (!c.said.empty()) {
        EXPECT_NE(added.report.find(": " + c.said), std::string::npos) << c.said << " in\n"
                                                                       << added.report;
    }

    const RunResult extracted =
        run("x " + quote(archive.string()) + " " + quote(out.string() + "/"));
    ASSERT_EQ(extracted.code, UNLHA_OK) << extracted.report;
    EXPECT_EQ(testsupport::readFile(out / "plain.txt"), "plain\n") << "the rest is written";
    std::size_t files = 0;
    for (const auto &entry : fs::recursive_directory_iterator(out))
        files += entry.is_regular_file() ? 1 : 0;
    if (c.extracted.empty()) {
        EXPECT_EQ(files, 1u) << "the member is skipped";
        return;
    }
    EXPECT_EQ(files, 2u);
    ASSERT_TRUE(fs::exists(out / c.extracted)) << c.extracted << " from\n" << extracted.report;
    EXPECT_EQ(testsupport::readFile(out / c.extracted), "hard\n");
    struct stat info {};
    ASSERT_EQ(::stat((out / c.extracted).c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, c.extractedTime);
}

const std::string kLatin1 = "latin1_\xE9.txt"; // not UTF-8, and no CP932 text either
const std::string kResume = "r\xE9sum\xE9";    // not UTF-8, but CP932 text ("\xE9s")
const std::string kLong = std::string(200, 'd') + "/" + std::string(30, 'f');

INSTANTIATE_TEST_SUITE_P(
    Table, HardNames,
    testing::Values(
        NameCase{"Japanese name", "", "日本/表.txt", k2021, "", "日本/表.txt", k2021},
        NameCase{"not UTF-8 at level 0", "-h0", kLatin1, k2021, "name is not UTF-8", kLatin1,
                 k2021},
        NameCase{"not UTF-8 at level 1", "-h1", kLatin1, k2021, "name is not UTF-8", kLatin1,
                 k2021},
        NameCase{"not UTF-8 at level 2", "-h2", kLatin1, k2021, "name is not UTF-8", kLatin1,
                 k2021},
        NameCase{"not UTF-8 but CP932 text at level 2", "-h2", kResume, k2021, "name is not UTF-8",
                 kResume, k2021},
        NameCase{"not UTF-8 but CP932 text at level 0", "-h0", kResume, k2021,
                 "name is not UTF-8 and this header cannot say so", "r\xE9\xA7\xB8um\xE9", k2021},
        NameCase{"outside CP932 at level 2", "-jc932", "絵\xF0\x9F\x98\x80.txt", k2021,
                 "name has characters CP932 lacks", "絵\xF0\x9F\x98\x80.txt", k2021},
        NameCase{"outside CP932 at level 1", "-jc932 -h1", "絵\xF0\x9F\x98\x80.txt", k2021,
                 "name has characters CP932 lacks: stored with '_' for them, exactly "
                 "only in the UTF-16 name",
                 "絵\xF0\x9F\x98\x80.txt", k2021},
        NameCase{"outside CP932 at level 0", "-jc932 -h0", "絵\xF0\x9F\x98\x80.txt", k2021,
                 "name has characters CP932 lacks: stored with '_' for them", "絵_.txt", k2021},
        NameCase{"path too long for level 0", "-h0", kLong, k2021,
                 "path longer than a level-0 header holds (221 bytes), skipped", "", 0},
        NameCase{"the same path at level 2", "-h2", kLong, k2021, "", kLong, k2021},
        NameCase{"backslash at level 0", "-h0", "a\\b.txt", k2021,
                 "name holds '\\', which header level 0 takes", "a/b.txt", k2021},
        NameCase{"backslash at level 1", "-h1", "a\\b.txt", k2021,
                 "name holds '\\', which header level 1 takes", "a/b.txt", k2021},
        NameCase{"backslash at level 2", "-h2", "a\\b.txt", k2021,
                 "name holds '\\', which some archivers take", "a\\b.txt", k2021},
        NameCase{"modified before 1970", "", "old.txt", -86400, "modified before 1970", "old.txt",
                 0},
        NameCase{"modified after 2106", "", "new.txt", kLastUnixTime32 + 86400,
                 "modified after 2106", "new.txt", kLastUnixTime32},
        NameCase{"last second of 2106", "", "new.txt", kLastUnixTime32, "", "new.txt",
                 kLastUnixTime32}),
    testsupport::NameFromWhat());

// Names that are one text in two Unicode normalisations are both stored, and said.
TEST(CanonicalTwins, AreBothStoredAndWarnedAbout)
{
    testsupport::TempFolder temp;
    const fs::path src = temp.path() / "src";
    const fs::path archive = temp.path() / "arc.lzh";
    writeText(src / "caf\xC3\xA9.txt", "composed\n");
    writeText(src / "cafe\xCC\x81.txt", "decomposed\n");
    const RunResult added =
        run("a -r2 -x1 " + quote(archive.string()) + " " + quote(src.string() + "/"));
    EXPECT_EQ(added.code, UNLHA_WARNING) << added.report;
    // Whichever the walk meets second is named, with the first.
    const std::regex said("(cafe\xCC\x81|caf\xC3\xA9)\\.txt: the same name as "
                          "(caf\xC3\xA9|cafe\xCC\x81)\\.txt with its characters "
                          "(composed|decomposed) \\(Unicode normalisation\\)");
    EXPECT_TRUE(std::regex_search(added.report, said)) << added.report;
    EXPECT_EQ(contentsOf(archive).size(), 2u);

    // Adding an unrelated file later does not warn again about the pair already there.
    writeText(src / "more.txt", "more\n");
    const RunResult again =
        run("u -r2 -x1 " + quote(archive.string()) + " " + quote(src.string() + "/") + " more.txt");
    EXPECT_EQ(again.code, UNLHA_OK) << again.report;
}

} // namespace
