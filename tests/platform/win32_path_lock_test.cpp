// win32_path_lock_test.cpp - the lock of a path (a named mutex): exclusive for every
// spelling of one path, whether the file exists or not, free again when released or when
// its holder ends. The holder and the one who tries are on different threads: a thread that
// holds the lock would be given it again.
#include "platform/file.h"

#include "temp_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::TempFolder;

// Whether a PathLock of `path`, tried on a thread of its own, is taken.
bool freeElsewhere(const std::string &path)
{
    bool taken = false;
    std::error_code error;
    std::thread([&] {
        platform::PathLock lock;
        error = lock.tryTake(path, taken);
    }).join();
    EXPECT_FALSE(error) << path << ": " << error.message();
    return taken;
}

// Spellings of `path` (backslashes, absolute) that name the same file.
std::vector<std::string> spellingsOf(const std::string &folder, const std::string &name)
{
    std::string forward = folder + "/" + name;
    for (char &c : forward) {
        if (c == '\\') {
            c = '/';
        }
    }
    std::string upper = folder + "\\" + name;
    for (char &c : upper) {
        c = static_cast<char>(::toupper(static_cast<unsigned char>(c)));
    }
    std::vector<std::string> spellings{folder + "\\" + name, forward, upper,
                                       folder + "\\sub\\..\\.\\" + name};
    // The short (8.3) name, where the file system gives one.
    wchar_t shortName[MAX_PATH];
    const std::wstring wide = testsupport::pathOf(folder + "\\" + name).wstring();
    if (const DWORD size = ::GetShortPathNameW(wide.c_str(), shortName, MAX_PATH);
        size > 0 && size < MAX_PATH && std::wstring(shortName) != wide) {
        spellings.push_back(testsupport::utf8Of(shortName));
    }
    return spellings;
}

TEST(PathLock, OneHolderForEverySpellingOfAPath)
{
    TempFolder temp;
    temp.writeFile("Long Archive Name.lzh", "old");
    const std::string folder = testsupport::utf8Of(temp.path());
    for (const bool exists : {true, false}) {
        const std::string name = exists ? "Long Archive Name.lzh" : "Not There Yet.lzh";
        platform::PathLock held;
        bool taken = false;
        ASSERT_FALSE(held.tryTake(folder + "\\" + name, taken));
        ASSERT_TRUE(taken);
        for (const std::string &spelling : spellingsOf(folder, name)) {
            EXPECT_FALSE(freeElsewhere(spelling)) << spelling;
        }
        EXPECT_TRUE(freeElsewhere(folder + "\\Other.lzh")) << "another path, another lock";
        held.release();
        EXPECT_TRUE(freeElsewhere(folder + "/" + name)) << "released";
    }
}

TEST(PathLock, FreeWhenItsHolderEnds)
{
    TempFolder temp;
    const std::string path = temp.at("A.LZH");
    platform::PathLock held; // outlives the thread that takes it
    bool taken = false;
    std::thread([&] { EXPECT_FALSE(held.tryTake(path, taken)); }).join();
    ASSERT_TRUE(taken);
    EXPECT_TRUE(freeElsewhere(path)) << "a lock whose holder ended";
}

TEST(PathLock, TakingAgainReleasesTheFirst)
{
    TempFolder temp;
    platform::PathLock lock;
    bool taken = false;
    ASSERT_FALSE(lock.tryTake(temp.at("A.LZH"), taken));
    ASSERT_TRUE(taken);
    ASSERT_FALSE(lock.tryTake(temp.at("B.LZH"), taken));
    ASSERT_TRUE(taken);
    EXPECT_TRUE(freeElsewhere(temp.at("A.LZH")));
    EXPECT_FALSE(freeElsewhere(temp.at("B.LZH")));
}

} // namespace
