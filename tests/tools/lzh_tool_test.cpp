// lzh_tool_test.cpp - `lzh` apart from its process: its arguments turned into the library's
// command line (a table), the version text, the progress line, and the generated texts
// (docs/cli.md, lzh.1, the completion) agreeing with the option table, whose every switch the
// library accepts. Built for every system; the program as a process is tested by
// lzh_process_test.cpp (POSIX) and lzh_exe_test.sh (Windows, under wine).
#include "command_builder.h"
#include "help_text.h"
#include "progress_line.h"

#include "case_name.h"
#include "temp_folder.h"

#include "platform/library.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// --- arguments to command lines ---

struct LineCase {
    // Becomes the test's name through NameFromWhat, so each row needs a text of its own:
    // GoogleTest refuses two tests of one name in a suite.
    std::string what;
    // Starts at the command letter; the program's own name is not part of it.
    std::vector<std::string> args;
    std::string line; // or, when the arguments are refused, "error: " and the message
};

class CommandLines : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLines, AreBuiltFromTheOptionTable)
{
    lzhtool::Invocation invocation;
    std::string error;
    const bool parsed = lzhtool::parseArguments(GetParam().args, invocation, error);
    // One string carries both outcomes, so accepted and refused rows share a table. The line is
    // built only when parsing succeeded; otherwise the message is compared, word for word.
    EXPECT_EQ(parsed ? lzhtool::buildCommandLine(invocation) : "error: " + error, GetParam().line);
}

// The expected lines fix an order that the arguments need not have: command, switches, then the
// quoted names. In the -gr row the archive comes before the switch and still ends up after it. A
// quote inside a name is doubled, and the folder of -C or --to gets a slash and the place right
// after the archive, so {"x", "-C", "out", "x.lzh", "docs"} gives "x.lzh", "out/", "docs".
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLines,
    testing::Values(
        LineCase{"names are quoted, switches are not",
                 {"a", "-r2", "x.lzh", "dir/", "*"},
                 "a -r2 \"x.lzh\" \"dir/\" \"*\""},
        LineCase{"spaces and quotes inside names",
                 {"l", "my \"best\" archive.lzh"},
                 "l \"my \"\"best\"\" archive.lzh\""},
        LineCase{"after -- everything is a name",
                 {"a", "x.lzh", "--", "-r2", "--"},
                 "a \"x.lzh\" \"-r2\" \"--\""},
        LineCase{"the program name of -gr is quoted",
                 {"s", "x.lzh", "-grMy Prog.EXE"},
                 "s -gr\"My Prog.EXE\" \"x.lzh\""},
        LineCase{"long options become the library's switches",
                 {"a", "--recursive", "--level=9", "--method", "lh7", "--threads=2",
                  "--header-level=1", "--names=cp932", "--dereference", "--flat", "x.lzh", "f"},
                 "a -r2 -jl9 -o7 -jp2 -h1 -jc932 -l1 -x0 \"x.lzh\" \"f\""},
        LineCase{"long options for extracting and self-extracting programs",
                 {"s", "--sfx-mode=01", "--sfx-ask", "4", "--sfx-name=A B.EXE", "x.lzh",
                  "--overwrite", "--overwrite-newer", "--no-hidden", "--no-window"},
                 "s -gx01 -gw4 -gr\"A B.EXE\" -m1 -c1 -a0 -n1 \"x.lzh\""},
        LineCase{"a value set takes the library's values too",
                 {"a", "--method=0", "x", "f"},
                 "a -o0 \"x\" \"f\""},
        LineCase{"-C names the target folder",
                 {"x", "-C", "out", "x.lzh", "docs"},
                 "x \"x.lzh\" \"out/\" \"docs\""},
        LineCase{"--to=DIR too, and for adding the base folder",
                 {"a", "--to=src", "x.lzh", "f"},
                 "a \"x.lzh\" \"src/\" \"f\""},
        LineCase{
            "a folder with its trailing slash", {"x", "x.lzh", "out/"}, "x \"x.lzh\" \"out/\""},
        LineCase{"- alone is an archive name", {"l", "-"}, "l \"-\""},
        LineCase{"-C with a value attached is the library's -c",
                 {"x", "-C1", "x.lzh"},
                 "x -C1 \"x.lzh\""},
        LineCase{"-h and -O with a value are the header level and the method",
                 {"a", "-h1", "-O7", "x.lzh", "f"},
                 "a -h1 -O7 \"x.lzh\" \"f\""},
        LineCase{
            "an unknown long option", {"a", "--frob", "x.lzh"}, "error: unknown option --frob"},
        LineCase{"a value outside the set",
                 {"a", "--method=lh9", "x.lzh"},
                 "error: --method takes lh5, lh6, lh7 or stored, not lh9"},
        LineCase{"a missing value", {"a", "x.lzh", "--level"}, "error: --level needs a N"},
        LineCase{
            "a flag given a value", {"a", "--recursive=1"}, "error: --recursive takes no value"},
        LineCase{"-C where it means nothing",
                 {"l", "-C", "out", "x.lzh"},
                 "error: -C/--to goes with a, u, e and x only"},
        LineCase{"an unknown command",
                 {"q", "x.lzh"},
                 "error: unknown command 'q' (commands: a u d e x l v t s)"}),
    testsupport::NameFromWhat());

// The number counts hundredths. Zeros at the end of the fraction go, and the point with them when
// no fraction is left: 290 gives 2.9 and 300 gives 3. A zero inside the fraction stays (101 gives
// 1.01), and a whole part of zero is not written, so 5 gives .05 and 0 gives no digits.
TEST(VersionText, FormatsLikeTheComponent)
{
    EXPECT_EQ(lzhtool::versionText(291), "Ver. 2.91");
    EXPECT_EQ(lzhtool::versionText(290), "Ver. 2.9");
    EXPECT_EQ(lzhtool::versionText(300), "Ver. 3");
    EXPECT_EQ(lzhtool::versionText(101), "Ver. 1.01");
    EXPECT_EQ(lzhtool::versionText(5), "Ver. .05");
    EXPECT_EQ(lzhtool::versionText(0), "Ver. ");
}

TEST(ProgressLineText, ShowsTheOperationsShareRateAndTimeLeft)
{
    // 50 of 200 million bytes is 25%, or 5 of the bar's 20 marks; 50 MB in 2 seconds is 25.0 MB/s,
    // and the 150 MB left take 6 seconds more. The item is complete (10 of 10), yet the line shows
    // 25%: a known total goes before the item's share.
    lzhtool::ProgressState state;
    state.totalSize = 200'000'000;
    state.doneSize = 50'000'000;
    state.itemSize = 10;
    state.itemDone = 10;
    state.seconds = 2;
    state.name = "sub/big.bin";
    EXPECT_EQ(lzhtool::progressLineText(state, 80),
              "\r 25% [#####               ] 25.0 MB/s 0:06 left sub/big.bin\033[K");
    // A width of 30 yields 29 columns, so the last column stays free. The text is ASCII here,
    // which lets the byte count stand for columns; the carriage return adds 1 byte and the
    // clearing sequence 3.
    const std::string narrow = lzhtool::progressLineText(state, 30);
    EXPECT_EQ(narrow.size(), 1 + 29 + 3) << "\\r, 29 columns, clear to the end of the line";

    state.name = "日本語.txt"; // three bytes a character: cut before 語, not inside it
    // The carriage return and the 48 bytes up to the name put the name at offset 49. Width 56
    // allows 55 bytes of text, so 7 remain for the name: two characters take 6, and the seventh
    // would be the first byte of a third, so it is dropped.
    EXPECT_EQ(lzhtool::progressLineText(state, 56).substr(49), "日本\033[K");

    state.name = "sub/big.bin";
    state.totalSize = 0; // not known: the item's share, no time left
    state.seconds = 0.1;
    EXPECT_EQ(lzhtool::progressLineText(state, 80),
              "\r100% [####################] sub/big.bin\033[K");
}

// --- the texts made from the table ---

TEST(GeneratedTexts, DocsCliMdIsWhatTheTableGives)
{
    // Read from the source tree when the test runs and compared whole, so a difference in a single
    // space or line end fails too.
    const std::string checkedIn = testsupport::readFile(fs::path(LZH_SOURCE_DIR) / "docs/cli.md");
    EXPECT_EQ(checkedIn, lzhtool::markdownGuide())
        << "docs/cli.md is out of date: build/bin/lzh_docs markdown > docs/cli.md";
}

TEST(GeneratedTexts, EveryOptionIsInTheHelpTheManualPageAndTheCompletion)
{
    const std::string help = lzhtool::usageText();
    const std::string man = lzhtool::manPage("1.0");
    const std::string completion = lzhtool::bashCompletion();
    for (const lzhtool::OptionSpec &option : lzhtool::options()) {
        const std::string name = "--" + std::string(option.longName);
        EXPECT_NE(help.find(name), std::string::npos) << name;
        std::string roffName;
        // The manual page writes each hyphen as \- in roff, so --sfx-mode has to be looked for as
        // \-\-sfx\-mode.
        for (const char c : name) {
            roffName += c == '-' ? std::string("\\-") : std::string(1, c);
        }
        EXPECT_NE(man.find(roffName), std::string::npos) << name;
        EXPECT_NE(completion.find(name), std::string::npos) << name;
    }
}

// The tool's table restates the library's switches; the library's own parser checks that
// every switch the table produces, with each value of a set, is one it accepts.
TEST(OptionTable, ProducesOnlySwitchesTheLibraryAccepts)
{
    platform::LibraryHandle library = platform::loadLibrary("UNLHA32.DLL");
    ASSERT_NE(library, nullptr) << platform::lastLibraryError();
    const auto unlha = reinterpret_cast<UnlhaFunction>(platform::resolveEntry(library, "Unlha"));
    ASSERT_NE(unlha, nullptr);
    for (const lzhtool::OptionSpec &option : lzhtool::options()) {
        // Without a library switch there is nothing for the library's parser to judge.
        if (option.librarySwitch.empty()) {
            continue;
        }
        std::vector<std::string> values = lzhtool::valueNames(option);
        // No set of values means a free argument or none at all. One sample in the form the
        // argument asks for stands in, such as 01 for AB; a plain flag gets an empty string so
        // that the loop below still runs once for it.
        if (values.empty()) {
            values.push_back(option.argument == "AB"     ? "01"
                             : option.argument == "NAME" ? "P.EXE"
                             : option.argument.empty()   ? ""
                                                         : "1");
        }
        for (const std::string &value : values) {
            // The = is added only for options that take an argument, because parseArguments
            // refuses a flag given a value.
            const std::string arg =
                "--" + std::string(option.longName) + (option.argument.empty() ? "" : "=" + value);
            // New for each value, so the line holds just the one switch being tried.
            lzhtool::Invocation invocation;
            std::string error;
            // The archive does not exist, so no command can succeed and nothing is read or
            // written. The test tells an accepted switch by the result UNLHA_FATAL, which comes
            // from getting past the switches to the missing archive.
            ASSERT_TRUE(
                lzhtool::parseArguments({"l", arg, "/nonexistent/x.lzh"}, invocation, error))
                << arg << ": " << error;
            char report[512];
            const std::string line = lzhtool::buildCommandLine(invocation);
            EXPECT_EQ(unlha(0, line.c_str(), report, sizeof report), UNLHA_FATAL)
                << line << ": " << report;
        }
    }
    // Has to come after the last call, since unlha points into the library.
    platform::freeLibrary(library);
}

} // namespace
