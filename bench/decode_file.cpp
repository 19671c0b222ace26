// decode_file.cpp - lzh_decode_file: the decoding side of the side-by-side comparison.
//   lzh_decode_file pack IN OUT.lzh [lh5|lh6|lh7]   one member holding IN, default level
//   lzh_decode_file test ARCHIVE.lzh [REPEATS]      extract every member to nothing, check
//                                                   CRCs, print the best time and MB/s
// The archive is read into memory first, so the figure is the decoder's, not the disk's.
#include "lzh/archive_reader.h"
#include "lzh/archive_writer.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes the size from the end offset, then reads everything in one call. A path that cannot be
// opened gives an empty vector, the same as an empty file, so callers see no separate error.
Bytes readAll(const char *path)
{
    Bytes bytes;
    if (std::FILE *f = std::fopen(path, "rb")) {
        std::fseek(f, 0, SEEK_END);
        bytes.resize(static_cast<std::size_t>(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        // Trims the buffer to the count actually read, so a short read leaves no zero bytes at the
        // end.
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
    }
    return bytes;
}

class DiscardSink final : public lzh::ByteSink {
public:
    lzh::Status write(const std::uint8_t *, std::size_t size) override
    {
        // Adds up across calls, so one sink passed to every extract holds the total for the whole
        // archive.
        written += size;
        return lzh::Status::Ok;
    }
    std::uint64_t written = 0;
};

int pack(const char *inPath, const char *outPath, const char *methodName)
{
    const Bytes original = readAll(inPath);
    lzh::MemorySource in(original);
    lzh::VectorSink out;
    lzh::ArchiveWriter writer(out);
    lzh::MemberHeader member;
    // The stored name is fixed and does not depend on inPath.
    member.path = "data";
    member.originalSize = original.size();
    lzh::EncodeOptions options;
    // Method ids carry a dash on both sides: "lh5" becomes "-lh5-".
    options.method = lzh::methodFromId(std::string("-") + methodName + "-");
    if (lzh::Status s = writer.addFile(member, in, options); s != lzh::Status::Ok) {
        std::fprintf(stderr, "pack: %s\n", lzh::statusText(s));
        return 1;
    }
    if (lzh::Status s = writer.finish(); s != lzh::Status::Ok) {
        std::fprintf(stderr, "pack: %s\n", lzh::statusText(s));
        return 1;
    }
    // Opened only after finish succeeds, so a failed encode leaves an existing file at outPath
    // untouched.
    std::ofstream file(outPath, std::ios::binary);
    file.write(reinterpret_cast<const char *>(out.bytes().data()),
               static_cast<std::streamsize>(out.bytes().size()));
    return file ? 0 : 1;
}

int test(const char *path, int repeats)
{
    const Bytes archive = readAll(path);
    double best = 1e30;
    std::uint64_t total = 0;
    for (int r = 0; r < repeats; ++r) {
        // Each pass gets its own source, reader and sink over the same bytes, so it starts from
        // the beginning with a zero count.
        lzh::MemorySource source(archive);
        lzh::ArchiveReader reader(source);
        if (reader.open() != lzh::Status::Ok)
            return 1;
        DiscardSink sink;
        // Starts after open, so the time covers the walk over the headers and the extraction only.
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            lzh::MemberHeader m;
            bool atEnd = false;
            if (lzh::Status s = reader.next(m, atEnd); s != lzh::Status::Ok || atEnd)
                break;
            if (lzh::Status s = reader.extract(m, sink); s != lzh::Status::Ok) {
                std::fprintf(stderr, "%s: %s\n", m.path.c_str(), lzh::statusText(s));
                return 1;
            }
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The fastest pass is kept, as it is the one least disturbed by other work on the machine.
        best = std::min(best, seconds);
        // Assigned, not added: the rate compares one pass's bytes with one pass's time.
        total = sink.written;
    }
    // MB means 1,000,000 bytes: 50,000,000 bytes in 0.25 s prints 200.0 MB/s.
    std::printf("%.4f s %.1f MB/s (%llu bytes)\n", best, static_cast<double>(total) / best / 1e6,
                static_cast<unsigned long long>(total));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "pack") == 0)
        return pack(argv[2], argv[3], argc >= 5 ? argv[4] : "lh5");
    if (argc >= 3 && std::strcmp(argv[1], "test") == 0)
        return test(argv[2], argc >= 4 ? std::atoi(argv[3]) : 5);
    std::fprintf(
        stderr,
        "usage: lzh_decode_file pack IN OUT.lzh [lh5|lh6|lh7] | test ARCHIVE.lzh [REPEATS]\n");
    // 2 marks a wrong command line, while 1 comes from a pack or test that failed.
    return 2;
}
