// archive_reader_test.cpp - ArchiveReader on archives assembled from hand-built headers:
// finding an archive behind a stub full of decoy method strings (past 64 KiB, not past
// 1 MiB), empty archives, members of unknown methods among good ones, CRC and
// truncation errors from extract(), and the end of the walk.
#include "header_builder.h"

#include "lzh/archive_reader.h"

#include <gtest/gtest.h>

namespace {

using lzh::Status;
using lzhtest::BaseFields;
using lzhtest::Bytes;
using lzhtest::bytesOf;

// A level-2 -lh0- member holding `data`, with a correct data CRC.
Bytes storedMember(const std::string &name, const std::string &data,
                   const std::string &method = "-lh0-")
{
    BaseFields f;
    f.method = method;
    // Both sizes are the length of `data`, because a stored member is not compressed. With another
    // method id the header still frames the bytes correctly, so a walk can step over them.
    f.packedSize = f.originalSize = data.size();
    f.dataCrc =
        lzh::crc16Update(0, reinterpret_cast<const std::uint8_t *>(data.data()), data.size());
    // The CRC extension comes with the name extension (type 0x01), which carries the path the
    // tests compare against.
    Bytes member = lzhtest::level2(f, {lzhtest::headerCrcExt(), {0x01, bytesOf(name)}});
    member.insert(member.end(), data.begin(), data.end());
    return member;
}

// Joins the parts with nothing between them, so an offset in the result is the sum of the sizes
// before it; the tests rely on this to know where a member starts.
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A stub that mentions method ids the way self-extractors do, among bytes that are not
// headers: "-lhd-" in text, a -lh5- id with a level byte that cannot be one.
Bytes stubOf(std::size_t size)
{
    Bytes stub(size, 0x90);
    // The third decoy holds a zero byte, so its length of 11 is given explicitly; built from the
    // bare literal, the string would end after its first byte.
    const std::string decoys[] = {"MZ usage: -lhd- directories", "xx-lh5-xxxxxxxxxxxxxxxxxxxxxxx",
                                  std::string("\x10\x00-lh0-\x01\x02\x03\x04", 11)};
    std::size_t at = 0;
    // Decoys go in every 4000 bytes. The 64-byte margin is longer than any of them, so a copy
    // stays inside the stub. A size of 70000 puts the last one at 68000, beyond 64 KiB; a size of
    // 5000 gets two, at 0 and 4000.
    while (at + 64 < size) {
        for (const std::string &d : decoys) {
            std::copy(d.begin(), d.end(), stub.begin() + static_cast<std::ptrdiff_t>(at));
            at += 4000;
            // The outer condition is tested once per round of decoys, so the position must be
            // checked again before the next copy.
            if (at + 64 >= size)
                break;
        }
    }
    return stub;
}

// What one walk yields. `open` and `end` are separate, so a test can tell an archive that was not
// found from one that broke off after some members.
struct Listing {
    Status open = Status::Ok;
    std::uint64_t offset = 0;
    std::vector<lzh::MemberHeader> members;
    Status end = Status::Ok;
};

// Opens the reader and collects headers until the end or the first error. Members read before an
// error are kept; when open() fails, the other fields keep their defaults, so `end` is still Ok.
Listing list(lzh::ArchiveReader &reader)
{
    Listing l;
    l.open = reader.open();
    if (l.open != Status::Ok)
        return l;
    l.offset = reader.archiveOffset();
    for (;;) {
        lzh::MemberHeader m;
        bool atEnd = false;
        l.end = reader.next(m, atEnd);
        if (l.end != Status::Ok || atEnd)
            return l;
        l.members.push_back(m);
    }
}

// Returns whatever reached the sink even when extraction fails, with the result in `status`, so
// tests can check both the error and the data handed over.
std::string extracted(lzh::ArchiveReader &reader, const lzh::MemberHeader &m, Status &status)
{
    lzh::VectorSink sink;
    status = reader.extract(m, sink);
    return {sink.bytes().begin(), sink.bytes().end()};
}

TEST(ArchiveReader, FindsTheArchiveBehindAStubPast64KiB)
{
    constexpr std::size_t kStubSize = 70000;
    const Bytes file = concat({stubOf(kStubSize), storedMember("readme.txt", "hello"), Bytes{0}});
    lzh::MemorySource source(file);
    lzh::ArchiveReader reader(source);
    const Listing l = list(reader);
    ASSERT_EQ(l.open, Status::Ok);
    // The offset must be the stub's exact size: a smaller one would mean a decoy had been taken
    // for a header.
    EXPECT_EQ(l.offset, kStubSize);
    ASSERT_EQ(l.members.size(), 1u);
    EXPECT_EQ(l.members[0].path, "readme.txt");
    Status s = Status::Ok;
    EXPECT_EQ(extracted(reader, l.members[0], s), "hello");
    EXPECT_EQ(s, Status::Ok);
}

TEST(ArchiveReader, DoesNotLookPastTheScanLimit)
{
    const Bytes file =
        concat({stubOf(lzh::kArchiveScanLimit + 100), storedMember("late.txt", "late"), Bytes{0}});
    lzh::MemorySource source(file);
    lzh::ArchiveReader reader(source);
    EXPECT_EQ(reader.open(), Status::NoArchive);
}

TEST(ArchiveReader, TellsEmptyArchivesFromNone)
{
    // A lone zero byte is an end marker, hence an archive without members. An empty file, or a
    // stub with decoys alone, has no archive at all.
    const Bytes marker{0};
    lzh::MemorySource empty(marker);
    lzh::ArchiveReader emptyReader(empty);
    const Listing l = list(emptyReader);
    EXPECT_EQ(l.open, Status::Ok);
    EXPECT_TRUE(l.members.empty());

    const Bytes nothing;
    lzh::MemorySource none(nothing);
    lzh::ArchiveReader noneReader(none);
    EXPECT_EQ(noneReader.open(), Status::NoArchive);

    const Bytes junk = stubOf(5000);
    lzh::MemorySource junkSource(junk);
    lzh::ArchiveReader junkReader(junkSource);
    EXPECT_EQ(junkReader.open(), Status::NoArchive);
}

TEST(ArchiveReader, ListsUnknownMethodsAndExtractsTheMembersAroundThem)
{
    // The unknown member sits in the middle, so reaching "c" shows that its data was skipped by
    // size. The text after the marker must not be read as a header.
    const Bytes file =
        concat({storedMember("a", "first"), storedMember("b", "?????", "-zz9-"),
                storedMember("c", "third"), Bytes{0}, bytesOf("junk after the end marker")});
    lzh::MemorySource source(file);
    lzh::ArchiveReader reader(source);
    const Listing l = list(reader);
    ASSERT_EQ(l.end, Status::Ok);
    ASSERT_EQ(l.members.size(), 3u);
    EXPECT_EQ(l.members[1].methodId, "-zz9-");
    EXPECT_EQ(l.members[1].method, lzh::Method::Unknown);
    Status s = Status::Ok;
    // Extraction starts after the walk has finished, so extract() has to find the data from the
    // header it is given, not from the walk's position.
    EXPECT_EQ(extracted(reader, l.members[0], s), "first");
    EXPECT_EQ(s, Status::Ok);
    extracted(reader, l.members[1], s);
    EXPECT_EQ(s, Status::Unsupported);
    EXPECT_EQ(extracted(reader, l.members[2], s), "third");
    EXPECT_EQ(s, Status::Ok);
}

TEST(ArchiveReader, EndsAtTheEndOfTheFileWithoutAMarker)
{
    // The file stops exactly at a member boundary, which counts as a normal end. A cut inside a
    // member's data is an error instead.
    const Bytes file = concat({storedMember("a", "no marker follows")});
    lzh::MemorySource source(file);
    lzh::ArchiveReader reader(source);
    const Listing l = list(reader);
    EXPECT_EQ(l.end, Status::Ok);
    EXPECT_EQ(l.members.size(), 1u);
}

TEST(ArchiveReader, ReportsCorruptAndMissingData)
{
    Bytes file = concat({storedMember("a", "payload"), Bytes{0}});
    // The file ends in 'a', 'd' and the marker, so size - 3 is the 'a' of "payload". The header
    // stays intact and only the data CRC can fail.
    file[file.size() - 3] ^= 0x01; // one data byte
    lzh::MemorySource source(file);
    lzh::ArchiveReader reader(source);
    const Listing l = list(reader);
    ASSERT_EQ(l.members.size(), 1u);
    Status s = Status::Ok;
    EXPECT_EQ(extracted(reader, l.members[0], s).size(), 7u); // all of it is handed over
    EXPECT_EQ(s, Status::BadCrc);

    const Bytes member = storedMember("cut", "a longer payload");
    // Drops 4 of the 16 data bytes. The header is whole, so the member is still listed before the
    // walk reports the cut.
    const Bytes cut(member.begin(), member.end() - 4);
    lzh::MemorySource cutSource(cut);
    lzh::ArchiveReader cutReader(cutSource);
    const Listing c = list(cutReader);
    ASSERT_EQ(c.members.size(), 1u);
    EXPECT_EQ(c.end, Status::Truncated); // the walk says the archive was cut, not that it ended
    extracted(cutReader, c.members[0], s);
    EXPECT_EQ(s, Status::Truncated);
}

TEST(ArchiveReader, StopsWalkingAtABrokenHeader)
{
    Bytes second = storedMember("b", "two");
    // The method id starts at offset 2 of the header, so this overwrites its leading '-'.
    second[2] = 'x'; // no method id
    const Bytes file =
        concat({storedMember("a", "one"), second, storedMember("c", "three"), Bytes{0}});
    lzh::MemorySource source(file);
    lzh::ArchiveReader reader(source);
    const Listing l = list(reader);
    EXPECT_EQ(l.members.size(), 1u);
    EXPECT_EQ(l.end, Status::BadHeader);
    // Another next() after the error must fail too, rather than resume at the third member.
    lzh::MemberHeader m;
    bool atEnd = false;
    EXPECT_NE(reader.next(m, atEnd), Status::Ok);
}

} // namespace
