// path_rules_test.cpp - the path text rules in both styles: the documented Windows examples
// verbatim against the Windows style, their translations against the POSIX style, and the
// base-folder search including the lists whose shrinking must stop.
#include "core/path_rules.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using core::PathStyle;
// Fixed styles, independent of core::kNativePathStyle, so the Windows rows also run on POSIX
// systems and the other way round.
constexpr PathStyle W = PathStyle::Windows;
constexpr PathStyle P = PathStyle::Posix;

// A row pairs a rule with one input. The rules give their result as a return value, so the shared
// row itself is never changed.
struct RuleCase {
    // The label goes into the test name, which GoogleTest wants unique within the suite; two rows
    // must not share one.
    const char *what;
    // std::function adapts functions and lambdas with a compatible signature to this one type,
    // which lets different rules stand in one table.
    std::function<core::Text(const core::Text &, PathStyle)> rule;
    // Passed to each rule as its second argument, although trim and quote take no notice of it.
    PathStyle style;
    core::Text input;
    // Compared unit by unit, so letter case and a trailing delimiter both matter.
    core::Text expected;
};

const auto replaceWithExe = [](const core::Text &name, PathStyle style) {
    return core::ReplaceExt(name, u".EXE", style);
};
// Control characters count as blanks: a space, a tab and \x01 go from the front, and CR, LF and
// \x1F from the end, leaving "x y". The ideographic space U+3000 does not count and must survive.
const auto trim = [](const core::Text &text, PathStyle) { return core::trimBlanks(text); };
const auto quote = [](const core::Text &text, PathStyle) { return core::QuotePath(text); };

// Holds no state; it exists to tie the RuleCase parameter to the suite.
class Rules : public testing::TestWithParam<RuleCase> {};

// The body knows nothing about the single rules, so a new case needs only a new row in the table
// below.
TEST_P(Rules, GiveTheDocumentedText)
{
    const RuleCase &c = GetParam();
    EXPECT_EQ(c.rule(c.input, c.style), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    BothStyles, Rules,
    testing::Values(
        RuleCase{"PathFolder W file", core::PathFolder, W, uR"(C:\d\a.txt)", uR"(C:\d\)"},
        RuleCase{"PathFolder W folder with delimiter", core::PathFolder, W, uR"(C:\d\)",
                 uR"(C:\d\)"},
        RuleCase{"PathFolder W drive only", core::PathFolder, W, u"C:a.txt", u"C:"},
        RuleCase{"PathFolder W bare name", core::PathFolder, W, u"a.txt", u""},
        RuleCase{"PathFolder W empty", core::PathFolder, W, u"", u""},
        RuleCase{"PathFolder W slash is no delimiter", core::PathFolder, W, u"/d/a", u""},
        RuleCase{"PathFolder P file", core::PathFolder, P, u"/d/a.txt", u"/d/"},
        RuleCase{"PathFolder P root", core::PathFolder, P, u"/", u"/"},
        RuleCase{"PathFolder P colon and backslash are names", core::PathFolder, P, uR"(C:\d\a)",
                 u""},

        RuleCase{"PathName W file", core::PathName, W, uR"(C:\d\a.txt)", u"a.txt"},
        RuleCase{"PathName W after drive", core::PathName, W, u"C:a.txt", u"a.txt"},
        RuleCase{"PathName W folder with delimiter", core::PathName, W, uR"(C:\out\)", u""},
        RuleCase{"PathName W bare name", core::PathName, W, u"x.lzh", u"x.lzh"},
        RuleCase{"PathName P file", core::PathName, P, u"/a/ABC.EXE", u"ABC.EXE"},
        RuleCase{"PathName P folder with delimiter", core::PathName, P, u"/out/", u""},
        RuleCase{"PathName P backslash is part of the name", core::PathName, P, uR"(/d/x\a)",
                 uR"(x\a)"},

        RuleCase{"StripDelimiter W trailing", core::StripDelimiter, W, uR"(C:\d\)", uR"(C:\d)"},
        RuleCase{"StripDelimiter W only the last", core::StripDelimiter, W, uR"(C:\d\\)",
                 uR"(C:\d\)"},
        RuleCase{"StripDelimiter W none", core::StripDelimiter, W, uR"(C:\d)", uR"(C:\d)"},
        RuleCase{"StripDelimiter W colon stays", core::StripDelimiter, W, u"C:", u"C:"},
        RuleCase{"StripDelimiter W lone", core::StripDelimiter, W, uR"(\)", u""},
        RuleCase{"StripDelimiter W empty", core::StripDelimiter, W, u"", u""},
        RuleCase{"StripDelimiter P trailing", core::StripDelimiter, P, u"/d/", u"/d"},
        RuleCase{"StripDelimiter P backslash stays", core::StripDelimiter, P, uR"(d\)", uR"(d\)"},

        RuleCase{"AddDelimiter W missing", core::AddDelimiter, W, uR"(C:\out)", uR"(C:\out\)"},
        RuleCase{"AddDelimiter W present", core::AddDelimiter, W, uR"(C:\out\)", uR"(C:\out\)"},
        RuleCase{"AddDelimiter W empty", core::AddDelimiter, W, u"", uR"(\)"},
        RuleCase{"AddDelimiter P missing", core::AddDelimiter, P, u"/out", u"/out/"},
        RuleCase{"AddDelimiter P empty", core::AddDelimiter, P, u"", u"/"},

        RuleCase{"ReplaceExt W extension", replaceWithExe, W, u"x.lzh", u"x.EXE"},
        RuleCase{"ReplaceExt W none", replaceWithExe, W, u"x", u"x.EXE"},
        RuleCase{"ReplaceExt W last dot only", replaceWithExe, W, u"x.tar.lzh", u"x.tar.EXE"},
        RuleCase{"ReplaceExt W trailing dot", replaceWithExe, W, u"x.", u"x.EXE"},
        RuleCase{"ReplaceExt W dot in folder only", replaceWithExe, W, uR"(C:\a.b\x)",
                 uR"(C:\a.b\x.EXE)"},
        RuleCase{"ReplaceExt P extension", replaceWithExe, P, u"/a/x.lzh", u"/a/x.EXE"},
        RuleCase{"ReplaceExt P dot in folder only", replaceWithExe, P, u"/a.b/x", u"/a.b/x.EXE"},
        RuleCase{"ReplaceExt P backslash is no delimiter", replaceWithExe, P, uR"(a.b\x)",
                 u"a.EXE"},

        RuleCase{"trim spaces and controls", trim, W, core::Text(u" \t\x01x y\r\n\x1F"), u"x y"},
        RuleCase{"trim blank only", trim, W, u"   ", u""},
        RuleCase{"trim keeps ideographic space", trim, W,
                 core::Text(u"\x3000"
                            u"a"),
                 core::Text(u"\x3000"
                            u"a")},

        RuleCase{"QuotePath plain", quote, W, uR"(C:\d\)", uR"("C:\d\")"},
        RuleCase{"QuotePath empty", quote, W, u"", uR"("")"},
        RuleCase{"QuotePath inner quote doubled", quote, W, uR"(a"b)", uR"("a""b")"},
        RuleCase{"QuotePath only a quote", quote, W, uR"(")", uR"("""")"}),
    testsupport::NameFromWhat());

// Describes one call of GetBasePath, which has two results: the returned base and the rewritten
// list.
struct BaseCase {
    const char *what;
    PathStyle style;
    // Full paths or relative names as a caller would pass them. The order matters to the
    // comparison, since the list keeps it.
    core::TextList entries;
    // Empty when the entries share no folder; otherwise it includes the final delimiter.
    core::Text expectedBase;
    // What is left of each entry once the base is taken off its front. A trailing delimiter of the
    // entry itself is kept, as in sub\.
    core::TextList expectedEntries;
};

class BasePath : public testing::TestWithParam<BaseCase> {};

// Runs the search once per row and then looks at both the return value and the changed list.
TEST_P(BasePath, FindsTheCommonFolderAndRewritesTheEntries)
{
    const BaseCase &c = GetParam();
    // Copied because GetBasePath writes to the list, while the row is const.
    core::TextList entries = c.entries;
    EXPECT_EQ(core::GetBasePath(entries, c.style), c.expectedBase);
    // Also guards the lists without a common folder, whose entries must come through untouched.
    EXPECT_EQ(entries, c.expectedEntries);
}

INSTANTIATE_TEST_SUITE_P(
    BothStyles, BasePath,
    testing::Values(
        BaseCase{"W same folder",
                 W,
                 {uR"(C:\d\a.txt)", uR"(C:\d\b.txt)"},
                 uR"(C:\d\)",
                 {u"a.txt", u"b.txt"}},
        BaseCase{"W different sub folders",
                 W,
                 {uR"(C:\d\x\a)", uR"(C:\d\y\b)"},
                 uR"(C:\d\)",
                 {uR"(x\a)", uR"(y\b)"}},
        BaseCase{"W ab is not a prefix folder of abc",
                 W,
                 {uR"(C:\ab\f)", uR"(C:\abc\g)"},
                 uR"(C:\)",
                 {uR"(ab\f)", uR"(abc\g)"}},
        BaseCase{"W trailing delimiter kept",
                 W,
                 {uR"(C:\d\sub\)", uR"(C:\d\b)"},
                 uR"(C:\d\)",
                 {uR"(sub\)", u"b"}},
        BaseCase{"W folder and its content",
                 W,
                 {uR"(C:\d\sub\a)", uR"(C:\d\sub)"},
                 uR"(C:\d\)",
                 {uR"(sub\a)", u"sub"}},
        BaseCase{"W shrinks at the third entry",
                 W,
                 {uR"(C:\d\e\a)", uR"(C:\d\e\b)", uR"(C:\d\c)"},
                 uR"(C:\d\)",
                 {uR"(e\a)", uR"(e\b)", u"c"}},
        BaseCase{"W one entry", W, {uR"(C:\d\a)"}, uR"(C:\d\)", {u"a"}},
        BaseCase{"W empty list", W, {}, u"", {}},
        BaseCase{"W other drives stop at empty",
                 W,
                 {uR"(C:\d\a)", uR"(D:\d\b)"},
                 u"",
                 {uR"(C:\d\a)", uR"(D:\d\b)"}},
        BaseCase{"W other letter case stops at empty",
                 W,
                 {uR"(C:\D\a)", uR"(c:\d\b)"},
                 u"",
                 {uR"(C:\D\a)", uR"(c:\d\b)"}},
        BaseCase{"W relative names", W, {uR"(a\b)", uR"(c\d)"}, u"", {uR"(a\b)", uR"(c\d)"}},
        BaseCase{
            "W relative and absolute", W, {u"a.txt", uR"(C:\d\b)"}, u"", {u"a.txt", uR"(C:\d\b)"}},
        BaseCase{"P same folder", P, {u"/d/a.txt", u"/d/b.txt"}, u"/d/", {u"a.txt", u"b.txt"}},
        BaseCase{"P different sub folders", P, {u"/d/x/a", u"/d/y/b"}, u"/d/", {u"x/a", u"y/b"}},
        BaseCase{"P ab is not a prefix folder of abc",
                 P,
                 {u"/ab/f", u"/abc/g"},
                 u"/",
                 {u"ab/f", u"abc/g"}},
        BaseCase{"P trailing delimiter kept", P, {u"/d/sub/", u"/d/b"}, u"/d/", {u"sub/", u"b"}},
        BaseCase{
            "P other letter case meets at root", P, {u"/D/a", u"/d/b"}, u"/", {u"D/a", u"d/b"}},
        BaseCase{"P relative names", P, {u"a/b", u"c/d"}, u"", {u"a/b", u"c/d"}},
        BaseCase{"P Windows paths have no folder",
                 P,
                 {uR"(C:\d\a)", uR"(C:\d\b)"},
                 u"",
                 {uR"(C:\d\a)", uR"(C:\d\b)"}}),
    testsupport::NameFromWhat());

} // namespace
