// path_rules_test.cpp - the path text rules in both styles: the documented Windows examples
// verbatim against the Windows style, their translations against the POSIX style, and the
// base-folder search including the lists whose shrinking must stop.
#include "path_rules.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using archiver::PathStyle;
// The rows name their style outright instead of taking the platform's own, so both sets of rules
// are checked on whichever system runs the tests.
constexpr PathStyle W = PathStyle::Windows;
constexpr PathStyle P = PathStyle::Posix;

// One table row: the test hands input and style to the rule and compares the returned text with
// expected.
struct RuleCase {
    // GoogleTest needs the generated names to be unique within a suite, so a new row needs a label
    // that differs from the others.
    const char *what;
    // One signature serves the whole table. A rule that takes more or fewer arguments has to be
    // wrapped, as the three lambdas below do.
    std::function<QString(const QString &, PathStyle)> rule;
    PathStyle style;
    QString input;
    // Compared by content, with letter case counting. QString treats a null and an empty string as
    // equal, so an expected "" accepts either.
    QString expected;
};

// Fixes the new extension, which brings its own dot: "x." has to become "x.EXE", not "x..EXE".
const auto replaceWithExe = [](const QString &name, PathStyle style) {
    // The style decides whether a dot counts as the start of an extension. In C:\a.b\x under
    // Windows the dot lies before the last delimiter, so .EXE is appended. In a.b\x under POSIX
    // the backslash is an ordinary character, so everything from the dot on is replaced and a.EXE
    // remains.
    return archiver::ReplaceExt(name, QStringLiteral(".EXE"), style);
};
// Trimming does not depend on the style, so the second argument is dropped. Blanks and control
// characters go from both ends, while the blank inside "x y" stays.
const auto trim = [](const QString &text, PathStyle) { return archiver::trimBlanks(text); };
// Quoting ignores the style too. An inner quote is doubled, so a lone quote comes out as four: the
// outer pair and the doubled one.
const auto quote = [](const QString &text, PathStyle) { return archiver::QuotePath(text); };

class Rules : public testing::TestWithParam<RuleCase> {};

TEST_P(Rules, GiveTheDocumentedText)
{
    const RuleCase &c = GetParam();
    EXPECT_EQ(c.rule(c.input, c.style), c.expected);
}

// PathFolder and PathName cut at the same place, so their results joined give the input again:
// C:a.txt splits into C: and a.txt. An empty text given to AddDelimiter becomes a lone delimiter.
// The ideographic space is written as two adjacent literals because the letter a is a hex digit
// and would otherwise be read as part of the \x3000 escape.
INSTANTIATE_TEST_SUITE_P(
    BothStyles, Rules,
    testing::Values(
        RuleCase{"PathFolder W file", archiver::PathFolder, W, R"(C:\d\a.txt)", R"(C:\d\)"},
        RuleCase{"PathFolder W folder with delimiter", archiver::PathFolder, W, R"(C:\d\)",
                 R"(C:\d\)"},
        RuleCase{"PathFolder W drive only", archiver::PathFolder, W, "C:a.txt", "C:"},
        RuleCase{"PathFolder W bare name", archiver::PathFolder, W, "a.txt", ""},
        RuleCase{"PathFolder W empty", archiver::PathFolder, W, "", ""},
        RuleCase{"PathFolder W slash is no delimiter", archiver::PathFolder, W, "/d/a", ""},
        RuleCase{"PathFolder P file", archiver::PathFolder, P, "/d/a.txt", "/d/"},
        RuleCase{"PathFolder P root", archiver::PathFolder, P, "/", "/"},
        RuleCase{"PathFolder P colon and backslash are names", archiver::PathFolder, P, R"(C:\d\a)",
                 ""},

        RuleCase{"PathName W file", archiver::PathName, W, R"(C:\d\a.txt)", "a.txt"},
        RuleCase{"PathName W after drive", archiver::PathName, W, "C:a.txt", "a.txt"},
        RuleCase{"PathName W folder with delimiter", archiver::PathName, W, R"(C:\out\)", ""},
        RuleCase{"PathName W bare name", archiver::PathName, W, "x.lzh", "x.lzh"},
        RuleCase{"PathName P file", archiver::PathName, P, "/a/ABC.EXE", "ABC.EXE"},
        RuleCase{"PathName P folder with delimiter", archiver::PathName, P, "/out/", ""},
        RuleCase{"PathName P backslash is part of the name", archiver::PathName, P, R"(/d/x\a)",
                 R"(x\a)"},

        RuleCase{"StripDelimiter W trailing", archiver::StripDelimiter, W, R"(C:\d\)", R"(C:\d)"},
        RuleCase{"StripDelimiter W only the last", archiver::StripDelimiter, W, R"(C:\d\\)",
                 R"(C:\d\)"},
        RuleCase{"StripDelimiter W none", archiver::StripDelimiter, W, R"(C:\d)", R"(C:\d)"},
        RuleCase{"StripDelimiter W colon stays", archiver::StripDelimiter, W, "C:", "C:"},
        RuleCase{"StripDelimiter W lone", archiver::StripDelimiter, W, R"(\)", ""},
        RuleCase{"StripDelimiter W empty", archiver::StripDelimiter, W, "", ""},
        RuleCase{"StripDelimiter P trailing", archiver::StripDelimiter, P, "/d/", "/d"},
        RuleCase{"StripDelimiter P backslash stays", archiver::StripDelimiter, P, R"(d\)", R"(d\)"},

        RuleCase{"AddDelimiter W missing", archiver::AddDelimiter, W, R"(C:\out)", R"(C:\out\)"},
        RuleCase{"AddDelimiter W present", archiver::AddDelimiter, W, R"(C:\out\)", R"(C:\out\)"},
        RuleCase{"AddDelimiter W empty", archiver::AddDelimiter, W, "", R"(\)"},
        RuleCase{"AddDelimiter P missing", archiver::AddDelimiter, P, "/out", "/out/"},
        RuleCase{"AddDelimiter P empty", archiver::AddDelimiter, P, "", "/"},

        RuleCase{"ReplaceExt W extension", replaceWithExe, W, "x.lzh", "x.EXE"},
        RuleCase{"ReplaceExt W none", replaceWithExe, W, "x", "x.EXE"},
        RuleCase{"ReplaceExt W last dot only", replaceWithExe, W, "x.tar.lzh", "x.tar.EXE"},
        RuleCase{"ReplaceExt W trailing dot", replaceWithExe, W, "x.", "x.EXE"},
        RuleCase{"ReplaceExt W dot in folder only", replaceWithExe, W, R"(C:\a.b\x)",
                 R"(C:\a.b\x.EXE)"},
        RuleCase{"ReplaceExt P extension", replaceWithExe, P, "/a/x.lzh", "/a/x.EXE"},
        RuleCase{"ReplaceExt P dot in folder only", replaceWithExe, P, "/a.b/x", "/a.b/x.EXE"},
        RuleCase{"ReplaceExt P backslash is no delimiter", replaceWithExe, P, R"(a.b\x)", "a.EXE"},

        RuleCase{"trim spaces and controls", trim, W, QString::fromUtf16(u" \t\x01x y\r\n\x1F"),
                 "x y"},
        RuleCase{"trim blank only", trim, W, "   ", ""},
        RuleCase{"trim keeps ideographic space", trim, W,
                 QString::fromUtf16(u"\x3000"
                                    "a"),
                 QString::fromUtf16(u"\x3000"
                                    "a")},

        RuleCase{"QuotePath plain", quote, W, R"(C:\d\)", R"("C:\d\")"},
        RuleCase{"QuotePath empty", quote, W, "", R"("")"},
        RuleCase{"QuotePath inner quote doubled", quote, W, R"(a"b)", R"("a""b")"},
        RuleCase{"QuotePath only a quote", quote, W, R"(")", R"("""")"}),
    testsupport::NameFromWhat());

// One list for the base-folder search. The expected base followed by an expected entry spells the
// original entry again, a rule that new rows should keep.
struct BaseCase {
    const char *what;
    PathStyle style;
    QStringList entries;
    // Either empty or ending in the delimiter of the style, since the entries lose exactly this
    // text from their front.
    QString expectedBase;
    QStringList expectedEntries;
};

class BasePath : public testing::TestWithParam<BaseCase> {};

// Checks both results of one call: the returned folder and the list that the call shortens in
// place.
TEST_P(BasePath, FindsTheCommonFolderAndRewritesTheEntries)
{
    const BaseCase &c = GetParam();
    // The parameter is const and the search edits its argument, so it works on a copy.
    QStringList entries = c.entries;
    // Has to come before the comparison of the entries, because this call is what rewrites them.
    EXPECT_EQ(archiver::GetBasePath(entries, c.style), c.expectedBase);
    EXPECT_EQ(entries, c.expectedEntries);
}

// A base ends at a whole folder: C:\ab\f and C:\abc\g share the text C:\ab, yet the result is C:\.
// Letter case counts, so C:\D\a and c:\d\b have nothing in common and stay whole, while /D/a and
// /d/b still meet at the root. With an empty base, as for two drives or relative names, the
// entries must come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    BothStyles, BasePath,
    testing::Values(
        BaseCase{
            "W same folder", W, {R"(C:\d\a.txt)", R"(C:\d\b.txt)"}, R"(C:\d\)", {"a.txt", "b.txt"}},
        BaseCase{"W different sub folders",
                 W,
                 {R"(C:\d\x\a)", R"(C:\d\y\b)"},
                 R"(C:\d\)",
                 {R"(x\a)", R"(y\b)"}},
        BaseCase{"W ab is not a prefix folder of abc",
                 W,
                 {R"(C:\ab\f)", R"(C:\abc\g)"},
                 R"(C:\)",
                 {R"(ab\f)", R"(abc\g)"}},
        BaseCase{"W trailing delimiter kept",
                 W,
                 {R"(C:\d\sub\)", R"(C:\d\b)"},
                 R"(C:\d\)",
                 {R"(sub\)", "b"}},
        BaseCase{"W folder and its content",
                 W,
                 {R"(C:\d\sub\a)", R"(C:\d\sub)"},
                 R"(C:\d\)",
                 {R"(sub\a)", "sub"}},
        BaseCase{"W shrinks at the third entry",
                 W,
                 {R"(C:\d\e\a)", R"(C:\d\e\b)", R"(C:\d\c)"},
                 R"(C:\d\)",
                 {R"(e\a)", R"(e\b)", "c"}},
        BaseCase{"W one entry", W, {R"(C:\d\a)"}, R"(C:\d\)", {"a"}},
        BaseCase{"W empty list", W, {}, "", {}},
        BaseCase{"W other drives stop at empty",
                 W,
                 {R"(C:\d\a)", R"(D:\d\b)"},
                 "",
                 {R"(C:\d\a)", R"(D:\d\b)"}},
        BaseCase{"W other letter case stops at empty",
                 W,
                 {R"(C:\D\a)", R"(c:\d\b)"},
                 "",
                 {R"(C:\D\a)", R"(c:\d\b)"}},
        BaseCase{"W relative names", W, {R"(a\b)", R"(c\d)"}, "", {R"(a\b)", R"(c\d)"}},
        BaseCase{"W relative and absolute", W, {"a.txt", R"(C:\d\b)"}, "", {"a.txt", R"(C:\d\b)"}},
        BaseCase{"P same folder", P, {"/d/a.txt", "/d/b.txt"}, "/d/", {"a.txt", "b.txt"}},
        BaseCase{"P different sub folders", P, {"/d/x/a", "/d/y/b"}, "/d/", {"x/a", "y/b"}},
        BaseCase{
            "P ab is not a prefix folder of abc", P, {"/ab/f", "/abc/g"}, "/", {"ab/f", "abc/g"}},
        BaseCase{"P trailing delimiter kept", P, {"/d/sub/", "/d/b"}, "/d/", {"sub/", "b"}},
        BaseCase{"P other letter case meets at root", P, {"/D/a", "/d/b"}, "/", {"D/a", "d/b"}},
        BaseCase{"P relative names", P, {"a/b", "c/d"}, "", {"a/b", "c/d"}},
        BaseCase{"P Windows paths have no folder",
                 P,
                 {R"(C:\d\a)", R"(C:\d\b)"},
                 "",
                 {R"(C:\d\a)", R"(C:\d\b)"}}),
    testsupport::NameFromWhat());

} // namespace
