// command_line_test.cpp - the command language as tables: tokens of tricky lines, what the
// parser reads out of whole lines (the component's own lines among them), and every kind of
// error with its message.
#include "command_line.h"

#include "case_name.h"

#include <gtest/gtest.h>

namespace {

using unlha::Command;
using unlha::CommandLine;
using unlha::Recursion;
using unlha::Token;

// One line and the tokens it must split into. The flag in a token says whether it began with a
// quote, not whether it contained one: -gr"ABC.EXE" gives false, "x y" gives true. The parser
// needs it to tell a switch from a name that starts with a dash.
struct TokenCase {
    std::string what;
    std::string line;
    std::vector<Token> tokens;
};

class Tokens : public testing::TestWithParam<TokenCase> {};

TEST_P(Tokens, SplitAsExpected)
{
    std::vector<Token> tokens;
    std::string error;
    // Stops here when the line is refused, with the tokenizer's message as the explanation, so the
    // comparison below sees the tokens of an accepted line.
    ASSERT_TRUE(unlha::tokenize(GetParam().line, tokens, error)) << error;
    EXPECT_EQ(tokens, GetParam().tokens);
}

// Inside quotes a doubled quote stands for one quote character. In the line of four quotes the
// first opens, the middle two give one character and the fourth closes, so the token is a single
// quote. Blanks and tabs separate tokens outside quotes, and runs of them make no empty token; an
// empty token has to be written as two quotes.
INSTANTIATE_TEST_SUITE_P(
    Lines, Tokens,
    testing::Values(
        TokenCase{"empty line", "", {}}, TokenCase{"blanks only", " \t  ", {}},
        TokenCase{"plain words and runs of blanks",
                  "a  -r2\tx.lzh ",
                  {{"a", false}, {"-r2", false}, {"x.lzh", false}}},
        TokenCase{"quoted name with spaces",
                  "a \"my dir/x y.lzh\"",
                  {{"a", false}, {"my dir/x y.lzh", true}}},
        TokenCase{"doubled quote inside quotes", "\"say \"\"hi\"\"\"", {{"say \"hi\"", true}}},
        TokenCase{"only a doubled quote inside quotes", "\"\"\"\"", {{"\"", true}}},
        TokenCase{"empty quoted token",
                  "a x \"\" y",
                  {{"a", false}, {"x", false}, {"", true}, {"y", false}}},
        TokenCase{"switch glued to a quoted value", "-gr\"ABC.EXE\"", {{"-grABC.EXE", false}}},
        TokenCase{"switch glued to a quoted value with a space",
                  "-gr\"A B.EXE\"",
                  {{"-grA B.EXE", false}}},
        TokenCase{"switch glued to a bare value", "-grABC.EXE", {{"-grABC.EXE", false}}},
        TokenCase{"quoted token starting with a dash is a name", "\"-r2\"", {{"-r2", true}}},
        TokenCase{"unquoted text before a quoted run", "ab\"c d\"", {{"abc d", false}}},
        TokenCase{"lone asterisk", "\"base/\" *", {{"base/", true}, {"*", false}}},
        TokenCase{"non-ASCII text passes through", "\"日本語 名.txt\"", {{"日本語 名.txt", true}}}),
    testsupport::NameFromWhat());

struct BadTokenCase {
    std::string what;
    std::string line;
    std::string message;
};

// The counterpart of Tokens: lines that tokenize must refuse, compared with the whole message, so
// a changed wording or column fails too.
class MalformedTokens : public testing::TestWithParam<BadTokenCase> {};

TEST_P(MalformedTokens, AreRefusedWithAMessage)
{
    std::vector<Token> tokens;
    std::string error;
    EXPECT_FALSE(unlha::tokenize(GetParam().line, tokens, error));
    EXPECT_EQ(error, GetParam().message);
}

// Columns count from 1. In the first line the letter is column 1, the blank 2 and the quote 3. A
// doubled quote at the end is read as a character, so that token stays open. For a quote inside a
// switch the column is where the token starts, 1, not where the quote stands, 4. For text after a
// closing quote it is the column of that text: the quotes are at 3 and 5, y at 6.
INSTANTIATE_TEST_SUITE_P(
    Lines, MalformedTokens,
    testing::Values(BadTokenCase{"quote never closed", "a \"x.lzh",
                                 "a quote opened at column 3 is never closed"},
                    BadTokenCase{"doubled quote at the end leaves it open", "a \"x\"\"",
                                 "a quote opened at column 3 is never closed"},
                    BadTokenCase{"quote opened inside a switch", "-gr\"ABC",
                                 "a quote opened at column 1 is never closed"},
                    BadTokenCase{"text after a closing quote", "a \"x\"y",
                                 "text directly after a closing quote at column 6: \"x\"y..."}),
    testsupport::NameFromWhat());

// --- whole lines ---

TEST(ParseCommandLine, ReadsThePackLineOfChosenFiles)
{
    CommandLine line;
    std::string error;
    ASSERT_TRUE(unlha::parseCommandLine(
        "a -a1 -r2 -x1 -l1 -jp0 -n1 \"/x/T.LZH\" \"/d/\" \"a.txt\" \"b \"\"q\"\".txt\" ", line,
        error))
        << error;
    EXPECT_EQ(line.command, Command::Add);
    EXPECT_EQ(line.archive, "/x/T.LZH");
    // The first token after the archive is taken as the base folder because it ends in '/'; what
    // follows are names.
    EXPECT_EQ(line.baseFolder, "/d/");
    // The doubled quotes arrive here as single ones, and the blank within the quotes does not
    // split the name.
    EXPECT_EQ(line.names, (std::vector<std::string>{"a.txt", "b \"q\".txt"}));
    EXPECT_TRUE(line.switches.includeHidden);
    EXPECT_EQ(line.switches.recursion, Recursion::FilesAndFolders);
    EXPECT_TRUE(line.keepPaths());
    EXPECT_TRUE(line.switches.followLinks);
    // 0 is kept as given; the parser does not turn it into a number of processors.
    EXPECT_EQ(line.switches.workerCount, 0u);
}

TEST(ParseCommandLine, ReadsTheFolderFormWithALoneAsterisk)
{
    CommandLine line;
    std::string error;
    ASSERT_TRUE(
        unlha::parseCommandLine("a -a1 -r2 -x1 -l1 -jp0 -n1 \"/x/T.LZH\" \"/d/\" *", line, error));
    EXPECT_EQ(line.baseFolder, "/d/");
    // The asterisk stays a plain name here: the parser does not expand it, so matching is left to
    // the command.
    EXPECT_EQ(line.names, std::vector<std::string>{"*"});
}

TEST(ParseCommandLine, ReadsTheEmptyListLineAsNoBaseAndNoNames)
{
    CommandLine line;
    std::string error;
    ASSERT_TRUE(
        unlha::parseCommandLine("a -a1 -r2 -x1 -l1 -jp0 -n1 \"/x/T.LZH\" \"\" ", line, error));
    // An empty quoted token directly after the archive is accepted and means no base folder. After
    // a base folder the same token is an error, as the "empty name after the base" case in
    // BadLines shows.
    EXPECT_FALSE(line.baseFolder.has_value());
    EXPECT_TRUE(line.names.empty());
}

TEST(ParseCommandLine, ReadsTheExtractLine)
{
    CommandLine line;
    std::string error;
    ASSERT_TRUE(unlha::parseCommandLine("e -a1 -r2 -x1 -jp0 -c1 -m1 -n1 \"/a/x.lzh\" \"/out/\"",
                                        line, error));
    EXPECT_EQ(line.command, Command::Extract);
    EXPECT_EQ(line.baseFolder, "/out/");
    EXPECT_TRUE(line.names.empty());
    EXPECT_TRUE(line.keepPaths()) << "-x1 keeps the folders even for e";
    // -m1 sets replaceExisting and -c1 sets replaceNewer; they are separate fields, and the
    // extraction tests in commands_test.cpp show how they act together.
    EXPECT_TRUE(line.switches.replaceExisting);
    EXPECT_TRUE(line.switches.replaceNewer);
}

TEST(ParseCommandLine, ReadsTheSelfExtractingLine)
{
    CommandLine line;
    std::string error;
    ASSERT_TRUE(
        unlha::parseCommandLine("s -gx11 -gw4 \"/a/x.lzh\" -x1 -r2 -gr\"ABC.EXE\"", line, error));
    EXPECT_EQ(line.command, Command::MakeSfx);
    EXPECT_EQ(line.archive, "/a/x.lzh");
    EXPECT_TRUE(line.names.empty());
    // The two digits after -gx go to two fields, the first to extractMode and the second to
    // runMode. Both are 1 here, so the order shows only in ValuesOfEverySwitch, where -gx01 gives
    // 0 and 1.
    EXPECT_EQ(line.switches.sfx.extractMode, 1);
    EXPECT_EQ(line.switches.sfx.runMode, 1);
    EXPECT_EQ(line.switches.sfx.askMode, 4);
    EXPECT_EQ(line.switches.sfx.programName, "ABC.EXE");
}

TEST(ParseCommandLine, ReadsTheAutoRunAddingLineWithoutABaseFolder)
{
    CommandLine line;
    std::string error;
    ASSERT_TRUE(unlha::parseCommandLine("a \"/a/x.lzh\" \"/a/$\"", line, error));
    // The token after the archive has no trailing '/', so it is a name although it stands where a
    // base folder could.
    EXPECT_FALSE(line.baseFolder.has_value());
    EXPECT_EQ(line.names, std::vector<std::string>{"/a/$"});
}

TEST(ParseCommandLine, DefaultsWhenNoSwitchIsGiven)
{
    CommandLine line;
    std::string error;
    ASSERT_TRUE(unlha::parseCommandLine("e x.lzh", line, error));
    // The default for keeping folders depends on the command letter: without -x, e drops them and
    // x keeps them. The same CommandLine is filled twice, so the second parse must replace what
    // the first one left.
    EXPECT_FALSE(line.keepPaths()) << "e extracts names only by default";
    ASSERT_TRUE(unlha::parseCommandLine("x x.lzh", line, error));
    EXPECT_TRUE(line.keepPaths());
    // An absent value differs from a given 0 or 1, so these two stay empty for the command to fill
    // in.
    EXPECT_FALSE(line.switches.includeHidden.has_value()) << "the command decides";
    EXPECT_FALSE(line.switches.recursion.has_value()) << "the command decides";
    EXPECT_FALSE(line.switches.replaceExisting);
    EXPECT_EQ(line.switches.method, lzh::Method::Lh5);
    EXPECT_EQ(line.switches.headerLevel, 2);
    EXPECT_FALSE(line.switches.nameEncoding.has_value());
}

TEST(ParseCommandLine, SwitchesStandAnywhereAndTheLastOneWins)
{
    CommandLine line;
    std::string error;
    // The switches stand before the command, between the other tokens and at the end. -O7
    // overrides -o6 and -R2 overrides -r1, while A, arc.lzh, base/, f1 and f2 keep their order as
    // if no switch stood between them.
    ASSERT_TRUE(unlha::parseCommandLine("-o6 A arc.lzh -r1 base/ f1 -O7 f2 -R2", line, error))
        << error;
    EXPECT_EQ(line.command, Command::Add) << "command letters and switch names ignore case";
    EXPECT_EQ(line.switches.method, lzh::Method::Lh7);
    EXPECT_EQ(line.switches.recursion, Recursion::FilesAndFolders);
    EXPECT_EQ(line.baseFolder, "base/");
    EXPECT_EQ(line.names, (std::vector<std::string>{"f1", "f2"}));
}

TEST(ParseCommandLine, QuotedDashTokensAreNames)
{
    CommandLine line;
    std::string error;
    // The quoted flag of the token decides: unquoted, -r2 would set the recursion and a lone dash
    // would be refused as an unknown switch.
    ASSERT_TRUE(unlha::parseCommandLine("a arc.lzh \"-r2\" \"-\"", line, error));
    EXPECT_EQ(line.names, (std::vector<std::string>{"-r2", "-"}));
    EXPECT_FALSE(line.switches.recursion.has_value());
}

TEST(ParseCommandLine, ListingCommandsTakeNoBaseFolder)
{
    CommandLine line;
    std::string error;
    ASSERT_TRUE(unlha::parseCommandLine("d arc.lzh sub/ x", line, error));
    EXPECT_FALSE(line.baseFolder.has_value());
    // For d a token ending in '/' stays the first name; with the command a it would have become
    // the base folder.
    EXPECT_EQ(line.names, (std::vector<std::string>{"sub/", "x"}));
}

TEST(ParseCommandLine, ValuesOfEverySwitch)
{
    CommandLine line;
    std::string error;
    // Values are chosen to differ from the defaults where there is one to differ from, such as -o0
    // against Lh5 and -h1 against 2, so a switch that is read but not stored shows up.
    ASSERT_TRUE(unlha::parseCommandLine(
        "a arc -a1 -r1 -x0 -l1 -jp12 -n0 -m1 -c1 -o0 -jl9 -h1 -jc932 -gx01 -gw0 -grP", line, error))
        << error;
    const unlha::Switches &s = line.switches;
    EXPECT_TRUE(s.includeHidden);
    EXPECT_EQ(s.recursion, Recursion::Files);
    EXPECT_FALSE(line.keepPaths());
    EXPECT_TRUE(s.followLinks);
    EXPECT_EQ(s.workerCount, 12u);
    EXPECT_TRUE(s.replaceExisting);
    EXPECT_TRUE(s.replaceNewer);
    EXPECT_EQ(s.method, lzh::Method::Lh0);
    EXPECT_EQ(s.level, 9);
    EXPECT_EQ(s.headerLevel, 1);
    EXPECT_EQ(s.nameEncoding, lzh::NameEncoding::Cp932);
    EXPECT_EQ(s.sfx.extractMode, 0);
    EXPECT_EQ(s.sfx.runMode, 1);
    EXPECT_EQ(s.sfx.askMode, 0);
    EXPECT_EQ(s.sfx.programName, "P");
    // The second code page needs a line of its own, since within one line the last -jc would win.
    // It goes into the same CommandLine, so Utf8 must replace the Cp932 left there.
    ASSERT_TRUE(unlha::parseCommandLine("l arc -jc65001", line, error));
    EXPECT_EQ(line.switches.nameEncoding, lzh::NameEncoding::Utf8);
}

struct BadLineCase {
    std::string what;
    std::string line;
    std::string message;
};

class BadLines : public testing::TestWithParam<BadLineCase> {};

// The message is compared as the parser gives it. The library puts "bad command line: " in front
// when it reports one, as callbacks_test.cpp expects.
TEST_P(BadLines, AreRefusedWithAMessage)
{
    CommandLine line;
    std::string error;
    EXPECT_FALSE(unlha::parseCommandLine(GetParam().line, line, error));
    EXPECT_EQ(error, GetParam().message);
}

// A known switch with a wrong or missing value names what it takes, while an unknown name gets the
// short message: -r is known and lacks its digit, -j matches no switch. Ranges are probed just
// outside where possible, such as -r3, -h3, -jl0 and -jl10. For -gr"" the quotes vanish in the
// tokenizer, leaving -gr with an empty value. An empty archive name gives the same message as
// none. Quoting errors come through unchanged from tokenize.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadLines,
    testing::Values(
        BadLineCase{"empty line", "", "no command given"},
        BadLineCase{"switches only", "-r2 -a1", "no command given"},
        BadLineCase{"unknown command", "q arc.lzh",
                    "unknown command \"q\" (commands: a u d e x l v t s)"},
        BadLineCase{"command word too long", "add arc.lzh",
                    "unknown command \"add\" (commands: a u d e x l v t s)"},
        BadLineCase{"no archive", "a -r2", "no archive named"},
        BadLineCase{"empty archive name", "l \"\"", "no archive named"},
        BadLineCase{"unknown switch", "a arc -q1", "unknown switch -q1"},
        BadLineCase{"lone dash", "a arc -", "unknown switch -"},
        BadLineCase{"switch without its digit", "a arc -r",
                    "bad value in switch -r (-r takes 0, 1 or 2)"},
        BadLineCase{"digit out of range", "a arc -r3",
                    "bad value in switch -r3 (-r takes 0, 1 or 2)"},
        BadLineCase{"method without a codec", "a arc -o4",
                    "bad value in switch -o4 (-o takes 0, 5, 6 or 7)"},
        BadLineCase{"level zero", "a arc -jl0", "bad value in switch -jl0 (-jl takes 1 to 9)"},
        BadLineCase{"level of two digits", "a arc -jl10",
                    "bad value in switch -jl10 (-jl takes 1 to 9)"},
        BadLineCase{"worker count too large", "a arc -jp5000",
                    "bad value in switch -jp5000 (-jp takes 0 (one per processor) to 1024)"},
        BadLineCase{"worker count not a number", "a arc -jpx",
                    "bad value in switch -jpx (-jp takes 0 (one per processor) to 1024)"},
        BadLineCase{"unknown code page", "a arc -jc1252",
                    "bad value in switch -jc1252 (-jc takes 932 or 65001)"},
        BadLineCase{"header level 3", "a arc -h3", "bad value in switch -h3 (-h takes 0, 1 or 2)"},
        BadLineCase{"sfx mode of one digit", "s arc -gx1",
                    "bad value in switch -gx1 (-gx takes two digits, each 0 or 1)"},
        BadLineCase{"empty program name", "s arc -gr\"\"",
                    "bad value in switch -gr (-gr takes a program name)"},
        BadLineCase{"two-letter switch cut short", "a arc -j", "unknown switch -j"},
        BadLineCase{"unknown two-letter switch", "a arc -jz1", "unknown switch -jz1"},
        BadLineCase{"empty name after the base", "a arc base/ \"\"",
                    "an empty name after the archive"},
        BadLineCase{"malformed quoting", "a \"arc", "a quote opened at column 3 is never closed"}),
    testsupport::NameFromWhat());

} // namespace
