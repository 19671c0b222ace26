// walk_test.cpp - reading folders ahead of the walk changes nothing it finds: for trees with
// nested and empty folders, hidden entries, links (kept and followed, dangling, looping) and
// an unreadable folder, the items and problems with any number of reader threads are those of
// the walk that reads every folder itself, in the same order; a tree larger than what the
// readers may hold ahead of the walk comes out whole as well.
#include "walk.h"

#include "case_name.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using unlha::DiskItem;
using unlha::WalkOptions;
using unlha::WalkProblem;

struct WalkResult {
    std::vector<DiskItem> items;
    std::vector<WalkProblem> problems;
    std::vector<std::string> listed; // the stored paths told to `listed`, in order
};

WalkResult walkWith(const std::string &base, const std::vector<std::string> &names,
                    WalkOptions options, unsigned readers)
{
    options.lookAheadThreads = readers;
    WalkResult result;
    unlha::walkInputs(base, names, options, result.items, result.problems,
                      [&](const DiskItem &item) { result.listed.push_back(item.storedPath); });
    return result;
}

auto fieldsOf(const DiskItem &item)
{
    return std::tie(item.diskPath, item.storedPath, item.kind, item.size, item.mtime, item.mode,
                    item.uid, item.gid, item.linkTarget);
}

std::vector<std::string> storedPaths(const WalkResult &result)
{
    std::vector<std::string> paths;
    for (const DiskItem &item : result.items) {
        paths.push_back(item.storedPath);
    }
    return paths;
}

void expectSameWalk(const WalkResult &serial, const WalkResult &ahead)
{
    ASSERT_EQ(storedPaths(ahead), storedPaths(serial));
    for (std::size_t i = 0; i < serial.items.size(); ++i) {
        EXPECT_TRUE(fieldsOf(ahead.items[i]) == fieldsOf(serial.items[i]))
            << serial.items[i].storedPath;
    }
    ASSERT_EQ(ahead.problems.size(), serial.problems.size());
    for (std::size_t i = 0; i < serial.problems.size(); ++i) {
        EXPECT_EQ(ahead.problems[i].path, serial.problems[i].path);
        EXPECT_EQ(ahead.problems[i].reason, serial.problems[i].reason);
    }
    EXPECT_EQ(ahead.listed, serial.listed);
}

void writeText(const fs::path &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

void makeFile(const fs::path &path, std::size_t size)
{
    fs::create_directories(path.parent_path());
    writeText(path, std::string(size, 'x'));
}

// Whether a folder without permissions cannot be read: not for root, and not on Windows,
// which keeps no such bits.
bool lockedFoldersAreUnreadable()
{
#ifndef _WIN32
    return ::geteuid() != 0;
#else
    return false;
#endif
}

// Folders nested five deep beside wide ones, empty folders, files of several sizes, hidden
// names at several depths.
void makeMixedTree(const fs::path &root)
{
    for (int a = 0; a < 6; ++a) {
        const fs::path top = root / ("d" + std::to_string(a));
        fs::create_directories(top / "empty");
        fs::path deep = top;
        for (int level = 0; level < 5; ++level) {
            deep /= "n" + std::to_string(level);
            makeFile(deep / "f.txt", static_cast<std::size_t>(level * 10 + a));
        }
        for (int b = 0; b < 12; ++b) {
            makeFile(top / ("w" + std::to_string(b)) / ("g" + std::to_string(b)), b);
        }
        makeFile(top / ".hidden" / "inside", 3);
        makeFile(top / ".dotfile", 1);
    }
    makeFile(root / "top.txt", 5);
}

struct WalkCase {
    const char *what;
    std::vector<std::string> names;
    bool includeHidden;
    unlha::Recursion recursion;
    bool followLinks;
    bool keepPaths;
};

class LookAhead : public ::testing::TestWithParam<WalkCase> {};

TEST_P(LookAhead, FindsAndReportsWhatTheSerialWalkDoes)
{
    const WalkCase &c = GetParam();
    testsupport::TempFolder temp;
    const fs::path root = temp.path() / "tree";
    makeMixedTree(root);
    bool linksMade = false;
#ifndef _WIN32
    fs::create_symlink("../top.txt", root / "d0" / "to-file");
    fs::create_symlink("../d1", root / "d0" / "to-folder");
    fs::create_symlink("..", root / "d2" / "n0" / "loop");
    fs::create_symlink("nowhere", root / "d3" / "dangling");
    linksMade = true;
#endif
    const fs::path locked = root / "d4" / "locked";
    makeFile(locked / "secret", 4);
    fs::permissions(locked, fs::perms::none);

    WalkOptions options;
    options.includeHidden = c.includeHidden;
    options.recursion = c.recursion;
    options.followLinks = c.followLinks;
    options.keepPaths = c.keepPaths;
    const std::string base = testsupport::utf8Of(root);
    const WalkResult serial = walkWith(base, c.names, options, 0);
    fs::permissions(locked, fs::perms::owner_all);

    // The serial walk itself finds what the tree holds, so that the comparison below has
    // something to compare.
    ASSERT_FALSE(serial.items.empty());
    if (c.recursion != unlha::Recursion::None) {
        const std::vector<std::string> paths = storedPaths(serial);
        const std::string deep = c.keepPaths ? "d4/n0/n1/n2/n3/n4/f.txt" : "f.txt";
        EXPECT_NE(std::find(paths.begin(), paths.end(), deep), paths.end());
        const auto problemAbout = [&](const std::string &end) {
            return std::any_of(serial.problems.begin(), serial.problems.end(),
                               [&](const WalkProblem &p) { return p.path.ends_with(end); });
        };
        if (lockedFoldersAreUnreadable()) {
            EXPECT_TRUE(problemAbout("locked")) << "the unreadable folder is reported";
        }
        if (linksMade && c.followLinks) {
            EXPECT_TRUE(problemAbout("loop")) << "the link loop is reported";
            EXPECT_TRUE(problemAbout("dangling")) << "the dangling link is reported";
        }
        EXPECT_EQ(problemAbout(".dotfile"), !c.includeHidden);
    }

    for (const unsigned readers : {1u, 2u, 4u, 15u}) {
        SCOPED_TRACE(std::to_string(readers) + " readers");
        fs::permissions(locked, fs::perms::none);
        const WalkResult ahead = walkWith(base, c.names, options, readers);
        fs::permissions(locked, fs::perms::owner_all);
        expectSameWalk(serial, ahead);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Trees, LookAhead,
    ::testing::Values(
        WalkCase{"everything", {"*"}, true, unlha::Recursion::FilesAndFolders, false, true},
        WalkCase{"followingLinks", {"*"}, true, unlha::Recursion::FilesAndFolders, true, true},
        WalkCase{"filesOnlyNoHidden", {"*"}, false, unlha::Recursion::Files, false, true},
        WalkCase{
            "namesWithoutPaths", {"d*", "top.txt"}, true, unlha::Recursion::Files, true, false},
        WalkCase{"oneFolderTwice",
                 {"d4", "d4/w3", "d4"},
                 true,
                 unlha::Recursion::FilesAndFolders,
                 false,
                 true},
        WalkCase{"noRecursion", {"*"}, true, unlha::Recursion::None, false, true}),
    testsupport::NameFromWhat());

// More entries than the readers may hold ahead of the walk: they pause until the walk has
// taken enough, and the walk still finds every file once, in order.
TEST(LookAheadLimit, ATreeLargerThanTheLookAheadComesOutWhole)
{
    testsupport::TempFolder temp;
    const fs::path root = temp.path() / "big";
    constexpr int kFolders = 24;
    constexpr int kFilesEach = 500;
    for (int f = 0; f < kFolders; ++f) {
        const fs::path folder = root / ("f" + std::to_string(100 + f));
        fs::create_directories(folder);
        for (int i = 0; i < kFilesEach; ++i) {
            writeText(folder / std::to_string(1000 + i), "");
        }
    }
    WalkOptions options;
    const std::string base = testsupport::utf8Of(root);
    const WalkResult serial = walkWith(base, {"*"}, options, 0);
    ASSERT_EQ(serial.items.size(), static_cast<std::size_t>(kFolders * (kFilesEach + 1)));
    EXPECT_EQ(serial.items[1].storedPath, "f100/1000");
    EXPECT_TRUE(serial.problems.empty());
    expectSameWalk(serial, walkWith(base, {"*"}, options, 4));
}

} // namespace
