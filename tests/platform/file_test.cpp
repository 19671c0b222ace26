// file_test.cpp - the primitives a writer needs to leave nothing behind and to take turns:
// files without a name until they are linked (also where the kernel will not link the file
// itself), exclusive locks that the second taker does not
// get, and whether a process still runs.
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/process.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using testsupport::TempFolder;

// Exercises files that stay nameless until linked, the creation mask, locks and process checks
// against the real kernel, each test in a temporary folder of its own. Files are created and
// linked either through an open Folder or by path, and this helper lists the folder so that a test
// can prove what is visible. The calls return an error that is false on success, hence the many
// ASSERT_FALSE lines. Features that the file system may lack lead to a skip, not a failure. The
// listing is sorted because directory order is not fixed and the results are compared as whole
// vectors.
std::vector<std::string> namesIn(const platform::Folder &folder)
{
    std::vector<std::string> names;
    EXPECT_FALSE(folder.listNames(names));
    std::sort(names.begin(), names.end());
    return names;
}

TEST(UnnamedFiles, AreInvisibleUntilLinkedAndThenHoldWhatWasWritten)
{
    TempFolder temp;
    temp.writeFile("taken", "old");
    platform::Folder folder;
    ASSERT_FALSE(platform::openFolder(temp.path().string(), folder));
    for (const bool byPath : {false, true}) {
        // Taken anew in each pass, because the first pass leaves "by-folder" behind.
        const std::vector<std::string> before = namesIn(folder);
        platform::File file;
        const std::error_code created =
            byPath ? platform::createUnnamed(temp.path().string(), 0644, file)
                   : folder.createUnnamedFile(0644, file);
        // Only this error means that the feature is missing; any other one fails the assertion
        // below.
        if (created == std::errc::operation_not_supported) {
            GTEST_SKIP() << "this file system has no unnamed files";
        }
        ASSERT_FALSE(created) << created.message();
        ASSERT_FALSE(file.writeAt(0, "data", 4));
        EXPECT_EQ(namesIn(folder), before) << "nameless while written";

        // The refused link must leave the file usable, since the same open file gets a free name
        // right after.
        const std::error_code onTaken =
            byPath ? platform::linkUnnamed(file, temp.at("taken")) : folder.linkFile(file, "taken");
        EXPECT_EQ(onTaken, std::errc::file_exists) << "a name in use is never replaced";
        const std::string name = byPath ? "by-path" : "by-folder";
        ASSERT_FALSE(byPath ? platform::linkUnnamed(file, temp.at(name))
                            : folder.linkFile(file, name));
        EXPECT_EQ(testsupport::readFile(temp.path() / name), "data");
    }
    EXPECT_EQ(testsupport::readFile(temp.path() / "taken"), "old");
}

// Linking the descriptor itself is refused by the kernel where the process lacks
// CAP_DAC_READ_SEARCH and (since Linux 6.10) its credentials changed after the file was
// created; dropping that capability does both. The file is then named through /proc.
TEST(UnnamedFiles, GetTheirNameWhenTheKernelRefusesToLinkTheDescriptor)
{
    TempFolder temp;
    platform::Folder folder;
    ASSERT_FALSE(platform::openFolder(temp.path().string(), folder));
    platform::File probe;
    // Probed in the parent, because the child can report only through its exit code and could not
    // skip the test.
    if (folder.createUnnamedFile(0644, probe)) {
        GTEST_SKIP() << "this file system has no unnamed files";
    }
    probe.close();
    // The capability is dropped in a child so that the test process keeps its own. The child
    // leaves with _exit, which runs no destructors or exit handlers, so its copies of the parent's
    // objects clean nothing up.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::File file;
        if (folder.createUnnamedFile(0644, file) || file.writeAt(0, "data", 4)) {
            ::_exit(3);
        }
        // Process 0 means the caller. Version 3 of this interface passes the capabilities as two
        // 32-bit words, hence the array of two and the split of the capability number into a word
        // index (/ 32) and a bit (% 32).
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[2]{};
        constexpr unsigned kBit = 1u << (CAP_DAC_READ_SEARCH % 32);
        if (::syscall(SYS_capget, &header, caps) != 0) {
            ::_exit(4);
        }
        // Must come after the file was created, since a change of credentials after creation is
        // what the test is about. Giving up one's own effective capability needs no privilege.
        caps[CAP_DAC_READ_SEARCH / 32].effective &= ~kBit;
        if (::syscall(SYS_capset, &header, caps) != 0) {
            ::_exit(5);
        }
        ::_exit(folder.linkFile(file, "named") ? 6 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3 create, 4/5 capabilities, 6 link";
    EXPECT_EQ(testsupport::readFile(temp.path() / "named"), "data");
}

// What the extractor relies on to create a file with its mode instead of setting it after.
TEST(CreationMask, IsReadWithoutChangeAndADefaultAclOverridesIt)
{
    const ::mode_t before = ::umask(027);
    const std::optional<unsigned> mask = platform::fileCreationMask();
    // umask can only be read by setting it, so this call restores the old mask and at the same
    // time returns the one in force, which must still be 027.
    EXPECT_EQ(::umask(before), 027u) << "reading the mask left it as it was";
    ASSERT_TRUE(mask.has_value());
    EXPECT_EQ(*mask, 027u);

    TempFolder temp;
    platform::Folder folder;
    ASSERT_FALSE(platform::openFolder(temp.path().string(), folder));
    // A size of 0 only asks for the attribute's length. A folder without a default ACL fails with
    // a different error and goes on; ENOTSUP alone means that attributes are not supported.
    if (::getxattr(temp.path().c_str(), "system.posix_acl_default", nullptr, 0) < 0 &&
        errno == ENOTSUP) {
        GTEST_SKIP() << "no extended attributes on this file system";
    }
    EXPECT_TRUE(folder.newFilesFollowTheCreationMask());
    const std::uint32_t acl[] = {2, 0x00070001, ~0u, 0x00050004, ~0u, 0x00000020, ~0u};
    if (::setxattr(temp.path().c_str(), "system.posix_acl_default", acl, sizeof acl, 0) != 0) {
        GTEST_SKIP() << "no ACLs on this file system";
    }
    // With a default ACL on the folder, the kernel takes the permissions of new files from it and
    // ignores the mask.
    EXPECT_FALSE(folder.newFilesFollowTheCreationMask());
}

TEST(UnnamedFiles, LeaveNothingWhenClosedUnlinked)
{
    TempFolder temp;
    platform::File file;
    if (platform::createUnnamed(temp.path().string(), 0644, file)) {
        GTEST_SKIP() << "this file system has no unnamed files";
    }
    ASSERT_FALSE(file.writeAt(0, "gone", 4));
    // The file never got a name, so closing its last descriptor lets the kernel discard the data.
    file.close();
    platform::Folder folder;
    ASSERT_FALSE(platform::openFolder(temp.path().string(), folder));
    EXPECT_TRUE(namesIn(folder).empty());
}

TEST(Locks, AreExclusiveUntilTheHolderCloses)
{
    TempFolder temp;
    const std::string path = temp.writeFile("archive", "x");
    // Both files are opened by one process, so the lock has to belong to the open file: a lock
    // owned by the process would be granted to the second one too.
    platform::File first, second;
    ASSERT_FALSE(platform::openForReading(path, true, first));
    ASSERT_FALSE(platform::openForReading(path, true, second));
    bool taken = false;
    ASSERT_FALSE(first.tryLock(taken));
    EXPECT_TRUE(taken);
    // A lock held elsewhere is not an error: the call succeeds and only taken tells the outcome.
    ASSERT_FALSE(second.tryLock(taken));
    EXPECT_FALSE(taken) << "a second open file of the same file waits its turn";
    first.close();
    ASSERT_FALSE(second.tryLock(taken));
    EXPECT_TRUE(taken) << "closing gives the lock up";

    platform::Folder folder, again;
    ASSERT_FALSE(platform::openFolder(temp.path().string(), folder));
    ASSERT_FALSE(platform::openFolder(temp.path().string(), again));
    ASSERT_FALSE(folder.tryLock(taken));
    EXPECT_TRUE(taken);
    ASSERT_FALSE(again.tryLock(taken));
    EXPECT_FALSE(taken) << "folders lock too";
}

TEST(Processes, RunUntilTheyHaveEndedAndBeenReaped)
{
    EXPECT_TRUE(platform::processRunning(platform::currentProcessId()));
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    // Stops here if fork failed, because waitpid with -1 would wait for any child.
    ASSERT_GT(child, 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Checked only after waitpid, since an ended child keeps its process id until it is reaped.
    EXPECT_FALSE(platform::processRunning(child));
    EXPECT_FALSE(platform::processRunning(0));
}

} // namespace
