// safe_path_test.cpp - which stored paths and link targets may be created under a target
// folder, as one table each, under Posix rules and under Windows rules (checked here on any
// system), and which letters Windows takes for one.
#include "lzhfs/safe_path.h"

#include "case_name.h"

#include <gtest/gtest.h>

namespace {

// One row of a path table. The Posix and the Windows suites share this type and differ only in the
// rules they pass on, so a row carries no rules of its own.
struct PathCase {
    std::string what;
    std::string stored;
    std::string safe; // "" when refused
    // Compared only for refused rows; it defaults to empty so that accepted rows can leave it out.
    std::string reason = {};
};

// Runs one row for both suites. The Failure that makeSafePath returns tests true when the path was
// refused, and its text is compared whole, so rewording a refusal message breaks the rows that
// expect it.
void expectMadeSafeOrRefused(const PathCase &c, lzhfs::PathRules rules)
{
    lzhfs::SafePath path;
    const platform::Failure refused = lzhfs::makeSafePath(c.stored, path, rules);
    if (c.safe.empty()) {
        // If a path is accepted that should not be, the message shows what it was turned into.
        EXPECT_TRUE(refused) << path.joined();
        EXPECT_EQ(refused.why(), c.reason);
    } else {
        // Stops the helper here on an unexpected refusal, so that the path of a failed call is not
        // compared as well.
        ASSERT_FALSE(refused) << refused.why();
        EXPECT_EQ(path.joined(), c.safe);
    }
}

class SafePaths : public testing::TestWithParam<PathCase> {};

TEST_P(SafePaths, AreMadeSafeOrRefused)
{
    expectMadeSafeOrRefused(GetParam(), lzhfs::PathRules::Posix);
}

// Dropping "." parts turns "./d/./f" into "d/f", but "." alone leaves nothing and is refused. One
// trailing slash is accepted, while a second one makes an empty component. A drive letter counts
// only at the start of the path: "c:x" is refused even here, yet "a:b" as a later component
// passes. The NUL row gives its length of 3 because a string built from the bare literal would end
// at the NUL and hold just "a".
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
        PathCase{"dot alone", ".", "", "the name names no file"},
        PathCase{"what Windows refuses is fine here", "CON/a:b/x. /y?", "CON/a:b/x. /y?"},
        PathCase{"two leading slashes are absolute", "//server/share", "",
                 "absolute path refused"}),
    testsupport::NameFromWhat());

// What Windows cannot hold or would read as something else, and what it takes as it is.
class WindowsPaths : public testing::TestWithParam<PathCase> {};

TEST_P(WindowsPaths, AreMadeSafeOrRefused)
{
    expectMadeSafeOrRefused(GetParam(), lzhfs::PathRules::Windows);
}

// The longer refusal texts are kept once here, since several rows below expect the same wording.
const std::string kStream = "':' in a name refused (Windows reads it as an alternate data stream)";
const std::string kDot = "a name ending in '.' refused (Windows drops it and takes the name for "
                         "another)";
const std::string kSpace = "a name ending in ' ' refused (Windows drops it and takes the name for "
                           "another)";
// The name is the whole offending component as stored, with its case and extension: "d/con.txt" is
// reported as 'con.txt' and "aux/x" as 'aux'.
std::string device(const std::string &name)
{
    return "'" + name + "' refused (a device name on Windows)";
}
// Names the first character that is refused, so "a<b>" is reported for '<' and not for '>'.
// Control characters have a text of their own that does not show the character.
std::string cannotHold(char c)
{
    return std::string("'") + c + "' in a name refused (Windows cannot hold it)";
}

// Accepted paths come out joined with '/', whichever separator they were stored with. Several rows
// fix which reason is given: two leading separators mean UNC even in "\\?\C:\x", a colon after a
// leading drive letter is not called a stream, and "..." and ".. " are refused for their ending,
// not as "..". A device name is recognised by what stands before the first dot, less trailing
// spaces, so "Nul.tar.gz" and "com1 .txt" are refused but "file.con" is not.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowsPaths,
    testing::Values(
        PathCase{"Japanese and ASCII", "日本語/sub/表.txt", "日本語/sub/表.txt"},
        PathCase{"backslash separates", "a\\b\\c.txt", "a/b/c.txt"},
        PathCase{"both separators", "a/b\\c", "a/b/c"},
        PathCase{"trailing backslash of a folder", "d\\e\\", "d/e"},
        PathCase{"dot dot behind backslashes", "..\\..\\evil", "", "'..' in the path refused"},
        PathCase{"dot dot between backslashes", "a\\..\\..\\x", "", "'..' in the path refused"},
        PathCase{"empty component between backslashes", "a\\\\b", "",
                 "empty folder name in the path refused"},
        PathCase{"root of the drive", "\\windows\\x", "", "absolute path refused"},
        PathCase{"UNC path", "\\\\server\\share\\x", "", "network (UNC) path refused"},
        PathCase{"UNC path with slashes", "//server/share/x", "", "network (UNC) path refused"},
        PathCase{"device namespace", "\\\\?\\C:\\x", "", "network (UNC) path refused"},
        PathCase{"drive letter and backslash", "C:\\x", "", "drive letter refused"},
        PathCase{"alternate data stream", "a.txt:evil", "", kStream},
        PathCase{"colon in a folder", "d/c:x/f", "", kStream},
        PathCase{"CON", "CON", "", device("CON")},
        PathCase{"con in lower case with an extension", "d/con.txt", "", device("con.txt")},
        PathCase{"NUL with two extensions", "Nul.tar.gz", "", device("Nul.tar.gz")},
        PathCase{"AUX as a folder", "aux/x", "", device("aux")},
        PathCase{"PRN", "prn.log", "", device("prn.log")},
        PathCase{"COM1", "COM1", "", device("COM1")},
        PathCase{"lpt9 with an extension", "lpt9.doc", "", device("lpt9.doc")},
        PathCase{"COM superscript one", "COM\xC2\xB9.txt", "", device("COM\xC2\xB9.txt")},
        PathCase{"device name before spaces and an extension", "com1 .txt", "",
                 device("com1 .txt")},
        PathCase{"CONOUT$", "conout$", "", device("conout$")},
        PathCase{"longer than a device name", "CONSOLE.txt", "CONSOLE.txt"},
        PathCase{"COM10 is no device", "COM10", "COM10"},
        PathCase{"LPT alone is no device", "LPT", "LPT"},
        PathCase{"device name inside a name", "xcon.txt", "xcon.txt"},
        PathCase{"device name after the dot", "file.con", "file.con"},
        PathCase{"trailing dot", "a.", "", kDot}, PathCase{"trailing space", "a ", "", kSpace},
        PathCase{"trailing dot of a folder", "d./f", "", kDot},
        PathCase{"three dots", "...", "", kDot},
        PathCase{"dot dot and a space", ".. /x", "", kSpace},
        PathCase{"leading dot and space are fine", " .a", " .a"},
        PathCase{"question mark", "a?b", "", cannotHold('?')},
        PathCase{"star", "a*b", "", cannotHold('*')},
        PathCase{"angle brackets", "a<b>", "", cannotHold('<')},
        PathCase{"pipe", "a|b", "", cannotHold('|')},
        PathCase{"double quote", "a\"b", "", cannotHold('"')},
        PathCase{"control character", "a\x01b", "",
                 "a control character in a name refused (Windows cannot hold it)"}),
    testsupport::NameFromWhat());

// Letters that differ only in case are one letter to Windows; other characters are kept.
TEST(CaseFolded, FoldsTheLettersWindowsTakesForOne)
{
    struct Pair {
        std::string a, b;
    };
    // Both sides are folded and compared with each other, so these rows do not depend on which
    // case is the folded form. Final and ordinary small sigma must both meet the capital one, and
    // some pairs, such as ё and Ё, differ in their first UTF-8 byte too.
    for (const Pair &same : std::vector<Pair>{{"readme.txt", "README.TXT"},
                                              {"\xC3\xA4rger", "\xC3\x84RGER"},         // äRGER
                                              {"\xC3\xBF", "\xC5\xB8"},                 // ÿ Ÿ
                                              {"\xC4\x8D", "\xC4\x8C"},                 // č Č
                                              {"\xC5\x82", "\xC5\x81"},                 // ł Ł
                                              {"\xCF\x83\xCF\x82", "\xCE\xA3\xCE\xA3"}, // σς ΣΣ
                                              {"\xD0\xB6\xD1\x91", "\xD0\x96\xD0\x81"}, // жё ЖЁ
                                              {"ｆｉｌｅ", "ＦＩＬＥ"}})
        EXPECT_EQ(lzhfs::caseFolded(same.a), lzhfs::caseFolded(same.b)) << same.a;
    // Dotless ı stays apart from "I" although Unicode gives "I" as its capital, and full-width and
    // half-width katakana stay different names.
    for (const Pair &other : std::vector<Pair>{{"a", "b"},
                                               {"\xC4\xB1", "I"}, // dotless ı
                                               {"ファイル", "ﾌｧｲﾙ"},
                                               {"表", "俵"}})
        EXPECT_NE(lzhfs::caseFolded(other.a), lzhfs::caseFolded(other.b)) << other.a;
    // 0xE9 would open a three-byte sequence, but 0xFF cannot continue it. Both bytes must survive,
    // and folding must go on behind them, so ".txt" still becomes ".TXT".
    const std::string notUtf8 = "latin1_\xE9\xFF.txt";
    EXPECT_EQ(lzhfs::caseFolded(notUtf8), "LATIN1_\xE9\xFF.TXT")
        << "bytes that are no UTF-8 are kept";
    // A character of four UTF-8 bytes, beyond the 16-bit range, passes through unchanged.
    EXPECT_EQ(lzhfs::caseFolded("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
}

TEST(CaseTwins, AreNamedAgainstTheFirstUnlessBothAreFolders)
{
    lzhfs::CaseTwins twins;
    // Uses EXPECT because a fatal ASSERT returns without a value, which a lambda returning a path
    // does not allow.
    const auto path = [](const std::string &p) {
        lzhfs::SafePath safe;
        const platform::Failure refused = lzhfs::makeSafePath(p, safe, lzhfs::PathRules::Posix);
        EXPECT_FALSE(refused) << refused.why();
        return safe;
    };
    // The claims build on each other, so their order matters. An empty answer means no clash;
    // otherwise the answer is the earlier path in its first spelling, which is why the file "docs"
    // is told "Docs" and not "DOCS".
    EXPECT_EQ(twins.claim(path("Docs/Readme.txt"), false), "");
    EXPECT_EQ(twins.claim(path("Docs/Readme.txt"), false), "") << "the same path again";
    EXPECT_EQ(twins.claim(path("docs/README.txt"), false), "Docs/Readme.txt");
    EXPECT_EQ(twins.claim(path("Docs"), true), "");
    EXPECT_EQ(twins.claim(path("DOCS"), true), "") << "two folders are one folder";
    EXPECT_EQ(twins.claim(path("docs"), false), "Docs") << "a file where a folder is";
    // After clearing, the spelling that clashed above is free to be claimed.
    twins.clear();
    EXPECT_EQ(twins.claim(path("docs/README.txt"), false), "");
}

struct LinkCase {
    std::string what;
    // Where the link itself is stored; the folders in front of its name decide how far its target
    // may climb.
    std::string link;
    std::string target;
    bool inside;
};

class LinkTargets : public testing::TestWithParam<LinkCase> {};

// Turns the result round: linkStaysInside returns a Failure, which tests true when the target is
// refused.
bool staysInside(const lzhfs::SafePath &link, const std::string &target, lzhfs::PathRules rules)
{
    return !lzhfs::linkStaysInside(link, target, rules);
}

TEST_P(LinkTargets, StayInsideOrAreRefused)
{
    lzhfs::SafePath link;
    // The link's own path has to be accepted first, or the check of its target would start from an
    // unfilled path.
    ASSERT_FALSE(lzhfs::makeSafePath(GetParam().link, link, lzhfs::PathRules::Posix));
    const platform::Failure refused =
        lzhfs::linkStaysInside(link, GetParam().target, lzhfs::PathRules::Posix);
    EXPECT_EQ(!refused, GetParam().inside) << refused.why();
}

// Under Windows rules '\' climbs as '/' does, and drive letters and UNC paths are absolute.
TEST(LinkTargets, WindowsRulesSeparateWithBackslashes)
{
    // "a/l" lies one folder deep, so a single climb reaches the root of the target folder and a
    // second one leaves it.
    lzhfs::SafePath link;
    ASSERT_FALSE(lzhfs::makeSafePath("a/l", link, lzhfs::PathRules::Windows));
    for (const std::string target :
         {"..\\..\\f", "\\\\server\\share", "\\windows", "C:\\x", "x\\..\\.."})
        EXPECT_FALSE(staysInside(link, target, lzhfs::PathRules::Windows)) << target;
    EXPECT_TRUE(staysInside(link, "..\\f", lzhfs::PathRules::Windows));
    // The same text that is refused above holds no separator under Posix rules, so it is one odd
    // file name beside the link and climbs nowhere.
    EXPECT_TRUE(staysInside(link, "..\\..\\f", lzhfs::PathRules::Posix))
        << "a name with backslashes in it, under Posix rules";
}

// Leading ".." parts are weighed against the link's depth: "a/b/l" has two folders above it, so
// "../../f" just reaches the root, while from "a/l" it goes one too far. A ".." behind a name is
// refused even where the text alone would stay inside, as in "a/../f", because "a" may itself be a
// link and ".." would then climb from wherever it leads.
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
