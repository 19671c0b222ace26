// program_paths_test.cpp - ExePath and the program folder without its trailing delimiter
// (the archive choosers start there), in both path styles: a root keeps its delimiter.
#include "core/path_rules.h"
#include "core/work_folder.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using core::PathStyle;

struct FolderCase {
    const char *what;
    // Given per row rather than taken from the platform, so both sets of rules run on every
    // system.
    PathStyle style;
    core::Text folder;
    core::Text expected;
};

class WithoutTrailingDelimiter : public testing::TestWithParam<FolderCase> {};

TEST_P(WithoutTrailingDelimiter, KeepsTheDelimiterOfARoot)
{
    const FolderCase &c = GetParam();
    EXPECT_EQ(core::withoutTrailingDelimiter(c.folder, c.style), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    BothStyles, WithoutTrailingDelimiter,
    testing::Values(
        FolderCase{"windows: folder", PathStyle::Windows, uR"(C:\Tools\Demo\)",
                   uR"(C:\Tools\Demo)"},
        FolderCase{"windows: drive root keeps it", PathStyle::Windows, uR"(C:\)", uR"(C:\)"},
        FolderCase{"windows: after a delimiter keeps it", PathStyle::Windows, uR"(\\)", uR"(\\)"},
        FolderCase{"windows: drive only", PathStyle::Windows, u"C:", u"C:"},
        FolderCase{"windows: nothing", PathStyle::Windows, u"", u""},
        FolderCase{"posix: folder", PathStyle::Posix, u"/opt/lzhdemo/", u"/opt/lzhdemo"},
        FolderCase{"posix: root keeps it", PathStyle::Posix, u"/", u"/"},
        FolderCase{"posix: after a delimiter keeps it", PathStyle::Posix, u"/opt//", u"/opt//"},
        FolderCase{"posix: Japanese folder", PathStyle::Posix, u"/ホーム/デモ/", u"/ホーム/デモ"},
        FolderCase{"posix: a backslash is a name character", PathStyle::Posix, uR"(/a\)",
                   uR"(/a\)"}),
    testsupport::NameFromWhat());

#if defined(__linux__)
TEST(ProgramFolder, IsThisProgramsFolderWithItsSeparator)
{
    // The kernel keeps this link pointing at the running executable, so the expected folder
    // depends on neither the working directory nor argv[0].
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    // parent_path() yields the folder without a final separator, hence the added slash.
    EXPECT_EQ(core::programFolderPath(), program.parent_path().u16string() + u'/');
}
#endif

TEST(JoinedName, UsesTheSeparatorOfTheStyle)
{
    EXPECT_EQ(core::joinedName(u"TEST_A", u"TestA.LZH", PathStyle::Windows),
              uR"(TEST_A\TestA.LZH)");
    EXPECT_EQ(core::joinedName(u"TEST_A", u"TestA.LZH", PathStyle::Posix), u"TEST_A/TestA.LZH");
}

} // namespace
