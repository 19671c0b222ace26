// component_lines_test.cpp - every command line the component composes, with POSIX paths,
// run against the real library on real files; the archives are read back with the engine
// and, where present, with bsdtar.
#include "library_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace unlhatest;

// Both heads end in a space, so a test can append the quoted archive path straight away. Without
// it the last switch and the path would run together into one word.
const std::string kPackHead = "a -a1 -r2 -x1 -l1 -jp0 -n1 ";
const std::string kExtractHead = "e -a1 -r2 -x1 -jp0 -c1 -m1 -n1 ";

class ComponentLines : public testing::Test {
protected:
    // Must stay declared before root: members are initialised in declaration order, and root takes
    // its value from temp.path().
    testsupport::TempFolder temp;
    fs::path root = temp.path();

    // A source folder like the program's sample folder: files, a subfolder, a hidden file,
    // an empty folder and names that need care.
    void makeSources()
    {
        // Nothing here creates d or d/x beforehand, so these calls rely on writeText to make
        // missing parent folders.
        writeText(root / "d/a.txt", "alpha\n");
        writeText(root / "d/b.txt", std::string(5000, 'b'));
        writeText(root / "d/x/deep.txt", "deep\n");
        writeText(root / "d/.hidden", "hidden\n");
        writeText(root / "d/日本語 名前.txt", "名前\n");
        writeText(root / "d/q\"uote.txt", "quote\n");
        // With no file inside, this folder can reach an archive only through a member of its own.
        fs::create_directories(root / "d/empty");
    }

    // Returns the names bsdtar prints, sorted, in the same form as engineList so the two can be
    // compared directly. Error output is merged in by 2>&1, so a complaint from bsdtar becomes an
    // extra name and fails the comparison. The UTF-8 locale lets the Japanese name come through
    // unescaped.
    std::vector<std::string> bsdtarList(const fs::path &archive)
    {
        std::vector<std::string> names;
        std::string line;
        std::istringstream list(
            shell("LC_ALL=C.UTF-8 bsdtar -tf " + quote(archive.string()) + " 2>&1"));
        while (std::getline(list, line)) {
            // bsdtar marks a folder with a final slash, while the engine's paths are compared
            // without one: "empty/" becomes "empty".
            if (!line.empty() && line.back() == '/') {
                line.pop_back();
            }
            names.push_back(line);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::string> engineList(const fs::path &archive)
    {
        std::vector<std::string> names;
        for (const ReadMember &m : readArchive(archive)) {
            names.push_back(m.header.path);
        }
        // Sorted like bsdtarList, so the comparison is about which names exist and not about
        // member order.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ComponentLines, PackChosenFilesStoresThemRelativeToTheirCommonFolder)
{
    makeSources();
    const fs::path archive = root / "TEST_A/TestA.LZH"; // its folder does not exist yet
    // The folder keeps its final slash through string() and serves as the base; the names after it
    // are relative to that base. Each is quoted separately, which also has to carry the quote
    // character inside q"uote.txt.
    const RunResult r =
        run(kPackHead + quote(archive.string()) + " " + quote((root / "d/").string()) + " " +
            quote("a.txt") + " " + quote("x/deep.txt") + " " + quote("q\"uote.txt") + " ");
    ASSERT_EQ(r.code, UNLHA_OK) << r.report;
    const std::map<std::string, std::string> expected = {
        {"a.txt", "alpha\n"}, {"x/deep.txt", "deep\n"}, {"q\"uote.txt", "quote\n"}};
    // Comparing whole maps also proves that nothing unasked for, such as b.txt, was packed.
    EXPECT_EQ(contentsOf(archive), expected);
    EXPECT_NE(r.report.find("3 added"), std::string::npos) << r.report;
    if (haveProgram("bsdtar")) {
        EXPECT_EQ(bsdtarList(archive), engineList(archive));
        EXPECT_EQ(shell("bsdtar -xOf " + quote(archive.string()) + " x/deep.txt"), "deep\n");
    }
}

TEST_F(ComponentLines, PackOneFileStoresItByName)
{
    makeSources();
    const fs::path archive = root / "TEST_A/TestA.LZH";
    // The name holds a space and non-ASCII letters, so quoting has to keep it together as one
    // argument.
    const RunResult r = run(kPackHead + quote(archive.string()) + " " +
                            quote((root / "d/").string()) + " " + quote("日本語 名前.txt"));
    ASSERT_EQ(r.code, UNLHA_OK) << r.report;
    EXPECT_EQ(contentsOf(archive),
              (std::map<std::string, std::string>{{"日本語 名前.txt", "名前\n"}}));
    if (haveProgram("bsdtar")) {
        EXPECT_EQ(bsdtarList(archive), std::vector<std::string>{"日本語 名前.txt"});
    }
}

TEST_F(ComponentLines, PackAFolderTakesEverythingWithFoldersAndHiddenFiles)
{
    makeSources();
    const fs::path archive = root / "TEST_B/TestB.LZH";
    const RunResult r =
        run(kPackHead + quote(archive.string()) + " " + quote((root / "d/").string()) + " *");
    ASSERT_EQ(r.code, UNLHA_OK) << r.report;
    // The tree on disk is the expected value, so a file added to makeSources is covered here
    // without further edits.
    EXPECT_EQ(contentsOf(archive), contentsOfTree(root / "d"));
    // If the member is missing, at() throws and the test fails instead of comparing against a
    // default value.
    EXPECT_EQ(contentsOf(archive).at("empty"), "<dir>") << "empty folders survive under -r2";
    if (haveProgram("bsdtar")) {
        EXPECT_EQ(bsdtarList(archive), engineList(archive));
    }
}

TEST_F(ComponentLines, PackTheEmptyListIsRefusedAndWritesNothing)
{
    const fs::path archive = root / "TEST_A/TestA.LZH";
    // The quoted empty string is still an argument, yet it counts as no file named.
    const RunResult r = run(kPackHead + quote(archive.string()) + " " + quote("") + " ");
    EXPECT_EQ(r.code, UNLHA_BAD_COMMAND_LINE);
    EXPECT_EQ(r.report, "bad command line: no files named to add\n");
    // A successful pack creates this folder, so its absence shows the refusal comes before
    // anything is written to disk.
    EXPECT_FALSE(fs::exists(root / "TEST_A"));
}

TEST_F(ComponentLines, ExtractPutsEverythingWithFoldersUnderANewTargetTwice)
{
    makeSources();
    const fs::path archive = root / "TEST_B/TestB.LZH";
    ASSERT_EQ(
        run(kPackHead + quote(archive.string()) + " " + quote((root / "d/").string()) + " *").code,
        UNLHA_OK);
    // The test never creates Temp, so the first run has to; the second run then meets a full
    // folder.
    const fs::path target = root / "Temp/";
    const std::string line = kExtractHead + quote(archive.string()) + " " + quote(target.string());
    const RunResult first = run(line);
    ASSERT_EQ(first.code, UNLHA_OK) << first.report;
    EXPECT_EQ(contentsOfTree(target), contentsOfTree(root / "d"));
    // Pressing the button again: -m1 -c1 replace every file, even ones changed since.
    writeText(target / "a.txt", "changed on disk\n");
    const RunResult second = run(line);
    ASSERT_EQ(second.code, UNLHA_OK) << second.report;
    // Equality requires a.txt to hold "alpha\n" again in place of the text just written over it.
    EXPECT_EQ(contentsOfTree(target), contentsOfTree(root / "d"));
    EXPECT_EQ(namesIn(target), namesIn(root / "d")) << "no temporary files left behind";
}

TEST_F(ComponentLines, AddingTheAutoRunFileStoresItAsDollarAndKeepsTheOtherMembers)
{
    makeSources();
    const fs::path archive = root / "a/x.lzh";
    ASSERT_EQ(
        run(kPackHead + quote(archive.string()) + " " + quote((root / "d/").string()) + " *").code,
        UNLHA_OK);
    const std::vector<ReadMember> before = readArchive(archive);
    const std::vector<std::uint8_t> beforeBytes = readBytes(archive);
    writeText(root / "a/$", "$Command=\"AA1.txt\"\r\n");

    // Given by full path with no base folder and no switches, the file is expected to be stored
    // under its bare name.
    const RunResult r = run("a " + quote(archive.string()) + " " + quote((root / "a/$").string()));
    ASSERT_EQ(r.code, UNLHA_OK) << r.report;
    const std::vector<ReadMember> after = readArchive(archive);
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.back().header.path, "$");
    EXPECT_EQ(after.back().data, "$Command=\"AA1.txt\"\r\n");
    // The old members come first, byte for byte: the old archive minus its end marker is a
    // prefix of the new one.
    const std::vector<std::uint8_t> afterBytes = readBytes(archive);
    // Also guards the comparison below: this form of std::equal gets no end for the second range
    // and would read past a shorter afterBytes.
    ASSERT_GT(afterBytes.size(), beforeBytes.size());
    // The end marker is one byte, hence the - 1: for an old archive of 100 bytes, the first 99
    // must match.
    EXPECT_TRUE(std::equal(beforeBytes.begin(), beforeBytes.end() - 1, afterBytes.begin()));
}

TEST_F(ComponentLines, SelfExtractingLineWritesTheProgramBesideTheArchive)
{
    makeSources();
    const fs::path archive = root / "a/x.lzh";
    ASSERT_EQ(
        run(kPackHead + quote(archive.string()) + " " + quote((root / "d/").string()) + " *").code,
        UNLHA_OK);
    const std::vector<std::uint8_t> before = readBytes(archive);
    // The name follows -gr with no space between. It has no folder part, and the program is
    // expected in the archive's folder, root / "a".
    const RunResult r =
        run("s -gx11 -gw4 " + quote(archive.string()) + " -x1 -r2 -gr" + quote("ABC.EXE"));
    ASSERT_EQ(r.code, UNLHA_OK) << r.report;
    // The exact listing also rules out leftover work files; the order matters because vectors are
    // compared element by element.
    EXPECT_EQ(namesIn(root / "a"), (std::vector<std::string>{"ABC.EXE", "x.lzh"}));
    EXPECT_EQ(readBytes(archive), before) << "the archive itself is not changed";
    // access returns 0 when this process may execute the file; the program itself is not started.
    EXPECT_EQ(::access((root / "a/ABC.EXE").c_str(), X_OK), 0);
}

} // namespace
