// archive_writer_test.cpp - archives written member by member and read back by the engine's
// reader: every written method at every header level on every content kind, directories and
// links, the stored fallback, members copied byte for byte, the end marker and truncation,
// files that turn out shorter than stated, progress and cancelling.
#include "case_name.h"
#include "lzh/archive_reader.h"
#include "lzh/archive_writer.h"
#include "lzh/crc16.h"
#include "sample_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lzh::MemberHeader;
using lzh::Method;
using lzh::Status;
using lzhtest::Bytes;

struct Entry {
    std::string path;
    Bytes data;
};

// Contents chosen to reach different paths: no data, a single byte that cannot shrink, one long
// run, text, noise, and a file that crosses an encoder chunk boundary. Two of the paths also need
// names beyond ASCII to survive. The expectation for stored members below depends on these names.
std::vector<Entry> sampleEntries()
{
    return {
        {"empty.txt", {}},
        {"one.bin", {0x7F}},
        {"same.bin", lzhtest::sameBytes(40000, 0)},
        {"docs/text.txt", lzhtest::textBytes(120000, 51)},
        {"docs/日本語/ノイズ.bin", lzhtest::randomBytes(30000, 52)},
        {"big/mixed.bin", lzhtest::mixedBytes(lzh::kEncodeChunkSize + 65537, 53)},
    };
}

// Leaves the method, CRC and packed size unset, since the writer works them out. `size` is what
// the caller claims, and one test passes a wrong value on purpose. The mode is a regular file with
// rw-r--r--.
MemberHeader fileHeader(const std::string &path, std::size_t size)
{
    MemberHeader m;
    m.path = path;
    m.originalSize = size;
    m.mtime = 1704067200;
    m.unixMode = 0100644;
    return m;
}

struct Read {
    MemberHeader header;
    Bytes data;
};

// Every member of `archive` with its extracted data; fails the test on any error.
std::vector<Read> readAll(const Bytes &archive)
{
    lzh::MemorySource src(archive);
    lzh::ArchiveReader reader(src);
    // The checks here are EXPECT because ASSERT needs a function that returns void.
    EXPECT_EQ(reader.open(), Status::Ok);
    std::vector<Read> out;
    for (;;) {
        Read r;
        bool atEnd = false;
        EXPECT_EQ(reader.next(r.header, atEnd), Status::Ok);
        if (atEnd)
            break;
        // Each member is extracted before the next header is read, so this also checks that
        // extract() does not disturb the walk.
        lzh::VectorSink sink;
        EXPECT_EQ(reader.extract(r.header, sink), Status::Ok) << r.header.path;
        r.data = sink.bytes();
        out.push_back(std::move(r));
    }
    return out;
}

struct ArchiveCase {
    std::string what;
    Method method;
    int headerLevel;
};

// Pairs four methods with header levels 0 to 2, giving 12 cases. `what` gives each a readable
// label such as "-lh5- header level 1".
std::vector<ArchiveCase> archiveCases()
{
    std::vector<ArchiveCase> cases;
    for (Method m : {Method::Lh0, Method::Lh5, Method::Lh6, Method::Lh7})
        for (int level = 0; level <= 2; ++level)
            cases.push_back(
                {std::string(lzh::methodId(m)) + " header level " + std::to_string(level), m,
                 level});
    return cases;
}

class ArchiveRoundTrip : public ::testing::TestWithParam<ArchiveCase> {};

TEST_P(ArchiveRoundTrip, EveryMemberReadsBack)
{
    const ArchiveCase &c = GetParam();
    lzh::HeaderWriteOptions ho;
    ho.level = c.headerLevel;
    lzh::VectorSink sink;
    lzh::ArchiveWriter writer(sink, ho);
    lzh::EncodeOptions eo;
    eo.method = c.method;
    const auto entries = sampleEntries();
    // The directory goes first and the link last, with the files between them. The checks after
    // reading rely on this order.
    MemberHeader dir;
    dir.path = "docs/日本語";
    dir.mtime = 1704067200;
    ASSERT_EQ(writer.addEntry(dir), Status::Ok);
    for (const Entry &e : entries) {
        lzh::MemorySource src(e.data);
        ASSERT_EQ(writer.addFile(fileHeader(e.path, e.data.size()), src, eo), Status::Ok) << e.path;
    }
    MemberHeader link;
    link.path = "docs/link";
    link.linkTarget = "text.txt";
    ASSERT_EQ(writer.addEntry(link), Status::Ok);
    ASSERT_EQ(writer.finish(), Status::Ok);
    // The archive must end in the zero byte that finish() adds.
    ASSERT_EQ(sink.bytes().back(), 0) << "end marker";

    const auto read = readAll(sink.bytes());
    ASSERT_EQ(read.size(), entries.size() + 2);
    EXPECT_EQ(read.front().header.path, "docs/日本語");
    EXPECT_TRUE(read.front().header.isDirectory());
    EXPECT_EQ(read.front().header.methodId, "-lhd-");
    EXPECT_EQ(read.back().header.path, "docs/link");
    EXPECT_TRUE(read.back().header.isSymlink());
    EXPECT_EQ(read.back().header.linkTarget, "text.txt");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The directory takes index 0, so file i is read back as member i + 1.
        const Read &r = read[i + 1];
        const Entry &e = entries[i];
        EXPECT_EQ(r.header.path, e.path);
        EXPECT_TRUE(r.data == e.data) << e.path;
        // The CRC covers the original data, not the packed bytes, so the expected value is the
        // same for every method.
        EXPECT_EQ(r.header.dataCrc, lzh::crc16Update(0, e.data.data(), e.data.size()));
        // Empty and incompressible members are stored; everything else shrinks.
        const bool stored = c.method == Method::Lh0 || e.data.empty() ||
                            e.path.ends_with("ノイズ.bin") || e.path == "one.bin";
        // A member that was stored must say so in its header, whatever method was asked for;
        // otherwise a reader would try to decode raw bytes.
        EXPECT_EQ(r.header.methodId, stored ? "-lh0-" : std::string(lzh::methodId(c.method)))
            << e.path;
        if (!stored) {
            EXPECT_LT(r.header.packedSize, e.data.size()) << e.path;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(MethodsAndLevels, ArchiveRoundTrip, ::testing::ValuesIn(archiveCases()),
                         testsupport::NameFromWhat{});

TEST(ArchiveWriter, CopiedMembersKeepTheirBytes)
{
    // A source archive with several members at two header levels.
    lzh::VectorSink first;
    {
        lzh::ArchiveWriter w(first);
        for (const Entry &e : sampleEntries()) {
            lzh::MemorySource src(e.data);
            ASSERT_EQ(w.addFile(fileHeader(e.path, e.data.size()), src, {}), Status::Ok);
        }
        ASSERT_EQ(w.finish(), Status::Ok);
    }
    const Bytes &a = first.bytes();
    const auto members = readAll(a);

    // Copy every other member, then add a new one.
    lzh::VectorSink second;
    // This level applies to the headers the second writer builds itself. Copied members must keep
    // the header they came with.
    lzh::HeaderWriteOptions level1;
    level1.level = 1;
    lzh::ArchiveWriter w(second, level1);
    lzh::MemorySource archive(a);
    std::vector<Bytes> copied;
    // Of the six sample entries this takes 0, 2 and 4: the empty file, the long run and the noise.
    // Both a member without data and stored ones are therefore copied.
    for (std::size_t i = 0; i < members.size(); i += 2) {
        const MemberHeader &m = members[i].header;
        // The expected bytes run from the start of the header to the end of the data, so a rebuilt
        // header would show up as a difference.
        copied.emplace_back(a.begin() + static_cast<long>(m.headerOffset),
                            a.begin() + static_cast<long>(m.endOffset()));
        ASSERT_EQ(w.copyMember(archive, m), Status::Ok);
    }
    const Bytes fresh = lzhtest::textBytes(5000, 54);
    lzh::MemorySource src(fresh);
    ASSERT_EQ(w.addFile(fileHeader("fresh.txt", fresh.size()), src, {}), Status::Ok);
    ASSERT_EQ(w.finish(), Status::Ok);

    const Bytes &b = second.bytes();
    const auto again = readAll(b);
    ASSERT_EQ(again.size(), copied.size() + 1);
    for (std::size_t i = 0; i < copied.size(); ++i) {
        const MemberHeader &m = again[i].header;
        // Offsets are taken from the new archive's own headers, because skipping members has moved
        // the copies. Comparing raw bytes is stricter than comparing extracted data.
        EXPECT_TRUE(Bytes(b.begin() + static_cast<long>(m.headerOffset),
                          b.begin() + static_cast<long>(m.endOffset())) == copied[i])
            << m.path;
        // Copy i came from entry 2 * i of the source.
        EXPECT_TRUE(again[i].data == members[2 * i].data) << m.path;
    }
    EXPECT_EQ(again.back().header.level, 1);
    EXPECT_TRUE(again.back().data == fresh);

    // A member whose data runs past the end of its archive is refused.
    MemberHeader broken = members.back().header;
    // The data starts after a header, so a packed size equal to the whole archive must end beyond
    // it.
    broken.packedSize = a.size();
    // This writer is already finished, and that error takes precedence over the bad range. The new
    // writer below is needed to see Truncated.
    EXPECT_EQ(w.copyMember(archive, broken), Status::IoError) << "after finish";
    lzh::VectorSink third;
    lzh::ArchiveWriter w3(third);
    EXPECT_EQ(w3.copyMember(archive, broken), Status::Truncated);
}

TEST(ArchiveWriter, FinishTruncatesWhatWasThereBefore)
{
    lzh::VectorSink sink;
    // Far longer than the archive that replaces it, so old bytes would remain after the marker if
    // finish() did not cut the sink.
    const Bytes junk(500000, 0xEE);
    ASSERT_EQ(sink.write(junk.data(), junk.size()), Status::Ok);
    // Writing moved the position to the end; the archive has to start at 0 to overwrite the old
    // content.
    ASSERT_EQ(sink.seek(0), Status::Ok);
    lzh::ArchiveWriter w(sink);
    const Bytes text = lzhtest::textBytes(20000, 55);
    lzh::MemorySource src(text);
    ASSERT_EQ(w.addFile(fileHeader("t.txt", text.size()), src, {}), Status::Ok);
    ASSERT_EQ(w.finish(), Status::Ok);
    const auto read = readAll(sink.bytes());
    ASSERT_EQ(read.size(), 1u);
    // The sink must end one byte after the last member, and that byte is the end marker.
    EXPECT_EQ(sink.bytes().size(), read[0].header.endOffset() + 1);
    // A finished writer refuses further members, since anything added now would land after the end
    // marker.
    EXPECT_EQ(w.addFile(fileHeader("late", 0), src, {}), Status::IoError);
}

TEST(ArchiveWriter, StoredFallbackOverwritesTheCompressedAttempt)
{
    // Noise after a compressible start: the attempt runs long before it gives up.
    Bytes data = lzhtest::textBytes(200, 56);
    // Two chunks of noise outweigh what the 200 bytes of text save, so the compressed form is not
    // worth keeping and the member must be stored.
    const Bytes noise = lzhtest::randomBytes(2 * lzh::kEncodeChunkSize, 57);
    data.insert(data.end(), noise.begin(), noise.end());
    lzh::VectorSink sink;
    lzh::ArchiveWriter w(sink);
    lzh::MemorySource src(data);
    lzh::EncodeOptions eo;
    eo.method = Method::Lh7;
    eo.level = 1;
    ASSERT_EQ(w.addFile(fileHeader("n.bin", data.size()), src, eo), Status::Ok);
    const Bytes small = {1, 2, 3};
    lzh::MemorySource src2(small);
    // A second member shows that the writer's position is right after the fallback. It has to
    // start where the stored data ends, not where the abandoned attempt had got to.
    ASSERT_EQ(w.addFile(fileHeader("after", small.size()), src2, eo), Status::Ok);
    ASSERT_EQ(w.finish(), Status::Ok);
    const auto read = readAll(sink.bytes());
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].header.methodId, "-lh0-");
    EXPECT_TRUE(read[0].data == data);
    EXPECT_TRUE(read[1].data == small);
    // Checks that no bytes of the attempt are left beyond the end marker.
    EXPECT_EQ(sink.bytes().size(), read[1].header.endOffset() + 1);
}

TEST(ArchiveWriter, AFileShorterThanStatedGetsItsRealSize)
{
    const Bytes text = lzhtest::textBytes(10000, 58);
    // Runs at each header level because the size must come out right in every header layout.
    for (int level = 0; level <= 2; ++level) {
        lzh::HeaderWriteOptions ho;
        ho.level = level;
        lzh::VectorSink sink;
        lzh::ArchiveWriter w(sink, ho);
        lzh::MemorySource src(text);
        // The header claims 15000 bytes but the source gives 10000. The writer must accept this
        // and record the real count, which is only known once the source runs out.
        ASSERT_EQ(w.addFile(fileHeader("shrunk.txt", text.size() + 5000), src, {}), Status::Ok);
        ASSERT_EQ(w.finish(), Status::Ok);
        const auto read = readAll(sink.bytes());
        ASSERT_EQ(read.size(), 1u) << "level " << level;
        EXPECT_EQ(read[0].header.originalSize, text.size()) << "level " << level;
        EXPECT_TRUE(read[0].data == text) << "level " << level;
    }
}

TEST(ArchiveWriter, ProgressRisesAndCancelStops)
{
    const Bytes data = lzhtest::mixedBytes(3 * lzh::kEncodeChunkSize, 59);
    lzh::VectorSink sink;
    lzh::ArchiveWriter w(sink);
    lzh::MemorySource src(data);
    std::vector<std::uint64_t> seen;
    ASSERT_EQ(w.addFile(fileHeader("p.bin", data.size()), src, {},
                        [&](std::uint64_t done) {
                            // Returning true lets the work go on. The values are running totals,
                            // so they must not fall, though repeats are allowed, and the last must
                            // equal the full size.
                            seen.push_back(done);
                            return true;
                        }),
              Status::Ok);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), data.size());

    // The first source has been read to its end, so the cancelled run gets a new one over the same
    // data.
    lzh::MemorySource again(data);
    EXPECT_EQ(
        w.addFile(fileHeader("q.bin", data.size()), again, {}, [](std::uint64_t) { return false; }),
        Status::Cancelled);
}

} // namespace
