// safe_path_test.cpp - which stored paths and link targets may be created under a target
// folder, as one table each.
#include "lzhfs/safe_path.h"

#include "case_name.h"

#include <gtest/gtest.h>

namespace {

struct PathCase {
    std::string what;
    std::string stored;
    std::string safe; // "" when refused
    std::string reason = {};
};

class SafePaths : public testing::TestWithParam<PathCase> {};

TEST_P(SafePaths, AreMadeSafeOrRefused)
{
    lzhfs::SafePath path;
    std::string reason;
    const bool ok = lzhfs::makeSafePath(GetParam().stored, path, reason);
    if (GetParam().safe.empty()) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(reason, GetParam().reason);
    } else {
        ASSERT_TRUE(ok) << reason;
        EXPECT_EQ(path.joined(), GetParam().safe);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SafePaths,
    testing::Values(
        PathCase{"plain name", "a.txt", "a.txt"}, PathCase{"nested", "d/e/f.txt", "d/e/f.txt"},
        PathCase{"trailing slash of a folder", "d/e/", "d/e"},
        PathCase{"dot components dropped", "./d/./f", "d/f"},
        PathCase{"dots inside names are fine", "..a/b..", "..a/b.."},
        PathCase{"backslash is an ordinary character here", "a\\b", "a\\b"},
        PathCase{"empty", "", "", "the member has an empty name"},
        PathCase{"absolute", "/etc/passwd", "", "absolute path refused"},
        PathCase{"drive letter", "C:/x", "", "drive letter refused"},
        PathCase{"drive letter without separator", "c:x", "", "drive letter refused"},
        PathCase{"dot dot first", "../x", "", "'..' in the path refused"},
        PathCase{"dot dot in the middle", "a/../../x", "", "'..' in the path refused"},
        PathCase{"dot dot alone", "..", "", "'..' in the path refused"},
        PathCase{"empty component", "a//b", "", "empty folder name in the path refused"},
        PathCase{"two trailing slashes", "a//", "", "empty folder name in the path refused"},
        PathCase{"NUL byte", std::string("a\0b", 3), "", "the name holds a NUL byte"},
        PathCase{"dot alone", ".", "", "the name names no file"}),
    testsupport::NameFromWhat());

struct LinkCase {
    std::string what;
    std::string link;
    std::string target;
    bool inside;
};

class LinkTargets : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkTargets, StayInsideOrAreRefused)
{
    lzhfs::SafePath link;
    std::string reason;
    ASSERT_TRUE(lzhfs::makeSafePath(GetParam().link, link, reason));
    EXPECT_EQ(lzhfs::linkStaysInside(link, GetParam().target, reason), GetParam().inside) << reason;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinkTargets,
    testing::Values(LinkCase{"sibling", "a/l", "f", true},
                    LinkCase{"up to the root", "a/b/l", "../../f", true},
                    LinkCase{"up one level too many", "a/l", "../../f", false},
                    LinkCase{"up from the root", "l", "../f", false},
                    LinkCase{"to the root folder itself", "a/l", "..", true},
                    LinkCase{"absolute", "l", "/etc", false},
                    LinkCase{"empty target", "l", "", false},
                    LinkCase{"dot dot after a name", "l", "a/../f", false},
                    LinkCase{"through another link's far end", "l", "a/b/x/..", false},
                    LinkCase{"dot and empty parts are ignored", "a/l", ".//../f", true}),
    testsupport::NameFromWhat());

} // namespace
