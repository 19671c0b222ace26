// process_test.cpp - running a program directly in a given folder and waiting for it, and
// the reasons given when it cannot be started.
#include "platform/process.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using testsupport::TempFolder;

class RunAndWait : public testing::Test {
protected:
    void script(std::string_view name, std::string_view body)
    {
        const std::string path = m_folder.writeFile(name, std::string("#!/bin/sh\n").append(body));
        ::chmod(path.c_str(), 0755);
    }

    TempFolder m_folder;
};

TEST_F(RunAndWait, RunsDirectlyInTheGivenFolderAndWaits)
{
    // Writes its folder and each argument on its own line; the argument with spaces and
    // quotes must arrive as one argument, untouched by any shell.
    script("echo-args.sh", "pwd > where\nfor a in \"$@\"; do echo \"$a\"; done > args\nexit 3\n");
    int status = -1;
    const std::error_code error = platform::runAndWait("./echo-args.sh", {"a b \"c\"; rm -rf x"},
                                                       m_folder.path().string(), status);
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(status, 3);
    EXPECT_EQ(testsupport::readFile(m_folder.path() / "where"),
              fs::canonical(m_folder.path()).string() + "\n");
    EXPECT_EQ(testsupport::readFile(m_folder.path() / "args"), "a b \"c\"; rm -rf x\n");
}

TEST_F(RunAndWait, ReportsWhatCouldNotBeStarted)
{
    m_folder.writeFile("plain.txt", "not a program\n");
    ::chmod(m_folder.at("plain.txt").c_str(), 0644);
    const std::string folder = m_folder.path().string();
    int status = -1;
    const std::error_code missing = platform::runAndWait("./missing", {}, folder, status);
    EXPECT_TRUE(missing == std::errc::no_such_file_or_directory) << missing.message();
    const std::error_code plain = platform::runAndWait("./plain.txt", {}, folder, status);
    EXPECT_TRUE(plain == std::errc::permission_denied) << plain.message();
    const std::error_code noFolder =
        platform::runAndWait("/bin/true", {}, m_folder.at("no-such-folder"), status);
    EXPECT_TRUE(noFolder == std::errc::no_such_file_or_directory) << noFolder.message();
    EXPECT_EQ(status, -1);
}

TEST_F(RunAndWait, TellsExecutableFilesApart)
{
    script("run.sh", "exit 0\n");
    m_folder.writeFile("plain.txt", "text\n");
    ::chmod(m_folder.at("plain.txt").c_str(), 0644);
    fs::create_directory(m_folder.path() / "sub");
    EXPECT_TRUE(platform::isExecutableFile(m_folder.at("run.sh")));
    EXPECT_FALSE(platform::isExecutableFile(m_folder.at("plain.txt")));
    EXPECT_FALSE(platform::isExecutableFile(m_folder.at("sub")));
    EXPECT_FALSE(platform::isExecutableFile(m_folder.at("missing")));
}

} // namespace
