// interop_test.cpp - archives this engine writes, opened by other archivers run as black boxes
// (bsdtar, 7-Zip, unar/lsar). A table of trees (folder levels with Japanese and ASCII names
// mixed, CP932 trail bytes 0x5C, empty files and folders, modes, times around 1980 and 2038,
// names that are not UTF-8 or lie outside CP932, several megabytes in pieces) is written with
// every method and header level; each tool must list every name and extract every file byte
// for byte, with its mode and time where the tool restores them. What a tool cannot do is
// stated in the table of limits below and printed for each case instead of being checked; a
// tool that is not installed skips its cases.
#include "case_name.h"
#include "lzh/archive_writer.h"
#include "sample_data.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lzh::MemberHeader;
using lzh::Method;
using lzh::Status;
using lzhtest::Bytes;

constexpr std::int64_t k2024 = 1704067200; // 2024-01-01 00:00:00 UTC
constexpr std::int64_t k1980 = 315532800;  // 1980-01-01 00:00:00 UTC, the first MS-DOS time
constexpr std::int64_t k2038 = 2147483648; // 2038-01-19 03:14:08 UTC, past a signed 32-bit time
constexpr std::uint16_t kFileMode = 0100644;
constexpr std::uint16_t kFolderMode = 040755;

struct Entry {
    std::string path; // bytes as stored; ends with '/' for a folder entry
    Bytes data;
    std::uint16_t mode = kFileMode;
    std::int64_t mtime = k2024;
};

Entry folder(std::string path)
{
    return {std::move(path), {}, kFolderMode, k2024};
}

Entry file(std::string path, Bytes data, std::uint16_t mode = kFileMode, std::int64_t mtime = k2024)
{
    return {std::move(path), std::move(data), mode, mtime};
}

Bytes text(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

enum class TreeId { Mixed, Sizes, Cp932, Odd };

// lsar decides the charset of a whole archive from the first member whose name bytes go above
// 0x7F, and takes the 0xFF separators of 0x02 for name bytes. Each tree therefore starts with a
// Japanese member; an ASCII folder's 0xFF met first would make it guess a Cyrillic code page.
const std::vector<Entry> &entriesOf(TreeId tree)
{
    static const std::vector<Entry> mixed = {
        folder("日本語/"),
        folder("日本語/sub/"),
        folder("日本語/sub/深い/"),
        file("日本語/sub/深い/ファイル.txt", lzhtest::textBytes(20000, 71)),
        folder("日本語/ascii/"),
        file("日本語/ascii/readme.txt", text("read me\n")),
        folder("日本語/空/"),
        // CP932 trail bytes 0x5C: 表 95 5C, ソ 83 5C, 能 94 5C.
        file("表示/表.txt", text("hyou\n")),
        file("ソフト/能力.bin", lzhtest::binaryBytes(5000, 72)),
        folder("docs/"),
        folder("docs/empty/"),
        file("docs/empty.txt", {}),
        file("docs/run.sh", text("#!/bin/sh\necho run\n"), 0100755),
        file("docs/private.txt", text("private\n"), 0100600),
        file("t1980.txt", text("1980\n"), kFileMode, k1980),
        file("t2038.txt", text("2038\n"), kFileMode, k2038),
        file("noise.bin", lzhtest::randomBytes(20000, 73)),
    };
    static const std::vector<Entry> sizes = {
        file("日本語フォルダ/テスト.bin", lzhtest::binaryBytes(40000, 62)),
        file("docs/text.txt", lzhtest::textBytes(100000, 61)),
        file("same.bin", lzhtest::sameBytes(200000, 0x20)),
        file("zeros.bin", lzhtest::textAroundZeros()),
        // The last piece is one byte: a block of one literal ends the stream.
        file("big/multi.bin", lzhtest::mixedBytes(3 * lzh::kEncodeChunkSize + 1, 64)),
    };
    static const std::vector<Entry> cp932 = {
        file("表示/表.txt", text("hyou\n")),
        file("ソフト/能力.txt", text("nouryoku\n")),
        // Outside CP932: '_' in the CP932 bytes, exact in the UTF-16 twins of levels 1 and 2.
        file("絵文字\xF0\x9F\x98\x80.txt", text("emoji\n")),
        file("ascii.txt", text("ascii\n")),
    };
    static const std::vector<Entry> odd = {
        file("日本/表.txt", text("hyou\n")),
        file("a\\b.txt", text("backslash\n")),
        // Last: bsdtar stops at the first name it cannot convert.
        file("latin1_\xE9.txt", text("latin1\n")),
    };
    switch (tree) {
    case TreeId::Mixed:
        return mixed;
    case TreeId::Sizes:
        return sizes;
    case TreeId::Cp932:
        return cp932;
    case TreeId::Odd:
        break;
    }
    return odd;
}

enum class Tool { Bsdtar, SevenZip, Unar };

const char *toolName(Tool t)
{
    switch (t) {
    case Tool::Bsdtar:
        return "bsdtar";
    case Tool::SevenZip:
        return "7zz";
    case Tool::Unar:
        return "unar";
    }
    return "";
}

struct InteropCase {
    std::string what;
    TreeId tree;
    Method method;
    int level;
    int headerLevel;
    lzh::NameEncoding encoding;
    Tool tool;
};

// What a tool cannot do with a member of a case: the member is neither looked for in the
// listing nor among the extracted files, and the reason is printed.
struct Limit {
    Tool tool;
    TreeId tree;
    int headerLevels;     // bit n: header level n
    std::string fragment; // the members whose path contains this
    const char *what;
};

const std::vector<Limit> &limits()
{
    constexpr int kAll = 7;
    static const std::vector<Limit> list = {
        {Tool::SevenZip, TreeId::Cp932, kAll, "表",
         "reads CP932 names as another code page (neither the twins nor the OS ID help)"},
        {Tool::SevenZip, TreeId::Cp932, kAll, "ソフト", "reads CP932 names as another code page"},
        {Tool::SevenZip, TreeId::Cp932, kAll, "絵文字", "reads CP932 names as another code page"},
        {Tool::Unar, TreeId::Cp932, kAll, "絵文字",
         "reads the CP932 bytes, where a character CP932 lacks is '_', not the UTF-16 twin"},
        {Tool::Bsdtar, TreeId::Cp932, 1, "絵文字",
         "level 0 has no UTF-16 twin: the CP932 bytes hold '_' for a character CP932 lacks"},
        {Tool::Bsdtar, TreeId::Odd, 3, "a\\b",
         "levels 0 and 1 separate folders with '\\': the name becomes a folder (ours too)"},
        {Tool::SevenZip, TreeId::Odd, kAll, "a\\b", "takes '\\' for a folder separator"},
        {Tool::Unar, TreeId::Odd, kAll, "a\\b", "takes '\\' for a folder separator"},
        {Tool::Bsdtar, TreeId::Odd, kAll, "latin1",
         "stops at a name that is not UTF-8 (\"Pathname cannot be converted\")"},
        {Tool::SevenZip, TreeId::Odd, kAll, "latin1",
         "lists bytes that are not UTF-8 as U+FFFD (it extracts them as stored)"},
        {Tool::Unar, TreeId::Odd, kAll, "latin1",
         "takes bytes that are not UTF-8 for Latin-1 and writes them as UTF-8"},
    };
    return list;
}

const Limit *limitFor(const InteropCase &c, const std::string &path)
{
    for (const Limit &l : limits())
        if (l.tool == c.tool && l.tree == c.tree && (l.headerLevels >> c.headerLevel & 1) != 0 &&
            path.find(l.fragment) != std::string::npos)
            return &l;
    return nullptr;
}

// Modes: bsdtar restores them at every level, unar where an ext header holds them (levels 1
// and 2), 7-Zip never.
bool restoresModes(const InteropCase &c)
{
    return c.tool == Tool::Bsdtar || (c.tool == Tool::Unar && c.headerLevel > 0);
}

Bytes buildArchive(const InteropCase &c)
{
    lzh::HeaderWriteOptions ho;
    ho.level = c.headerLevel;
    ho.encoding = c.encoding;
    lzh::VectorSink sink;
    lzh::ArchiveWriter w(sink, ho);
    lzh::EncodeOptions eo;
    eo.method = c.method;
    eo.level = c.level;
    for (const Entry &e : entriesOf(c.tree)) {
        MemberHeader m;
        m.mtime = e.mtime;
        m.unixMode = e.mode;
        if (e.path.ends_with('/')) {
            m.path = e.path.substr(0, e.path.size() - 1);
            EXPECT_EQ(w.addEntry(m), Status::Ok);
            continue;
        }
        m.path = e.path;
        m.originalSize = e.data.size();
        lzh::MemorySource src(e.data);
        EXPECT_EQ(w.addFile(m, src, eo), Status::Ok) << e.path;
    }
    EXPECT_EQ(w.finish(), Status::Ok);
    return sink.bytes();
}

// Runs a shell command, its standard output and error to `output`; returns the exit status.
int run(const std::string &command, std::string &output, const testsupport::TempFolder &tmp)
{
    const std::string captured = tmp.at("stdout.txt");
    const int rc = std::system((command + " > '" + captured + "' 2>&1").c_str());
    output = testsupport::readFile(captured);
    return rc;
}

// How a tool lists a name: bsdtar escapes a backslash by doubling it.
std::string listedForm(Tool tool, const std::string &name)
{
    if (tool != Tool::Bsdtar)
        return name;
    std::string listed;
    for (char ch : name)
        listed += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
    return listed;
}

bool installed(Tool t)
{
    const std::string probe = std::string("command -v ") + toolName(t) + " > /dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

// CP932 names are named as such: bsdtar fails on them otherwise, and lsar/unar guess.
std::string charsetOption(const InteropCase &c)
{
    if (c.encoding != lzh::NameEncoding::Cp932)
        return "";
    return c.tool == Tool::Bsdtar ? "--options hdrcharset=CP932 " : "-e shift_jis ";
}

std::string listCommand(const InteropCase &c, const std::string &archive)
{
    switch (c.tool) {
    case Tool::Bsdtar:
        return "bsdtar " + charsetOption(c) + "-tf '" + archive + "'";
    case Tool::SevenZip:
        return "7zz l -slt -ba '" + archive + "'";
    case Tool::Unar:
        return "lsar " + charsetOption(c) + "'" + archive + "'";
    }
    return {};
}

std::string extractCommand(const InteropCase &c, const std::string &archive, const std::string &dir)
{
    switch (c.tool) {
    case Tool::Bsdtar:
        return "bsdtar " + charsetOption(c) + "-xf '" + archive + "' -C '" + dir + "'";
    case Tool::SevenZip:
        return "7zz x -y -o'" + dir + "' '" + archive + "'";
    case Tool::Unar:
        return "unar -q -D -f " + charsetOption(c) + "-o '" + dir + "' '" + archive + "'";
    }
    return {};
}

std::vector<InteropCase> interopCases()
{
    std::vector<InteropCase> cases;
    const auto utf8 = lzh::NameEncoding::Utf8;
    for (Tool tool : {Tool::Bsdtar, Tool::SevenZip, Tool::Unar}) {
        const std::string t = std::string(toolName(tool)) + " ";
        for (Method m : {Method::Lh0, Method::Lh5, Method::Lh6, Method::Lh7})
            for (int h = 0; h <= 2; ++h)
                cases.push_back(
                    {t + std::string(lzh::methodId(m)) + " header level " + std::to_string(h),
                     TreeId::Mixed, m, lzh::kDefaultLevel, h, utf8, tool});
        for (Method m : {Method::Lh5, Method::Lh6, Method::Lh7})
            for (int level : {lzh::kMinLevel, lzh::kMaxLevel})
                cases.push_back({t + std::string(lzh::methodId(m)) + " level " +
                                     std::to_string(level) + " megabytes",
                                 TreeId::Sizes, m, level, 2, utf8, tool});
        for (int h = 0; h <= 2; ++h) {
            cases.push_back({t + "CP932 names header level " + std::to_string(h), TreeId::Cp932,
                             Method::Lh5, lzh::kDefaultLevel, h, lzh::NameEncoding::Cp932, tool});
            cases.push_back({t + "odd names header level " + std::to_string(h), TreeId::Odd,
                             Method::Lh5, lzh::kDefaultLevel, h, utf8, tool});
        }
    }
    return cases;
}

class Interop : public ::testing::TestWithParam<InteropCase> {};

TEST_P(Interop, ListsAndExtractsEveryMemberExactly)
{
    const InteropCase &c = GetParam();
    if (!installed(c.tool))
        GTEST_SKIP() << toolName(c.tool) << " is not installed";
    testsupport::TempFolder tmp;
    const std::string archive = tmp.at("test.lzh");
    {
        const Bytes bytes = buildArchive(c);
        std::ofstream(archive, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    const bool limited = std::any_of(entriesOf(c.tree).begin(), entriesOf(c.tree).end(),
                                     [&](const Entry &e) { return limitFor(c, e.path); });

    std::string listing;
    const int listed = run(listCommand(c, archive), listing, tmp);
    if (!limited) {
        ASSERT_EQ(listed, 0) << listing;
    }
    for (const Entry &e : entriesOf(c.tree)) {
        const std::string name =
            e.path.ends_with('/') ? e.path.substr(0, e.path.size() - 1) : e.path;
        if (const Limit *l = limitFor(c, e.path)) {
            std::cout << "[ limited  ] " << toolName(c.tool) << ", " << name << ": " << l->what
                      << "\n";
            continue;
        }
        EXPECT_NE(listing.find(listedForm(c.tool, name)), std::string::npos)
            << name << " not listed:\n"
            << listing;
    }

    const std::string out = tmp.at("out");
    fs::create_directory(out);
    std::string log;
    const int extracted = run(extractCommand(c, archive, out), log, tmp);
    if (!limited) {
        ASSERT_EQ(extracted, 0) << log;
    }
    std::set<std::string> expectedFiles;
    for (const Entry &e : entriesOf(c.tree)) {
        if (limitFor(c, e.path))
            continue;
        const fs::path p = fs::path(out) / fs::path(e.path);
        if (e.path.ends_with('/')) {
            EXPECT_TRUE(fs::is_directory(p)) << e.path;
            continue;
        }
        expectedFiles.insert(e.path);
        const std::string got = testsupport::readFile(p);
        EXPECT_TRUE(Bytes(got.begin(), got.end()) == e.data)
            << e.path << ": " << got.size() << " bytes extracted, " << e.data.size() << " stored";
        struct stat info {};
        ASSERT_EQ(::stat(p.c_str(), &info), 0) << e.path;
        EXPECT_EQ(info.st_mtime, e.mtime) << e.path;
        if (restoresModes(c)) {
            EXPECT_EQ(info.st_mode & 07777, e.mode & 07777u) << e.path;
        }
    }
    // Nothing else appears (no mangled duplicates of the names), but for what a limit mangles.
    std::set<std::string> files;
    for (const auto &f : fs::recursive_directory_iterator(out))
        if (f.is_regular_file())
            files.insert(fs::relative(f.path(), out).string());
    std::set<std::string> unexpected;
    for (const std::string &f : files)
        if (!expectedFiles.contains(f))
            unexpected.insert(f);
    for (const std::string &f : expectedFiles)
        EXPECT_TRUE(files.contains(f)) << f << " not extracted";
    const auto limitedFiles =
        std::count_if(entriesOf(c.tree).begin(), entriesOf(c.tree).end(), [&](const Entry &e) {
            return !e.path.ends_with('/') && limitFor(c, e.path);
        });
    EXPECT_LE(unexpected.size(), static_cast<std::size_t>(limitedFiles))
        << "unexpected files, first " << *unexpected.begin();
}

INSTANTIATE_TEST_SUITE_P(Tools, Interop, ::testing::ValuesIn(interopCases()),
                         testsupport::NameFromWhat{});

// Symbolic links ("name|target" in -lhd- members) are a Unix-tool convention: of the black
// boxes only bsdtar restores them.
TEST(InteropLinks, BsdtarRestoresSymbolicLinks)
{
    if (!installed(Tool::Bsdtar))
        GTEST_SKIP() << "bsdtar is not installed";
    for (int headerLevel = 0; headerLevel <= 2; ++headerLevel) {
        testsupport::TempFolder tmp;
        lzh::HeaderWriteOptions ho;
        ho.level = headerLevel;
        lzh::VectorSink sink;
        lzh::ArchiveWriter w(sink, ho);
        const Bytes data = lzhtest::textBytes(3000, 65);
        MemberHeader f;
        f.path = "dir/file1";
        f.originalSize = data.size();
        lzh::MemorySource src(data);
        ASSERT_EQ(w.addFile(f, src, {}), Status::Ok);
        MemberHeader l;
        l.path = "dir/sub/symlink1";
        l.linkTarget = "../file1";
        ASSERT_EQ(w.addEntry(l), Status::Ok);
        ASSERT_EQ(w.finish(), Status::Ok);
        const std::string archive =
            tmp.writeFile("l.lzh", std::string(sink.bytes().begin(), sink.bytes().end()));
        const std::string out = tmp.at("out");
        fs::create_directory(out);
        std::string log;
        ASSERT_EQ(run("bsdtar -xf '" + archive + "' -C '" + out + "'", log, tmp), 0) << log;
        const fs::path link = fs::path(out) / "dir/sub/symlink1";
        ASSERT_TRUE(fs::is_symlink(link)) << "header level " << headerLevel;
        EXPECT_EQ(fs::read_symlink(link), "../file1");
    }
}

} // namespace
