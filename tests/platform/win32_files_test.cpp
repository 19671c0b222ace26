// win32_files_test.cpp - the Windows primitives of files and folders: identity from the
// volume serial and file index (st_ino is 0 there), paths longer than MAX_PATH, UTF-8 names,
// FILETIME both ways, the DOS attribute bits, exclusive creation, replacing a read-only file,
// and links (junctions, symbolic links) never followed inside a folder.
#include "platform/file.h"
#include "platform/folder.h"

#include "temp_folder.h"

#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using testsupport::TempFolder;
using testsupport::utf8Of;

// For the Windows calls the tests make themselves, and for counting a path's length in UTF-16
// units.
std::wstring wideOf(const std::string &utf8)
{
    return testsupport::pathOf(utf8).wstring();
}

// Creates a new file with `content` and returns it open, for callers that go on working through
// the handle. It checks with EXPECT because ASSERT cannot be used in a function that returns a
// value.
platform::File created(const std::string &path, const std::string &content = "data")
{
    platform::File file;
    EXPECT_FALSE(platform::createExclusive(path, 0666, file)) << path;
    EXPECT_FALSE(file.writeAt(0, content.data(), content.size()));
    return file;
}

// By default a link is described itself, not what it points to.
platform::FileInfo infoOf(const std::string &path, bool followLinks = false)
{
    platform::FileInfo info;
    EXPECT_FALSE(platform::fileInfo(path, followLinks, info)) << path;
    return info;
}

TEST(Win32Files, IdentityIsTheSameFileWhateverItsName)
{
    TempFolder temp;
    const std::string first = utf8Of(temp.path() / "first");
    const std::string second = utf8Of(temp.path() / "second");
    created(first);
    created(second);
    const std::string twin = utf8Of(temp.path() / "hard link of first");
    // A hard link is a second name for the same file, so both names must give one identity, while
    // `second`, with the same content, must not.
    ASSERT_TRUE(::CreateHardLinkW(wideOf(twin).c_str(), wideOf(first).c_str(), nullptr));

    const platform::FileIdentity one = infoOf(first).identity;
    // An index left at 0 would make different files on one volume look alike.
    EXPECT_NE(one.index, 0u);
    EXPECT_EQ(infoOf(twin).identity, one);
    EXPECT_NE(infoOf(second).identity, one);
    platform::File open;
    ASSERT_FALSE(platform::openForReading(first, true, open));
    platform::FileInfo byHandle;
    // Asking by path and asking by open handle must agree, or a file could not be recognised once
    // it is open.
    ASSERT_FALSE(open.info(byHandle));
    EXPECT_EQ(byHandle.identity, one);
}

TEST(Win32Files, PathsLongerThanMaxPathAndJapaneseNamesWork)
{
    TempFolder temp;
    std::string path = utf8Of(temp.path());
    for (int level = 0; level < 8; ++level) {
        // Each level adds a slash, 40 letters and one Japanese character: 42 UTF-16 units, though
        // 44 bytes in UTF-8. Seven levels make 294 units, past MAX_PATH (260) even without the
        // temporary folder, so the last folders are themselves created beyond the limit.
        path += "/" + std::string(40, static_cast<char>('a' + level)) + "\xE8\xA1\xA8"; // ...表
        ASSERT_FALSE(platform::createFolder(path)) << path.size();
    }
    const std::string file = path + "/\xE6\x97\xA5\xE6\x9C\xAC.txt"; // 日本.txt
    ASSERT_GT(wideOf(file).size(), std::size_t{MAX_PATH});
    const std::string content(100000, 'z');
    created(file, content);
    platform::File reader;
    ASSERT_FALSE(platform::openForReading(file, false, reader));
    // Ten bytes more than the file holds: reading past the end must give a short count, not an
    // error.
    std::string back(content.size() + 10, '\0');
    std::size_t got = 0;
    ASSERT_FALSE(reader.readAt(0, back.data(), back.size(), got));
    back.resize(got);
    // Compared inside EXPECT_TRUE so that a failure does not print 100000 characters.
    EXPECT_TRUE(back == content);
    EXPECT_EQ(infoOf(file).size, content.size());

    std::vector<std::string> names;
    std::error_code incomplete;
    ASSERT_FALSE(platform::listFolder(path, names, incomplete));
    EXPECT_EQ(names, std::vector<std::string>{"\xE6\x97\xA5\xE6\x9C\xAC.txt"});
}

TEST(Win32Files, ModificationTimesGoBothWays)
{
    TempFolder temp;
    const std::string path = utf8Of(temp.path() / "timed");
    const platform::File file = created(path);
    // 1970, MS-DOS's first second (1980), past 2038 (32-bit time_t), before 1970.
    for (const std::int64_t seconds : {0LL, 315532800LL, 2147483648LL, 4102444800LL, -86400LL}) {
        // FILETIME counts from 1601, and 1970 lies 11644473600 seconds after that, so -86400
        // becomes 11644387200 and is still positive. The time is set through the handle and read
        // back by path.
        ASSERT_FALSE(file.setModified(seconds)) << seconds;
        EXPECT_EQ(infoOf(path).modified, seconds);
    }
    platform::Folder folder;
    ASSERT_FALSE(platform::openFolder(utf8Of(temp.path()), folder));
    // Set by the entry's name within the open folder, while `file` still holds the same file open.
    ASSERT_FALSE(folder.setEntryModified("timed", 1000000000));
    EXPECT_EQ(infoOf(path).modified, 1000000000);
    // An open folder (opened for listing) takes its own time too, as the extractor sets it.
    ASSERT_FALSE(folder.createChild("sub"));
    platform::Folder sub;
    ASSERT_FALSE(folder.openChild("sub", sub));
    ASSERT_FALSE(sub.setModified(315532800));
    EXPECT_EQ(infoOf(utf8Of(temp.path() / "sub")).modified, 315532800);
}

TEST(Win32Files, AttributeBitsAreReadAndRestored)
{
    TempFolder temp;
    const std::string path = utf8Of(temp.path() / "attributes");
    const platform::File file = created(path);
    // Read-only, hidden, system and archive one at a time, then all four together (0x27), then
    // none. The closing 0x00 shows that bits are cleared too, and takes read-only off before the
    // permissions are tried.
    for (const std::uint8_t bits : {0x01, 0x02, 0x04, 0x20, 0x27, 0x00}) {
        ASSERT_FALSE(file.setAttributes(bits));
        const std::uint8_t read = infoOf(path).attributes;
        EXPECT_EQ(read & 0x07, bits & 0x07) << int{bits};
        // Wine reports the archive bit on every file, so only its being set can be checked.
        EXPECT_TRUE((bits & 0x20) == 0 || (read & 0x20) != 0) << int{bits};
    }
    ASSERT_FALSE(file.setPermissions(0444));
    // 0444 grants nobody write access, which Windows keeps as the read-only attribute.
    EXPECT_EQ(infoOf(path).attributes & 0x01, 0x01);
    EXPECT_EQ(infoOf(path).permissions, 0444u);
    ASSERT_FALSE(file.setPermissions(0644));
    // Read-only is a single bit for everyone, so 0644 cannot come back as it was: a file that may
    // be written reads as 0666.
    EXPECT_EQ(infoOf(path).permissions, 0666u);
}

TEST(Win32Files, CreationIsExclusiveAndReplacingTakesReadOnlyTargets)
{
    TempFolder temp;
    const std::string target = utf8Of(temp.path() / "target");
    const std::string fresh = utf8Of(temp.path() / "fresh");
    // Read-only from here on, so the replacement below meets a target that Windows would normally
    // refuse to overwrite.
    created(target, "old").setPermissions(0444);
    platform::File again;
    // An existing file must be reported as such, even a read-only one, and not as a denied access.
    EXPECT_EQ(platform::createExclusive(target, 0666, again), std::errc::file_exists);
    {
        // Still open while it is renamed, as a temporary file is at commit.
        const platform::File writer = created(fresh, "new");
        ASSERT_FALSE(platform::replaceFile(fresh, target));
    }
    EXPECT_EQ(testsupport::readFile(temp.path() / "target"), "new");
    platform::FileInfo gone;
    // The file was moved, not copied: its old name is gone.
    EXPECT_EQ(platform::fileInfo(fresh, false, gone), std::errc::no_such_file_or_directory);
}

TEST(Win32Folders, ChildrenByNameAndWhatIsRefused)
{
    TempFolder temp;
    platform::Folder root;
    ASSERT_FALSE(platform::openFolder(utf8Of(temp.path()), root));
    ASSERT_FALSE(root.createChild("sub"));
    EXPECT_EQ(root.createChild("sub"), std::errc::file_exists);
    platform::Folder sub;
    ASSERT_FALSE(root.openChild("sub", sub));
    platform::File file;
    ASSERT_FALSE(sub.createFile("a.txt", 0666, file));
    file.close();
    ASSERT_FALSE(sub.rename("a.txt", "b.txt"));
    platform::FileInfo info;
    EXPECT_FALSE(sub.entryInfo("b.txt", info));
    EXPECT_EQ(info.type, platform::FileType::Regular);
    platform::Folder notAFolder;
    EXPECT_EQ(sub.openChild("b.txt", notAFolder), std::errc::not_a_directory);
    // From inside `sub` this path leads back to `sub`, a folder that exists, so the refusal comes
    // from the form of the name and not from a missing target.
    EXPECT_EQ(sub.openChild("../sub", notAFolder), std::errc::invalid_argument)
        << "a path, not a name";
    ASSERT_FALSE(sub.remove("b.txt"));
    EXPECT_TRUE(sub.entryInfo("b.txt", info));
}

// Makes `link` a junction to `target` (both absolute); false where the system cannot.
bool makeJunction(const std::wstring &link, const std::wstring &target)
{
    // A junction is an empty folder with a reparse point attached, so the folder has to be made
    // first.
    if (!::CreateDirectoryW(link.c_str(), nullptr)) {
        return false;
    }
    // Backup semantics are needed to open a folder at all; the reparse flag opens the folder
    // itself and not what it may lead to.
    const HANDLE handle =
        ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    // The system follows this name, which needs the NT prefix; the plain `target` stored after it
    // is the one meant for display.
    const std::wstring substitute = L"\\??\\" + target;
    // Size in bytes of both names, each with its terminating zero. For the target C:\t, 4
    // characters, the substitute has 8, so this is (8 + 1 + 4 + 1) * 2 = 28 and the whole buffer
    // is 44 bytes.
    const std::size_t names = (substitute.size() + 1 + target.size() + 1) * sizeof(wchar_t);
    std::vector<std::uint8_t> data(8 + 8 + names);
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    // Leaves out the first 8 bytes, which hold the tag, this length and a reserved field that
    // stays zero: 36 in the example.
    const auto dataLength = static_cast<USHORT>(8 + names);
    // Offset and length of the substitute name, then of the display name, in bytes. Offsets count
    // from the start of the names at byte 16, and lengths leave out the terminators: {0, 16, 18,
    // 8} in the example.
    const USHORT fields[4] = {0, static_cast<USHORT>(substitute.size() * sizeof(wchar_t)),
                              static_cast<USHORT>((substitute.size() + 1) * sizeof(wchar_t)),
                              static_cast<USHORT>(target.size() * sizeof(wchar_t))};
    std::memcpy(data.data(), &tag, 4);
    std::memcpy(data.data() + 4, &dataLength, 2);
    std::memcpy(data.data() + 8, fields, sizeof fields);
    std::memcpy(data.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(data.data() + 16 + fields[2], target.c_str(),
                (target.size() + 1) * sizeof(wchar_t));
    DWORD returned = 0;
    const BOOL made =
        ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, data.data(),
                          static_cast<DWORD>(data.size()), nullptr, 0, &returned, nullptr);
    ::CloseHandle(handle);
    return made;
}

TEST(Win32Folders, AJunctionIsNeverFollowedInsideAFolder)
{
    TempFolder temp;
    const std::filesystem::path outside = temp.path() / "outside";
    std::filesystem::create_directory(outside);
    const std::wstring junction = (temp.path() / "junction").wstring();
    if (!makeJunction(junction, outside.wstring())) {
        GTEST_SKIP() << "this system cannot make junctions (wine cannot)";
    }
    platform::Folder root;
    ASSERT_FALSE(platform::openFolder(utf8Of(temp.path()), root));
    platform::FileInfo info;
    ASSERT_FALSE(root.entryInfo("junction", info));
    // The entry is described as the link it is, though a junction is also a folder to Windows.
    EXPECT_EQ(info.type, platform::FileType::Link);
    platform::Folder through;
    // The target is a real folder that could be opened, so this error shows that the link was
    // noticed and refused.
    EXPECT_EQ(root.openChild("junction", through), std::errc::too_many_symbolic_link_levels);
    std::string target;
    ASSERT_FALSE(platform::readLink(utf8Of(temp.path() / "junction"), target));
    // The target comes back as an ordinary path, without the NT prefix it was stored with.
    EXPECT_EQ(target, utf8Of(outside));
    ASSERT_FALSE(root.remove("junction"));
    EXPECT_TRUE(std::filesystem::exists(outside)) << "removing the link left its target alone";
}

TEST(Win32Files, RandomBitsDiffer)
{
    // A source that gives a constant would fail here.
    EXPECT_NE(platform::randomBits(), platform::randomBits());
}

} // namespace
