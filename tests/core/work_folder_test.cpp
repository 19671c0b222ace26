// work_folder_test.cpp - where the fixed places go: the program's folder when it can be
// written and the program is not installed, else the per-user data folder with a copy of the
// sample folder (from beside the program or from an installed share/lzhdemo/). The decision is tested with an injected
// probe; the real probe against a folder without write permission, which only a user other
// than root can see (root writes anywhere).
#include "core/work_folder.h"

#include "case_name.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using testsupport::TempFolder;

#if !defined(_WIN32)
struct XdgCase {
    const char *what;
    const char *xdgDataHome;
    const char *home;
    core::Text expected;
};

class XdgDataFolder : public testing::TestWithParam<XdgCase> {};

TEST_P(XdgDataFolder, FollowsTheXdgRules)
{
    const XdgCase &c = GetParam();
    EXPECT_EQ(core::xdgDataFolder(c.xdgDataHome, c.home), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Variables, XdgDataFolder,
    testing::Values(XdgCase{"XDG_DATA_HOME wins", "/data", "/home/u", u"/data/lzhdemo/"},
                    XdgCase{"XDG_DATA_HOME with a trailing slash", "/data/", "/home/u",
                            u"/data//lzhdemo/"},
                    XdgCase{"a relative XDG_DATA_HOME is ignored", "data", "/home/u",
                            u"/home/u/.local/share/lzhdemo/"},
                    XdgCase{"an empty XDG_DATA_HOME is ignored", "", "/home/u",
                            u"/home/u/.local/share/lzhdemo/"},
                    XdgCase{"HOME alone", nullptr, "/home/u", u"/home/u/.local/share/lzhdemo/"},
                    XdgCase{"a Japanese HOME", nullptr, "/home/ユーザー",
                            u"/home/ユーザー/.local/share/lzhdemo/"},
                    XdgCase{"neither", nullptr, nullptr, u""}),
    testsupport::NameFromWhat());
#endif

// A program folder with the sample folder beside the program, and an empty place for the
// per-user folder.
class Places : public testing::Test {
protected:
    TempFolder temp;
    fs::path program = temp.path() / "bin";
    fs::path perUser = temp.path() / "home" / "lzhdemo";

    void SetUp() override
    {
        fs::create_directories(program / "AAA" / "data");
        temp.writeFile("bin/AAA/readme.txt", "sample");
        temp.writeFile("bin/AAA/data/numbers.csv", "1,2");
    }
    static core::Text folderText(const fs::path &folder) { return (folder / "").u16string(); }
    core::WorkFolder resolve(bool programFolderWritable)
    {
        return core::resolveWorkFolder(
            folderText(program), folderText(perUser),
            [programFolderWritable](const core::Text &) { return programFolderWritable; });
    }
};

TEST_F(Places, AWritableProgramFolderKeepsThePlacesBesideTheProgram)
{
    const core::WorkFolder folder = resolve(true);
    EXPECT_EQ(folder.path, folderText(program));
    EXPECT_FALSE(folder.perUser);
    EXPECT_FALSE(fs::exists(perUser));
}

TEST_F(Places, AnUnwritableProgramFolderMovesThemToThePerUserFolderWithTheSample)
{
    const core::WorkFolder folder = resolve(false);
    EXPECT_EQ(folder.path, folderText(perUser));
    EXPECT_TRUE(folder.perUser);
    EXPECT_EQ(testsupport::readFile(perUser / "AAA" / "readme.txt"), "sample");
    EXPECT_EQ(testsupport::readFile(perUser / "AAA" / "data" / "numbers.csv"), "1,2");
}

TEST_F(Places, TheSampleIsCopiedOnceAndTheUsersChangesStay)
{
    resolve(false);
    fs::remove(perUser / "AAA" / "readme.txt");
    std::ofstream(perUser / "AAA" / "mine.txt") << "mine";
    resolve(false);
    EXPECT_FALSE(fs::exists(perUser / "AAA" / "readme.txt"));
    EXPECT_EQ(testsupport::readFile(perUser / "AAA" / "mine.txt"), "mine");
}

// The installed layout: bin/ without a sample folder, the sample in share/lzhdemo/.
class InstalledPlaces : public Places {
protected:
    void SetUp() override
    {
        Places::SetUp();
        fs::create_directories(temp.path() / "share" / "lzhdemo");
        fs::rename(program / "AAA", temp.path() / "share" / "lzhdemo" / "AAA");
    }
};

TEST_F(InstalledPlaces, TheSampleComesFromShareBesideTheProgramsFolder)
{
    resolve(false);
    EXPECT_EQ(testsupport::readFile(perUser / "AAA" / "readme.txt"), "sample");
}

// Root may write into /usr/bin; the places still go to the per-user folder, not among the
// system's programs.
TEST_F(InstalledPlaces, AWritableFolderOfAnInstalledProgramIsNotUsed)
{
    const core::WorkFolder folder = resolve(true);
    EXPECT_TRUE(folder.perUser);
    EXPECT_EQ(folder.path, folderText(perUser));
    EXPECT_EQ(testsupport::readFile(perUser / "AAA" / "readme.txt"), "sample");
    EXPECT_EQ(std::distance(fs::directory_iterator(program), fs::directory_iterator()), 0);
}

TEST_F(Places, WithoutAPerUserFolderThePlacesStayBesideTheProgram)
{
    const core::WorkFolder folder =
        core::resolveWorkFolder(folderText(program), u"", [](const core::Text &) { return false; });
    EXPECT_EQ(folder.path, folderText(program));
    EXPECT_FALSE(folder.perUser);
}

TEST_F(Places, TheProbeWritesInAWritableFolderAndLeavesNothing)
{
    EXPECT_TRUE(core::folderIsWritable(folderText(program)));
    EXPECT_EQ(std::distance(fs::directory_iterator(program), fs::directory_iterator()), 1)
        << "only AAA is left";
    EXPECT_FALSE(core::folderIsWritable(folderText(temp.path() / "missing")));
}

#if !defined(_WIN32)
TEST_F(Places, AFolderWithoutWritePermissionIsNotWritable)
{
    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root, which may write into any folder whatever its mode; "
                        "the decision itself is covered with an injected probe above";
    }
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(core::folderIsWritable(folderText(program)));
    const core::WorkFolder folder =
        core::resolveWorkFolder(folderText(program), folderText(perUser), core::folderIsWritable);
    fs::permissions(program, fs::perms::owner_all);
    EXPECT_TRUE(folder.perUser);
    EXPECT_EQ(testsupport::readFile(perUser / "AAA" / "readme.txt"), "sample");
}
#endif

} // namespace
