// process_win32_test.cpp - starting programs and opened files on Windows, and keeping
// libraries planted beside the program or in the current folder out of the process. The
// started program is process_child.exe (beside this test, with planted.dll), copied into
// each test's folder.
#include "platform/process.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::TempFolder;

// A path as the platform layer takes it: UTF-8.
std::string utf8(const fs::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path testProgramFolder()
{
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

class Processes : public testing::Test {
protected:
    // process_child.exe copied to `name` inside the test's folder.
    void copyChild(const fs::path &name)
    {
        fs::create_directories((m_folder.path() / name).parent_path());
        fs::copy_file(testProgramFolder() / "process_child.exe", m_folder.path() / name);
    }
    std::string folder() const { return utf8(m_folder.path()); }
    std::string childLog() const { return testsupport::readFile(m_folder.path() / "child.log"); }

    TempFolder m_folder;
};

// Each argument arrives whole and unchanged, however the command line had to quote it; the
// program is found in the working folder, not in this process's current folder.
TEST_F(Processes, RunsTheProgramInTheGivenFolderWithEveryArgumentIntact)
{
    copyChild("child.exe");
    const std::vector<std::string> arguments = {
        "plain",         "two words", "",     "quote\"inside", "trailing\\",
        "slashes\\\\\"", "tab\there", "\"\"", "日本語 の名前",
    };
    int status = -1;
    const std::error_code error = platform::runAndWait("child.exe", arguments, folder(), status);
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(status, 3);
    std::string expected = utf8(m_folder.path()) + "\n";
    for (const std::string &argument : arguments) {
        expected += argument + "\n";
    }
    EXPECT_EQ(childLog(), expected);
}

TEST_F(Processes, ReportsWhatCouldNotBeStarted)
{
    copyChild("child.exe");
    m_folder.writeFile("text.exe", "not a program\n");
    int status = -1;
    const std::error_code missing = platform::runAndWait("missing.exe", {}, folder(), status);
    EXPECT_TRUE(missing == std::errc::no_such_file_or_directory) << missing.message();
    const std::error_code noFolder =
        platform::runAndWait("child.exe", {}, utf8(m_folder.path() / "no-such-folder"), status);
    EXPECT_TRUE(noFolder == std::errc::no_such_file_or_directory) << noFolder.message();
    EXPECT_TRUE(platform::runAndWait("text.exe", {}, folder(), status));
    EXPECT_EQ(status, -1);
    EXPECT_EQ(childLog(), "") << "nothing started";
}

// A program is told apart by its content, not by its name.
TEST_F(Processes, TellsProgramsApart)
{
    copyChild("child.exe");
    copyChild("renamed.txt");
    m_folder.writeFile("text.exe", "not a program\n");
    fs::create_directory(m_folder.path() / "sub.exe");
    EXPECT_TRUE(platform::isExecutableFile(utf8(m_folder.path() / "child.exe")));
    EXPECT_TRUE(platform::isExecutableFile(utf8(m_folder.path() / "renamed.txt")));
    EXPECT_FALSE(platform::isExecutableFile(utf8(m_folder.path() / "text.exe")));
    EXPECT_FALSE(platform::isExecutableFile(utf8(m_folder.path() / "sub.exe")));
    EXPECT_FALSE(platform::isExecutableFile(utf8(m_folder.path() / "missing.exe")));
}

// The shell starts every opened file; the program it starts is waited for, in the folder
// given, and a type nothing is registered for is an error, not a dialog.
TEST_F(Processes, TheShellStartsOpenedFilesAndIsWaitedFor)
{
    copyChild("sub/child.exe");
    m_folder.writeFile("orphan.unregistered-type", "nothing opens this\n");
    platform::FileInfo info;
    info.type = platform::FileType::Regular;
    EXPECT_EQ(platform::desktopActionFor(info), platform::DesktopAction::Open);
    int status = -1;
    const std::error_code error = platform::startAsTheDesktopDoes(
        platform::DesktopAction::Open, "sub/child.exe", folder(), status);
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(status, 3);
    EXPECT_EQ(childLog(), utf8(m_folder.path()) + "\n");
    EXPECT_TRUE(platform::startAsTheDesktopDoes(platform::DesktopAction::Open,
                                                "orphan.unregistered-type", folder(), status));
}

// planted.dll lies beside this test program and in the current folder; once the search is
// narrowed, neither copy loads, while a system library still does.
TEST_F(Processes, NarrowedSearchLoadsNoPlantedLibrary)
{
    fs::copy_file(testProgramFolder() / "planted.dll", m_folder.path() / "planted.dll");
    ASSERT_TRUE(SetCurrentDirectoryW(m_folder.path().c_str()));
    HMODULE before = LoadLibraryW(L"planted.dll");
    ASSERT_NE(before, nullptr) << "the planted library must be found without the narrowing";
    FreeLibrary(before);

    ASSERT_FALSE(platform::restrictLibrarySearchToSystem());
    EXPECT_EQ(LoadLibraryW(L"planted.dll"), nullptr);
    HMODULE system = LoadLibraryW(L"version.dll");
    EXPECT_NE(system, nullptr);
    FreeLibrary(system);
    SetCurrentDirectoryW(testProgramFolder().c_str());
}

} // namespace
