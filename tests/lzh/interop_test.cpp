// interop_test.cpp - archives this engine writes, opened by other archivers run as black boxes
// (bsdtar, 7-Zip, unar/lsar): every written method, header level and several compression
// levels, with folders, empty files, Japanese names, an incompressible member and one of
// several megabytes; each tool must list every name and extract every file byte for byte.
// A tool that is not installed skips its cases.
#include "case_name.h"
#include "lzh/archive_writer.h"
#include "sample_data.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lzh::MemberHeader;
using lzh::Method;
using lzh::Status;
using lzhtest::Bytes;

struct Entry {
    std::string path; // ends with '/' for a folder entry
    Bytes data;
};

const std::vector<Entry> &entries()
{
    static const std::vector<Entry> list = {
        {"docs/", {}},
        {"日本語フォルダ/", {}},
        {"docs/text.txt", lzhtest::textBytes(100000, 61)},
        {"docs/empty.txt", {}},
        {"日本語フォルダ/テスト.bin", lzhtest::binaryBytes(40000, 62)},
        {"表.txt", {'h', 'y', 'o', 'u', '\n'}},
        {"noise.bin", lzhtest::randomBytes(50000, 63)},
        {"same.bin", lzhtest::sameBytes(200000, 0x20)},
        // The last piece is one byte: a block of one literal ends the stream.
        {"big/multi.bin", lzhtest::mixedBytes(3 * lzh::kEncodeChunkSize + 1, 64)},
    };
    return list;
}

enum class Tool { Bsdtar, SevenZip, Unar };

struct InteropCase {
    std::string what;
    Method method;
    int level;
    int headerLevel;
    lzh::NameEncoding encoding;
    Tool tool;
};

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
    for (const Entry &e : entries()) {
        MemberHeader m;
        m.mtime = 1704067200;
        if (e.path.ends_with('/')) {
            m.path = e.path.substr(0, e.path.size() - 1);
            EXPECT_EQ(w.addEntry(m), Status::Ok);
            continue;
        }
        m.path = e.path;
        m.originalSize = e.data.size();
        m.unixMode = 0100644;
        lzh::MemorySource src(e.data);
        EXPECT_EQ(w.addFile(m, src, eo), Status::Ok) << e.path;
    }
    EXPECT_EQ(w.finish(), Status::Ok);
    return sink.bytes();
}

// Runs a shell command, its standard output to `output`; returns the exit status.
int run(const std::string &command, std::string &output, const testsupport::TempFolder &tmp)
{
    const std::string captured = tmp.at("stdout.txt");
    const int rc = std::system((command + " > '" + captured + "' 2>&1").c_str());
    output = testsupport::readFile(captured);
    return rc;
}

bool installed(Tool t)
{
    const std::string probe = std::string("command -v ") + toolName(t) + " > /dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

// lsar/unar guess the name charset of the whole archive from its first names and get short
// UTF-8 names wrong; they are told the charset the archive was written in.
std::string unarEncoding(const InteropCase &c)
{
    return c.encoding == lzh::NameEncoding::Cp932 ? "shift_jis" : "utf-8";
}

std::string listCommand(const InteropCase &c, const std::string &archive)
{
    switch (c.tool) {
    case Tool::Bsdtar:
        return "bsdtar -tf '" + archive + "'";
    case Tool::SevenZip:
        return "7zz l -slt -ba '" + archive + "'";
    case Tool::Unar:
        return "lsar -e " + unarEncoding(c) + " '" + archive + "'";
    }
    return {};
}

std::string extractCommand(const InteropCase &c, const std::string &archive, const std::string &dir)
{
    switch (c.tool) {
    case Tool::Bsdtar:
        return "bsdtar -xf '" + archive + "' -C '" + dir + "'";
    case Tool::SevenZip:
        return "7zz x -y -o'" + dir + "' '" + archive + "'";
    case Tool::Unar:
        return "unar -q -D -f -e " + unarEncoding(c) + " -o '" + dir + "' '" + archive + "'";
    }
    return {};
}

std::vector<InteropCase> interopCases()
{
    std::vector<InteropCase> cases;
    for (Tool tool : {Tool::Bsdtar, Tool::SevenZip, Tool::Unar}) {
        const std::string t = std::string(toolName(tool)) + " ";
        for (Method m : {Method::Lh0, Method::Lh5, Method::Lh6, Method::Lh7})
            for (int h = 0; h <= 2; ++h)
                cases.push_back(
                    {t + std::string(lzh::methodId(m)) + " header level " + std::to_string(h), m,
                     lzh::kDefaultLevel, h, lzh::NameEncoding::Utf8, tool});
        for (Method m : {Method::Lh5, Method::Lh6, Method::Lh7})
            for (int level : {lzh::kMinLevel, lzh::kMaxLevel})
                cases.push_back(
                    {t + std::string(lzh::methodId(m)) + " level " + std::to_string(level), m,
                     level, 2, lzh::NameEncoding::Utf8, tool});
        // 7-Zip shows CP932 names as mojibake (it reads neither the twins nor the code page).
        if (tool != Tool::SevenZip)
            cases.push_back({t + "CP932 names", Method::Lh5, lzh::kDefaultLevel, 2,
                             lzh::NameEncoding::Cp932, tool});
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

    std::string listing;
    ASSERT_EQ(run(listCommand(c, archive), listing, tmp), 0) << listing;
    for (const Entry &e : entries()) {
        const std::string name =
            e.path.ends_with('/') ? e.path.substr(0, e.path.size() - 1) : e.path;
        EXPECT_NE(listing.find(name), std::string::npos) << name << " not listed:\n" << listing;
    }

    const std::string out = tmp.at("out");
    fs::create_directory(out);
    std::string log;
    ASSERT_EQ(run(extractCommand(c, archive, out), log, tmp), 0) << log;
    std::set<std::string> expectedFiles;
    for (const Entry &e : entries()) {
        const fs::path p = fs::path(out) / fs::path(e.path);
        if (e.path.ends_with('/')) {
            EXPECT_TRUE(fs::is_directory(p)) << e.path;
            continue;
        }
        expectedFiles.insert(e.path);
        const std::string text = testsupport::readFile(p);
        const Bytes got(text.begin(), text.end());
        EXPECT_TRUE(got == e.data)
            << e.path << ": " << got.size() << " bytes extracted, " << e.data.size() << " stored";
    }
    // Nothing else appears (no mangled duplicates of the Japanese names).
    std::set<std::string> files;
    for (const auto &f : fs::recursive_directory_iterator(out))
        if (f.is_regular_file())
            files.insert(fs::relative(f.path(), out).string());
    EXPECT_EQ(files, expectedFiles);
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
        const Bytes text = lzhtest::textBytes(3000, 65);
        MemberHeader f;
        f.path = "dir/file1";
        f.originalSize = text.size();
        lzh::MemorySource src(text);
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
