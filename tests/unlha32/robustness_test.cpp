// robustness_test.cpp - what gets in the way of a command without being its input's fault:
// members whose sizes disagree, files that shrink or grow while they are packed.
#include "library_support.h"

#include "lzh/archive_writer.h"
#include "lzh/crc16.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace unlhatest;

class Robustness : public testing::Test {
protected:
    testsupport::TempFolder temp;
    fs::path root = temp.path();
    fs::path archive = root / "arc.lzh";

    std::string q(const fs::path &path) const { return quote(path.string()); }
    std::string base(const fs::path &folder) const { return quote(folder.string() + "/"); }
};

// An archive of one stored member "hello" whose header says `packed` bytes follow: the data
// is "hello" and then packed - 5 bytes more.
void writeStoredMember(const fs::path &file, std::uint64_t packed)
{
    const std::string original = "hello";
    std::vector<std::uint8_t> data(original.begin(), original.end());
    data.resize(packed, 'X');
    lzh::MemberHeader member;
    member.path = "hello.txt";
    member.method = lzh::Method::Lh0;
    member.methodId = "-lh0-";
    member.originalSize = original.size();
    member.packedSize = packed;
    member.dataCrc = lzh::crc16Update(0, data.data(), original.size());
    lzh::VectorSink sink;
    lzh::ArchiveWriter writer(sink);
    ASSERT_EQ(writer.addPacked(member, data), lzh::Status::Ok);
    ASSERT_EQ(writer.finish(), lzh::Status::Ok);
    writeBytes(file, sink.bytes());
}

TEST_F(Robustness, AStoredMemberWithMoreDataThanItsSizeIsReportedAsInconsistent)
{
    writeStoredMember(archive, 9);
    const RunResult t = run("t " + q(archive));
    EXPECT_EQ(t.code, UNLHA_WARNING) << t.report;
    EXPECT_NE(t.report.find("hello.txt: inconsistent member: 9 bytes stored for an original of 5"),
              std::string::npos)
        << t.report;
    EXPECT_EQ(t.report.find("all OK"), std::string::npos) << t.report;

    const fs::path out = root / "out";
    const RunResult x = run("x " + q(archive) + " " + base(out));
    EXPECT_EQ(x.code, UNLHA_WARNING) << x.report;
    EXPECT_NE(x.report.find("hello.txt: inconsistent member"), std::string::npos) << x.report;
    EXPECT_EQ(testsupport::readFile(out / "hello.txt"), "hello") << "the original size is kept";

    writeStoredMember(archive, 5); // the sizes agree: nothing to say
    EXPECT_EQ(run("t " + q(archive)).code, UNLHA_OK);
}

// --- files that change while they are packed ---

// Deterministic bytes that compress (a counter in text), `size` of them.
std::string fileContent(std::size_t size)
{
    std::string text;
    text.reserve(size + 32);
    for (std::size_t i = 0; text.size() < size; ++i) {
        text += std::to_string(i * 2654435761u % 100000) + ",";
    }
    text.resize(size);
    return text;
}

enum class Change { Truncate, Append };
enum class When { ItemBegins, FirstProgress };

struct ChangingFile {
    std::string name;
    std::size_t size;   // small files are read whole, large ones (over 16 MiB) in pieces
    std::string method; // -o switch
    When when;          // the moment the file is changed, seen from the progress callback
    Change change;
};

// Changes the file once, at the notification `when` asks for (the library calls back on the
// thread that reads the file: with -jp1 nothing reads ahead of it).
struct Changer {
    fs::path file;
    When when;
    Change change;
    bool done = false;

    static void UNLHA_CALL onProgress(void *context, int kind, const ExtractingInfo *)
    {
        auto *self = static_cast<Changer *>(context);
        const int wanted =
            self->when == When::ItemBegins ? UNLHA_NOTIFY_ITEM_BEGIN : UNLHA_NOTIFY_PROGRESS;
        if (self->done || kind != wanted) {
            return;
        }
        self->done = true;
        if (self->change == Change::Truncate) {
            fs::resize_file(self->file, kChangedSize);
        } else {
            std::ofstream(self->file, std::ios::binary | std::ios::app)
                << std::string(kChangedSize, 'z');
        }
    }
    static constexpr std::size_t kChangedSize = 64 << 10;
};

class ChangingFiles : public Robustness, public testing::WithParamInterface<ChangingFile> {};

TEST_P(ChangingFiles, AreStoredAsReadAndReportedWithAWarning)
{
    const ChangingFile &c = GetParam();
    const fs::path src = root / "src";
    const std::string content = fileContent(c.size);
    writeText(src / "f.bin", content);
    Changer changer{src / "f.bin", c.when, c.change};
    const Library &lib = Library::get();
    ASSERT_NE(lib.setProgressCallback, nullptr);
    lib.setProgressCallback(&Changer::onProgress, &changer);
    const RunResult added =
        run("a -jp1 -o" + c.method + " " + q(archive) + " " + base(src) + " f.bin");
    lib.setProgressCallback(nullptr, nullptr);
    ASSERT_TRUE(changer.done);

    EXPECT_EQ(added.code, UNLHA_WARNING) << added.report;
    const std::vector<ReadMember> members = readArchive(archive);
    ASSERT_EQ(members.size(), 1u);
    const ReadMember &m = members[0];
    EXPECT_EQ(m.status, lzh::Status::Ok);
    const std::string now = testsupport::readFile(src / "f.bin");
    // What was stored is what was read: a prefix of the file as it was before (shrinking) or
    // as it is now (growing), and the report says so with the sizes.
    const std::string &source = c.change == Change::Truncate ? content : now;
    ASSERT_LE(m.data.size(), source.size());
    EXPECT_TRUE(m.data == source.substr(0, m.data.size())) << "stored bytes differ from the file's";
    EXPECT_EQ(m.header.originalSize, m.data.size());
    const bool shrank = c.change == Change::Truncate;
    if (shrank) {
        EXPECT_LT(m.data.size(), content.size());
    } else {
        EXPECT_GE(m.data.size(), content.size());
    }
    const std::string warning = std::string(shrank ? "shrank" : "grew") + " while being packed (" +
                                std::to_string(content.size()) + " bytes when listed, " +
                                std::to_string(now.size()) + " now); the " +
                                std::to_string(m.data.size()) + " bytes read are stored";
    EXPECT_NE(added.report.find(src.string() + "/f.bin: " + warning), std::string::npos)
        << added.report;
    EXPECT_NE(added.report.find("f.bin  " + std::to_string(m.data.size()) + " -> " +
                                std::to_string(m.header.packedSize) + " bytes"),
              std::string::npos)
        << "the added line gives what was stored:\n"
        << added.report;
}

constexpr std::size_t kLarge = (16u << 20) + (3u << 20);

INSTANTIATE_TEST_SUITE_P(
    Robustness, ChangingFiles,
    testing::Values(
        ChangingFile{"SmallTruncatedBeforeItIsRead", 300000, "5", When::ItemBegins,
                     Change::Truncate},
        ChangingFile{"SmallExtendedBeforeItIsRead", 300000, "5", When::ItemBegins, Change::Append},
        ChangingFile{"LargeTruncatedWhileRead", kLarge, "5", When::FirstProgress, Change::Truncate},
        ChangingFile{"LargeExtendedWhileRead", kLarge, "5", When::FirstProgress, Change::Append},
        ChangingFile{"LargeStoredTruncatedWhileRead", kLarge, "0", When::FirstProgress,
                     Change::Truncate}),
    [](const testing::TestParamInfo<ChangingFile> &info) { return info.param.name; });

} // namespace
