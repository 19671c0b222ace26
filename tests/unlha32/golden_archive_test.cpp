// golden_archive_test.cpp - the archive the library writes for a fixed small tree and a fixed
// command line is byte for byte the one checked in under tests/data/golden/. Every input that
// reaches a header is pinned: contents, names, times, permission bits, owner and group, and
// the time zone (TZ=UTC, set for this program by CMake) that level-0/1 times depend on. A
// difference means the bytes the library writes changed; when that is intended, rewrite the
// files with LZH_GOLDEN_UPDATE=1 and say why in the commit.
#include "library_support.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace unlhatest;

// 2021-03-04 05:06:08 UTC: an even second, so the MS-DOS time of level 0/1 holds it exactly.
constexpr std::int64_t kFileTime = 1614834368;
constexpr std::int64_t kFolderTime = kFileTime - 86400;
constexpr uid_t kOwner = 1000;
constexpr gid_t kGroup = 1000;

// Bytes that do not compress, from a fixed linear congruential sequence.
std::string noise(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char &byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Text with long and short repeats, for the match finder and the Huffman coder.
std::string prose(std::size_t lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        text += "line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog " +
                std::to_string(i * i % 97) + "\n";
    }
    return text;
}

void setTimes(const fs::path &path, std::int64_t seconds)
{
    const timespec times[2] = {{static_cast<time_t>(seconds), 0},
                               {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void setOwner(const fs::path &path)
{
    ASSERT_EQ(::lchown(path.c_str(), kOwner, kGroup), 0) << path;
}

struct GoldenCase {
    std::string what;     // also the golden file's name
    std::string switches; // after the command letter
    int code = 0;         // 1 where a switch leaves files out (and says so)
};

class GoldenArchive : public testing::TestWithParam<GoldenCase> {
protected:
    testsupport::TempFolder temp;
    fs::path src = temp.path() / "src";

    // The tree: text, noise, an empty file, a read-only file, a hidden file, a non-ASCII name,
    // a nested and an empty folder, and a link. Folders' times are set last, after their
    // contents stopped changing them.
    void makeTree()
    {
        writeText(src / "a.txt", prose(400));
        writeText(src / "noise.bin", noise(3000));
        writeText(src / "empty.txt", "");
        writeText(src / "readonly.txt", "do not change\n");
        writeText(src / "sub/.hidden", "hidden\n");
        writeText(src / "sub/deeper/b.txt", prose(40) + noise(100) + prose(40));
        writeText(src / "sub/\xE6\x97\xA5\xE6\x9C\xAC.txt", "nihon\n");
        fs::create_directories(src / "sub/empty");
        fs::create_symlink("a.txt", src / "link");
        const std::vector<std::pair<std::string, mode_t>> modes = {
            {"a.txt", 0644},
            {"noise.bin", 0600},
            {"empty.txt", 0644},
            {"readonly.txt", 0444},
            {"sub/.hidden", 0640},
            {"sub/deeper/b.txt", 0755},
            {"sub/\xE6\x97\xA5\xE6\x9C\xAC.txt", 0644},
            {"sub", 0755},
            {"sub/deeper", 0750},
            {"sub/empty", 0700}};
        for (const auto &[name, mode] : modes) {
            ASSERT_EQ(::chmod((src / name).c_str(), mode), 0) << name;
        }
        for (auto it = fs::recursive_directory_iterator(src);
             it != fs::recursive_directory_iterator(); ++it) {
            setOwner(it->path());
            if (!it->is_directory() || it->is_symlink()) {
                setTimes(it->path(), kFileTime);
            }
        }
        for (const char *folder : {"sub/deeper", "sub/empty", "sub"}) {
            setTimes(src / folder, kFolderTime);
        }
    }

    static fs::path goldenPath(const std::string &name)
    {
        const char *data = std::getenv("LZH_TEST_DATA");
        return fs::path(data != nullptr ? data : "tests/data") / "golden" / (name + ".lzh");
    }
};

TEST_P(GoldenArchive, IsByteForByteTheCheckedInArchive)
{
    if (::geteuid() != 0 && (::getuid() != kOwner || ::getgid() != kGroup)) {
        GTEST_SKIP() << "the tree's owner and group are stored; they can be set to " << kOwner
                     << ":" << kGroup << " only as root or as that user";
    }
    const GoldenCase &c = GetParam();
    makeTree();
    const fs::path archive = temp.path() / "out.lzh";
    const RunResult result = run("a " + c.switches + " " + quote(archive.string()) + " " +
                                 quote(src.string() + "/") + " *");
    ASSERT_EQ(result.code, c.code) << result.report;
    const fs::path golden = goldenPath(testsupport::caseName(c.what));
    if (std::getenv("LZH_GOLDEN_UPDATE") != nullptr) {
        writeBytes(golden, readBytes(archive));
    }
    ASSERT_TRUE(fs::exists(golden)) << golden;
    EXPECT_TRUE(readBytes(archive) == readBytes(golden))
        << archive << " differs from " << golden << "\n"
        << result.report;
}

INSTANTIATE_TEST_SUITE_P(
    Switches, GoldenArchive,
    testing::Values(GoldenCase{"defaults", "-r2 -x1 -a1"},
                    GoldenCase{"level 0 headers", "-r2 -x1 -a1 -h0"},
                    GoldenCase{"level 1 headers lh6", "-r2 -x1 -a1 -h1 -o6"},
                    GoldenCase{"lh7 smallest", "-r2 -x1 -a1 -o7 -jl9"},
                    GoldenCase{"lh5 fastest one worker", "-r1 -x1 -a1 -jl1 -jp1"},
                    GoldenCase{"stored names only", "-r2 -x0 -a0 -o0", 1},
                    GoldenCase{"CP932 names links followed", "-r2 -x1 -a1 -jc932 -l1"}),
    testsupport::NameFromWhat{});

} // namespace
