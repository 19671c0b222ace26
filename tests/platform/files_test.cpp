// files_test.cpp - file and folder queries (links followed), deleting and creating files,
// and the reported system version and usable processors.
#include "platform/files.h"
#include "platform/system.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sched.h>

namespace {

namespace fs = std::filesystem;
using testsupport::TempFolder;

// Runs the file queries, deletion and whole-file writing on real entries in a temporary folder,
// then the system version and the processor count on the running machine. The file tests prepare
// their entries with std::filesystem or the TempFolder helper and read results back the same way,
// so the functions under test are not their own witnesses. The affinity test changes the state of
// its thread and must put it back.
TEST(FileQueries, FilesFoldersAndLinksFollowed)
{
    TempFolder temp;
    const std::string file = temp.writeFile("書庫.txt", "x");
    const std::string folder = temp.at("フォルダ");
    fs::create_directory(folder);
    fs::create_symlink(file, temp.at("link-to-file"));
    fs::create_directory_symlink(folder, temp.at("link-to-folder"));
    // A dangling link is neither file nor folder, because the queries look at its target and there
    // is none.
    fs::create_symlink(temp.at("nowhere"), temp.at("dangling"));

    struct Case {
        std::string path;
        bool isFile;
        bool isFolder;
    };
    const Case cases[] = {
        {file, true, false},
        {folder, false, true},
        {temp.at("link-to-file"), true, false},
        {temp.at("link-to-folder"), false, true},
        {temp.at("dangling"), false, false},
        {temp.at("nowhere"), false, false},
        {"", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(platform::fileExists(c.path), c.isFile) << c.path;
        EXPECT_EQ(platform::folderExists(c.path), c.isFolder) << c.path;
    }
}

TEST(DeleteFile, DeletesFilesOnly)
{
    TempFolder temp;
    const std::string file = temp.writeFile("a.txt", "x");
    EXPECT_TRUE(platform::deleteFile(file));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(platform::deleteFile(file)); // already gone

    const std::string folder = temp.at("sub");
    fs::create_directory(folder);
    EXPECT_FALSE(platform::deleteFile(folder));
    // A refused folder must still be there, even an empty one, which a general remove call would
    // delete.
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST(WriteNewFile, CreatesOrEmptiesAndHoldsExactlyTheBytes)
{
    TempFolder temp;
    const std::string file = temp.at("$");
    // The explicit length of 5 carries the zero byte into the string; the line ending and the b
    // after the zero must arrive unchanged.
    const platform::Failure first = platform::writeNewFile(file, std::string("a\r\n\0b", 5));
    ASSERT_FALSE(first) << first.why();
    EXPECT_EQ(testsupport::readFile(file), std::string("a\r\n\0b", 5));

    // The old content is 29 bytes long, so without emptying the file first the 5 new bytes would
    // be followed by the remaining 24.
    temp.writeFile("long", "a much longer earlier content");
    const platform::Failure second = platform::writeNewFile(temp.at("long"), "short");
    ASSERT_FALSE(second) << second.why();
    EXPECT_EQ(testsupport::readFile(temp.at("long")), "short");
}

TEST(WriteNewFile, FailureSaysWhy)
{
    TempFolder temp;
    fs::create_directory(temp.at("folder"));
    // A missing parent folder, a name taken by a folder and an empty path each fail for a
    // different reason.
    const std::string paths[] = {temp.at("missing/file"), temp.at("folder"), ""};
    for (const std::string &path : paths) {
        const platform::Failure failure = platform::writeNewFile(path, "x");
        EXPECT_TRUE(failure) << path;
        EXPECT_FALSE(failure.why().empty()) << path;
    }
    EXPECT_TRUE(fs::is_directory(temp.at("folder")));
}

TEST(SystemVersion, IsAtLeastSixPointZero)
{
    const platform::SystemVersion version = platform::systemVersion();
    EXPECT_TRUE(version.major > 6 || (version.major == 6 && version.minor >= 0))
        << version.major << "." << version.minor;
}

// The count follows the affinity mask (of the calling thread, which a new process inherits):
// confined to one processor it is 1, and it never exceeds the processors of the mask.
TEST(UsableProcessors, FollowTheAffinityMask)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_GE(platform::usableProcessorCount(), 1u);
    EXPECT_LE(platform::usableProcessorCount(), static_cast<unsigned>(CPU_COUNT(&all)));
    int first = 0;
    // Ends at the latest at the highest set bit, as a running thread has at least one processor in
    // its mask. Taking the first allowed one matters: processor 0 may be outside the mask.
    while (!CPU_ISSET(first, &all)) {
        ++first;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // The count is stored and the mask restored before the check, so the confinement does not
    // reach later tests.
    const unsigned confined = platform::usableProcessorCount();
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(confined, 1u);
}

} // namespace
