// fuzz_archive.cpp - libFuzzer target: ArchiveReader on the input as a whole file: open
// (which scans for a header), walk, and extract every member into one sink that refuses
// more than kMaxOriginalSize bytes in all, so headers claiming gigabytes cost little.
#include "fuzz_input.h"

#include "lzh/archive_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    lzh::MemorySource source({data, size});
    lzh::ArchiveReader reader(source);
    if (reader.open() != lzh::Status::Ok)
        return 0;
    lzhfuzz::BoundedSink sink(lzhfuzz::kMaxOriginalSize);
    for (int i = 0; i < 256; ++i) {
        lzh::MemberHeader member;
        bool atEnd = false;
        if (reader.next(member, atEnd) != lzh::Status::Ok || atEnd)
            break;
        const std::uint64_t before = sink.written();
        const lzh::Status s = reader.extract(member, sink);
        // A directory entry has no data whatever its size fields say.
        const std::uint64_t expected = member.method == lzh::Method::Lhd ? 0 : member.originalSize;
        if (s == lzh::Status::Ok && sink.written() - before != expected)
            lzhfuzz::invariantBroken();
        if (s == lzh::Status::IoError)
            break; // the sink is full (nothing else here can fail to write)
    }
    return 0;
}
