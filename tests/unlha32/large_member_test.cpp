// large_member_test.cpp - files above the library's in-memory limit (16 MiB), which are cut
// into pieces of 1 MiB compressed by the workers and joined into one stream: the archive's
// bytes are the same for any -jp, the stream decodes in the engine and in bsdtar, what does
// not shrink is stored, and a member of 4 GiB and more keeps its 64-bit sizes.
#include "library_support.h"

#include "lzh/crc16.h"

#include <gtest/gtest.h>

#include <random>
#include <unistd.h>

namespace {

using namespace unlhatest;

constexpr std::size_t kMiB = std::size_t{1} << 20;

std::string textOf(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) {
        text +=
            "line " + std::to_string(random() % 5000) + " of a large member, piece after piece\n";
    }
    text.resize(size);
    return text;
}

std::string noiseOf(std::size_t size)
{
    std::mt19937 random(99);
    std::string noise(size, '\0');
    for (char &c : noise) {
        c = static_cast<char>(random());
    }
    return noise;
}

class LargeMembers : public testing::Test {
protected:
    testsupport::TempFolder temp;
    fs::path src = temp.path() / "src";
    fs::path archive = temp.path() / "arc.lzh";

    std::string addLine(const std::string &switches) const
    {
        return "a " + switches + " " + quote(archive.string()) + " " + quote(src.string() + "/") +
               " *";
    }
};

TEST_F(LargeMembers, PiecesGiveTheSameArchiveForAnyNumberOfWorkersAndDecodeEverywhere)
{
    // One file ending on a piece boundary, the smallest file cut into pieces (its last piece is
    // one byte), and noise that is stored; a small file between them goes the in-memory way.
    writeText(src / "a-boundary.txt", textOf(17 * kMiB, 1));
    writeText(src / "b-small.txt", textOf(5000, 2));
    writeText(src / "c-limit-and-a-byte.txt", textOf(16 * kMiB + 1, 3));
    writeText(src / "d-noise.bin", noiseOf(17 * kMiB + 5));
    std::vector<std::uint8_t> first;
    for (const char *workers : {"-jp1", "-jp2", "-jp8"}) {
        fs::remove(archive);
        const RunResult r = run(addLine(workers));
        ASSERT_EQ(r.code, UNLHA_OK) << r.report;
        if (!first.empty()) {
            EXPECT_EQ(readBytes(archive), first) << workers;
            continue;
        }
        first = readBytes(archive);
        const std::vector<ReadMember> members = readArchive(archive);
        ASSERT_EQ(members.size(), 4u);
        for (const ReadMember &m : members) {
            EXPECT_EQ(m.status, lzh::Status::Ok) << m.header.path;
            EXPECT_EQ(m.data, testsupport::readFile(src / m.header.path)) << m.header.path;
            EXPECT_EQ(m.header.methodId, m.header.path == "d-noise.bin" ? "-lh0-" : "-lh5-")
                << m.header.path;
            // The report's sizes are the member's data, without its header.
            EXPECT_NE(r.report.find(m.header.path + "  " + std::to_string(m.header.originalSize) +
                                    " -> " + std::to_string(m.header.packedSize) + " bytes"),
                      std::string::npos)
                << r.report;
        }
    }
    if (!haveProgram("bsdtar")) {
        GTEST_SKIP() << "bsdtar is not installed";
    }
    for (const char *name : {"a-boundary.txt", "c-limit-and-a-byte.txt", "d-noise.bin"}) {
        int status = -1;
        shell("bsdtar -xOf " + quote(archive.string()) + " " + name + " | cmp -s - " +
                  quote((src / name).string()),
              &status);
        EXPECT_EQ(status, 0) << "bsdtar decodes " << name;
    }
}

// Counts what is written and keeps its last bytes, so that 4 GiB need not be held.
class TailSink final : public lzh::ByteSink {
public:
    lzh::Status write(const std::uint8_t *data, std::size_t size) override
    {
        m_size += size;
        m_tail.append(reinterpret_cast<const char *>(data), size);
        if (m_tail.size() > 64) {
            m_tail.erase(0, m_tail.size() - 64);
        }
        return lzh::Status::Ok;
    }
    std::uint64_t size() const { return m_size; }
    const std::string &tail() const { return m_tail; }

private:
    std::uint64_t m_size = 0;
    std::string m_tail;
};

TEST_F(LargeMembers, AMemberOf4GiBAndMoreKeepsItsSizesAndDecodes)
{
    // A sparse file: 4 GiB of holes and a few MiB, then a marker, so every piece count and
    // size passes 32 bits. The fast level keeps this to seconds.
    const std::string marker = "the end of a very large member";
    const std::uint64_t size = (std::uint64_t{4} << 30) + 3 * kMiB + 5 + marker.size();
    fs::create_directories(src);
    {
        std::ofstream out(src / "sparse.bin", std::ios::binary);
        out.seekp(static_cast<std::streamoff>(size - marker.size()));
        out << marker;
    }
    ASSERT_EQ(fs::file_size(src / "sparse.bin"), size);
    const RunResult r = run(addLine("-jl1 -jp2"));
    ASSERT_EQ(r.code, UNLHA_OK) << r.report;
    const std::vector<std::uint8_t> bytes = readBytes(archive);
    lzh::MemorySource source(bytes);
    lzh::ArchiveReader reader(source);
    ASSERT_EQ(reader.open(), lzh::Status::Ok);
    lzh::MemberHeader member;
    bool atEnd = true;
    ASSERT_EQ(reader.next(member, atEnd), lzh::Status::Ok);
    ASSERT_FALSE(atEnd);
    EXPECT_EQ(member.originalSize, size);
    EXPECT_EQ(member.methodId, "-lh5-");
    EXPECT_EQ(member.endOffset() + 1, bytes.size()) << "the data runs to the end marker";
    TailSink sink;
    EXPECT_EQ(reader.extract(member, sink), lzh::Status::Ok) << "decodes with the stored CRC";
    EXPECT_EQ(sink.size(), size);
    EXPECT_EQ(sink.tail().substr(sink.tail().size() - marker.size()), marker);
}

} // namespace
