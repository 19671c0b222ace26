// fuzz_seed_export.cpp - turns the LZH corpus into seed inputs for the fuzz targets, written
// as <out>/<target>/<name> in each target's input layout: the small archives as they are
// (archive, header), every small compressed member (the decoder targets), the data of small
// members with a method and level each (roundtrip), and a few command lines (command_line).
// Run by CTest before the replays.
#include "fuzz_input.h"

#include "lzh/archive_reader.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Command lines as the component and the tool write them: every command, switches of every
// kind, quoting, a base folder and wildcards.
constexpr std::string_view kCommandLines[] = {
    "a -r2 -x1 -jl9 -o7 \"out dir/a.lzh\" \"base/\" \"*.txt\" sub/b.bin",
    "u -a1 -c1 -h1 -jc932 a.lzh base/ x",
    "x -m1 -c1 -jp4 a.lzh \"target folder/\" \"say \"\"hi\"\".txt\"",
    "e -x0 -n1 A.LZH out/ *.c",
    "l -jc65001 a.lzh",
    "v a.lzh *",
    "t a.lzh \"-dash\"",
    "d a.lzh one two",
    "s -gx10 -gw1 -gr\"setup me.exe\" a.lzh out/",
    "a \"\" a.lzh \"\" -o0 -jp0",
};

// The target a method's streams feed, and the selector byte it needs in front (or -1).
struct TargetOf {
    const char *name;
    int selector;
};

bool targetOf(lzh::Method method, TargetOf &out)
{
    switch (method) {
    case lzh::Method::Lh1:
        out = {"lh1", -1};
        return true;
    case lzh::Method::Lzs:
        out = {"lzs", -1};
        return true;
    case lzh::Method::Lz5:
        out = {"lz5", -1};
        return true;
    case lzh::Method::Lh4:
        out = {"static_huffman", 0};
        return true;
    case lzh::Method::Lh5:
        out = {"static_huffman", 1};
        return true;
    case lzh::Method::Lh6:
        out = {"static_huffman", 2};
        return true;
    case lzh::Method::Lh7:
        out = {"static_huffman", 3};
        return true;
    default:
        return false;
    }
}

bool writeFile(const fs::path &dir, const std::string &name, const Bytes &bytes)
{
    if (bytes.size() > lzhfuzz::kMaxSeedSize)
        return true;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool writeSeed(const fs::path &outDir, lzh::Method method, const std::string &name,
               std::uint64_t originalSize, const Bytes &packed)
{
    TargetOf target;
    if (!targetOf(method, target) || originalSize > lzhfuzz::kMaxOriginalSize)
        return true;
    Bytes seed;
    if (target.selector >= 0)
        seed.push_back(static_cast<std::uint8_t>(target.selector));
    for (std::size_t i = 0; i < lzhfuzz::kSizePrefix; ++i)
        seed.push_back(static_cast<std::uint8_t>(originalSize >> (8 * i)));
    seed.insert(seed.end(), packed.begin(), packed.end());
    return writeFile(outDir / target.name, name, seed);
}

// A roundtrip input: method and level selectors, two cut points (a third and two thirds
// of the way), then the data.
bool writeRoundTripSeed(const fs::path &outDir, const std::string &name, int index,
                        const Bytes &data)
{
    Bytes seed = {static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index / 4), 85, 170};
    seed.insert(seed.end(), data.begin(), data.end());
    return writeFile(outDir / "roundtrip", name, seed);
}

Bytes readAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string flatName(const fs::path &relative)
{
    std::string name = relative.generic_string();
    for (char &c : name)
        if (c == '/')
            c = '_';
    return name;
}

bool exportArchive(const fs::path &file, const std::string &name, const fs::path &outDir)
{
    const Bytes bytes = readAll(file);
    if (!writeFile(outDir / "archive", name, bytes) || !writeFile(outDir / "header", name, bytes))
        return false;
    lzh::MemorySource source(bytes);
    lzh::ArchiveReader reader(source);
    if (reader.open() != lzh::Status::Ok)
        return true;
    for (int index = 0;; ++index) {
        lzh::MemberHeader m;
        bool atEnd = false;
        if (reader.next(m, atEnd) != lzh::Status::Ok || atEnd)
            return true;
        if (m.endOffset() > bytes.size())
            continue;
        const std::string seedName = name + "_" + std::to_string(index);
        const Bytes packed(bytes.begin() + static_cast<std::ptrdiff_t>(m.dataOffset),
                           bytes.begin() + static_cast<std::ptrdiff_t>(m.endOffset()));
        if (!writeSeed(outDir, m.method, seedName, m.originalSize, packed))
            return false;
        lzh::VectorSink data;
        if (m.originalSize <= lzhfuzz::kMaxSeedSize && reader.extract(m, data) == lzh::Status::Ok &&
            !writeRoundTripSeed(outDir, seedName, index, data.bytes()))
            return false;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seed_export LZH-CORPUS-DIR OUT-DIR\n");
        return 2;
    }
    const fs::path corpus(argv[1]);
    const fs::path outDir(argv[2]);
    for (const auto &entry : fs::recursive_directory_iterator(corpus / "archives"))
        if (entry.is_regular_file() &&
            !exportArchive(entry.path(), flatName(fs::relative(entry.path(), corpus)), outDir))
            return 1;
    // The raw streams all decode to the same 18,092-byte text.
    const std::pair<const char *, lzh::Method> streams[] = {
        {"lh1.bin", lzh::Method::Lh1}, {"lh5.bin", lzh::Method::Lh5},
        {"lh6.bin", lzh::Method::Lh6}, {"lh7.bin", lzh::Method::Lh7},
        {"lz5.bin", lzh::Method::Lz5}, {"lzs.bin", lzh::Method::Lzs}};
    for (const auto &[file, method] : streams)
        if (!writeSeed(outDir, method, std::string("stream_") + file, 18092,
                       readAll(corpus / "streams" / file)))
            return 1;
    for (std::size_t i = 0; i < std::size(kCommandLines); ++i) {
        const std::string_view line = kCommandLines[i];
        if (!writeFile(outDir / "command_line", "line_" + std::to_string(i),
                       Bytes(line.begin(), line.end())))
            return 1;
    }
    return 0;
}
