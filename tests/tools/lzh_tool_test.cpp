// lzh_tool_test.cpp - `lzh`: its arguments turned into the library's command line (a table),
// the version text, and the program itself run end to end on a real tree: pack a folder,
// list, test, extract, compare; exit codes; the progress bar only on a terminal.
#include "command_builder.h"

#include "case_name.h"
#include "temp_folder.h"

#include "platform/library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

struct LineCase {
    std::string what;
    std::vector<std::string> args;
    std::string line;
};

class CommandLines : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLines, AreBuiltByTheLibrarysQuotingRule)
{
    EXPECT_EQ(lzhtool::buildCommandLine(GetParam().args), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLines,
                         testing::Values(LineCase{"names are quoted, switches are not",
                                                  {"a", "-r2", "x.lzh", "dir/", "*"},
                                                  "\"a\" -r2 \"x.lzh\" \"dir/\" \"*\""},
                                         LineCase{"spaces and quotes inside names",
                                                  {"l", "my \"best\" archive.lzh"},
                                                  "\"l\" \"my \"\"best\"\" archive.lzh\""},
                                         LineCase{"after -- everything is a name",
                                                  {"a", "x.lzh", "--", "-r2", "--"},
                                                  "\"a\" \"x.lzh\" \"-r2\" \"--\""},
                                         LineCase{"the program name of -gr is quoted",
                                                  {"s", "x.lzh", "-grMy Prog.EXE"},
                                                  "\"s\" \"x.lzh\" -gr\"My Prog.EXE\""},
                                         LineCase{"an empty argument stays a token",
                                                  {"a", "x.lzh", "", "f"},
                                                  "\"a\" \"x.lzh\" \"\" \"f\""},
                                         LineCase{"nothing", {}, ""}),
                         testsupport::NameFromWhat());

TEST(VersionText, FormatsLikeTheComponent)
{
    EXPECT_EQ(lzhtool::versionText(291), "Ver. 2.91");
    EXPECT_EQ(lzhtool::versionText(290), "Ver. 2.9");
    EXPECT_EQ(lzhtool::versionText(300), "Ver. 3");
    EXPECT_EQ(lzhtool::versionText(101), "Ver. 1.01");
    EXPECT_EQ(lzhtool::versionText(5), "Ver. .05");
}

// --- the program ---

std::string shellQuoted(const std::string &text)
{
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

struct Output {
    int status = -1;
    std::string out;
};

// Runs `lzh` with `args` from the test's folder; stdout, with stderr when `withErrors`.
Output lzh(const std::string &args, bool withErrors = false)
{
    const std::string program = platform::programFolder() + "/lzh";
    const std::string command =
        shellQuoted(program) + " " + args + (withErrors ? " 2>&1" : " 2>/dev/null");
    Output result;
    FILE *pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.out.append(buffer, got);
    }
    const int rc = ::pclose(pipe);
    result.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return result;
}

std::map<std::string, std::string> treeOf(const fs::path &root)
{
    std::map<std::string, std::string> tree;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        tree[entry.path().lexically_relative(root).generic_string()] =
            entry.is_directory() ? "<dir>" : testsupport::readFile(entry.path());
    }
    return tree;
}

TEST(LzhProgram, PacksListsTestsAndExtractsAFolder)
{
    testsupport::TempFolder temp;
    const fs::path src = temp.path() / "my files";
    fs::create_directories(src / "sub/empty");
    temp.writeFile("my files/a.txt", "alpha\n");
    temp.writeFile("my files/sub/日本語.txt", std::string(10000, 'j'));
    temp.writeFile("my files/-dash.txt", "dash\n");
    const std::string archive = shellQuoted((temp.path() / "out/arc.lzh").string());

    const Output pack = lzh("a -r2 " + archive + " " + shellQuoted(src.string() + "/"));
    ASSERT_EQ(pack.status, 0) << pack.out;
    EXPECT_NE(pack.out.find("added    sub/日本語.txt"), std::string::npos) << pack.out;

    const Output list = lzh("l " + archive);
    EXPECT_EQ(list.status, 0);
    for (const char *name : {" -dash.txt\n", " a.txt\n", " sub/\n", " sub/empty/\n",
                             " sub/日本語.txt\n", " 5 members\n"}) {
        EXPECT_NE(list.out.find(name), std::string::npos) << name << " in\n" << list.out;
    }
    EXPECT_EQ(lzh("t " + archive).status, 0);

    const fs::path out = temp.path() / "extracted";
    const Output extract = lzh("x " + archive + " " + shellQuoted(out.string() + "/"));
    ASSERT_EQ(extract.status, 0) << extract.out;
    EXPECT_EQ(treeOf(out), treeOf(src));

    const Output one = lzh("e " + archive + " " +
                           shellQuoted((temp.path() / "one").string() + "/") + " -- -dash.txt");
    EXPECT_EQ(one.status, 0) << one.out;
    EXPECT_EQ(testsupport::readFile(temp.path() / "one/-dash.txt"), "dash\n");
}

TEST(LzhProgram, ExitsWithTheLibrarysResult)
{
    testsupport::TempFolder temp;
    const Output badSwitch = lzh("a -q9 x.lzh");
    EXPECT_EQ(badSwitch.status, 7);
    EXPECT_EQ(badSwitch.out, "bad command line: unknown switch -q9\n");
    EXPECT_EQ(lzh("l " + shellQuoted(temp.at("missing.lzh"))).status, 2);
    EXPECT_EQ(lzh("").status, 7) << "no arguments: usage on stderr";
    const Output help = lzh("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("usage: lzh COMMAND"));
    const Output version = lzh("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Ver. 1.01\n");
}

TEST(LzhProgram, DrawsAProgressBarOnlyOnATerminal)
{
    testsupport::TempFolder temp;
    std::string big;
    while (big.size() < 2'000'000) {
        big += std::to_string(big.size() * 7) + " of a text\n";
    }
    fs::create_directories(temp.path() / "src");
    temp.writeFile("src/big.txt", big);
    const std::string args =
        "a " + shellQuoted(temp.at("arc.lzh")) + " " + shellQuoted(temp.at("src") + "/");
    const Output plain = lzh(args, true);
    ASSERT_EQ(plain.status, 0) << plain.out;
    EXPECT_EQ(plain.out.find('\r'), std::string::npos) << "no bar when stderr is not a terminal";

    // script(1) gives the program a terminal; its output is the terminal's.
    const std::string program = platform::programFolder() + "/lzh";
    const std::string inner = shellQuoted(program) + " " + args + " -jp1 >/dev/null";
    std::string seen;
    FILE *pipe = ::popen(("script -qec " + shellQuoted(inner) + " /dev/null 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        seen.append(buffer, got);
    }
    if (::pclose(pipe) != 0 && seen.empty()) {
        GTEST_SKIP() << "script(1) cannot give the program a terminal here";
    }
    EXPECT_NE(seen.find("\r[###"), std::string::npos) << seen;
    EXPECT_NE(seen.find("100% big.txt"), std::string::npos) << seen;
}

} // namespace
