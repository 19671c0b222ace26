// packer_test.cpp - the in-memory packer gives exactly the bytes the engine's encodeStream gives,
// for files around the piece size, with one encoder reused from file to file, and stores what does
// not shrink; the worker pool hands results back in order, with the same bytes, for any number of
// workers (files of several pieces shared among them too); a large file encoded in pieces by the
// workers gives encodeStream's bytes, CRC and give-up decision, reports progress on the calling
// thread, and leaves the packer usable after giving up, failing to read or writing, or being
// cancelled. Files may also be fed one by one (as a walk finds them) and some dropped.
#include "commands/packer.h"

#include "case_name.h"
#include "temp_folder.h"

#include "lzh/crc16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>

namespace {

std::string sampleText(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    static const char *const kWords[] = {"archive ", "member ", "header ", "level ",
                                         "窓 ",      "block ",  "\n"};
    std::string text;
    while (text.size() < size) {
        text += kWords[random() % 7];
    }
    text.resize(size);
    return text;
}

lzh::ByteBuffer viaEncodeStream(const std::string &data, lzh::Method method, bool &stored)
{
    lzh::MemorySource in(
        std::span(reinterpret_cast<const std::uint8_t *>(data.data()), data.size()));
    lzh::VectorSink out;
    lzh::EncodeResult result;
    lzh::EncodeOptions options;
    options.method = method;
    options.expectedSize = data.size();
    EXPECT_EQ(lzh::encodeStream(options, in, out, result), lzh::Status::Ok);
    stored = result.grew || data.empty();
    return {out.bytes().begin(), out.bytes().end()};
}

std::string noiseOf(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string noise(size, '\0');
    for (char &c : noise) {
        c = static_cast<char>(random());
    }
    return noise;
}

std::span<const std::uint8_t> bytesOf(const std::string &data)
{
    return {reinterpret_cast<const std::uint8_t *>(data.data()), data.size()};
}

// A progress callback that never stops the work.
bool goOn(std::uint64_t)
{
    return true;
}

unlha::DiskItem itemFor(const std::string &path, std::size_t size)
{
    unlha::DiskItem item;
    item.diskPath = path;
    item.size = size;
    return item;
}

TEST(Packer, GivesTheBytesOfEncodeStreamWithOneEncoderForEveryFile)
{
    testsupport::TempFolder temp;
    lzh::EncodeOptions options;
    options.method = lzh::Method::Lh7;
    lzh::ChunkEncoder encoder(options);
    const std::size_t piece = lzh::kEncodeChunkSize;
    for (const std::size_t size :
         {std::size_t{1}, piece - 1, piece, piece + 1, 3 * piece + piece / 2, std::size_t{100}}) {
        const std::string data = sampleText(size, static_cast<unsigned>(size));
        const std::string path = temp.writeFile("f" + std::to_string(size), data);
        const unlha::PackedFile packed =
            unlha::packFile(itemFor(path, size), false, options.method, &encoder, goOn);
        ASSERT_EQ(packed.status, lzh::Status::Ok);
        bool stored = false;
        const lzh::ByteBuffer expected = viaEncodeStream(data, options.method, stored);
        EXPECT_EQ(packed.originalSize, size);
        EXPECT_EQ(packed.crc,
                  lzh::crc16Update(0, reinterpret_cast<const std::uint8_t *>(data.data()), size));
        if (stored) {
            EXPECT_EQ(packed.method, lzh::Method::Lh0) << size;
        } else {
            EXPECT_EQ(packed.method, lzh::Method::Lh7) << size;
            EXPECT_EQ(packed.packed, expected) << "size " << size;
        }
    }
}

TEST(Packer, StoresWhatDoesNotShrinkAndReportsMissingFiles)
{
    testsupport::TempFolder temp;
    const std::string noise = noiseOf(70000, 7);
    const std::string path = temp.writeFile("noise", noise);
    lzh::EncodeOptions options;
    lzh::ChunkEncoder encoder(options);
    const unlha::PackedFile packed =
        unlha::packFile(itemFor(path, noise.size()), false, options.method, &encoder, goOn);
    EXPECT_EQ(packed.method, lzh::Method::Lh0);
    EXPECT_EQ(std::string(packed.packed.begin(), packed.packed.end()), noise);

    const unlha::PackedFile missing =
        unlha::packFile(itemFor(temp.at("gone"), 5), false, options.method, &encoder, goOn);
    EXPECT_TRUE(missing.error == std::errc::no_such_file_or_directory) << missing.error.message();
}

TEST(Packer, ResultsComeInOrderForAnyNumberOfWorkers)
{
    testsupport::TempFolder temp;
    std::vector<unlha::DiskItem> items;
    std::vector<std::string> contents;
    // Growing and then shrinking, so that a worker's read buffer, kept from file to file, also
    // holds a smaller file after a larger one.
    for (int i = 0; i < 30; ++i) {
        const std::string data = sampleText(static_cast<std::size_t>(i < 15 ? i : 30 - i) * 3001,
                                            static_cast<unsigned>(i));
        items.push_back(itemFor(temp.writeFile("f" + std::to_string(i), data), data.size()));
        contents.push_back(data);
    }
    // Files of several pieces, whose pieces the workers share: one that shrinks, one that is
    // stored (noise), among the small ones; and a stored file of one piece.
    const std::size_t piece = lzh::kEncodeChunkSize;
    const std::string text = sampleText(2 * piece + piece / 2, 41);
    const std::string noise = noiseOf(piece + piece / 2, 42);
    const std::string smallNoise = noiseOf(100000, 43);
    items.insert(items.begin() + 10, itemFor(temp.writeFile("text", text), text.size()));
    contents.insert(contents.begin() + 10, text);
    items.insert(items.begin() + 16, itemFor(temp.writeFile("sn", smallNoise), smallNoise.size()));
    contents.insert(contents.begin() + 16, smallNoise);
    items.insert(items.begin() + 20, itemFor(temp.writeFile("noise", noise), noise.size()));
    contents.insert(contents.begin() + 20, noise);
    std::vector<const unlha::DiskItem *> pointers;
    for (const unlha::DiskItem &item : items) {
        pointers.push_back(&item);
    }
    std::vector<lzh::ByteBuffer> first;
    std::vector<lzh::Method> firstMethods;
    for (const unsigned workers : {1u, 3u, 16u}) {
        unlha::Packer packer(pointers, false, lzh::EncodeOptions{}, workers);
        for (std::size_t i = 0; i < items.size(); ++i) {
            unlha::PackedFile packed = packer.take(i, goOn);
            EXPECT_EQ(packed.originalSize, items[i].size);
            if (workers == 1) {
                bool stored = false;
                const lzh::ByteBuffer encoded =
                    viaEncodeStream(contents[i], lzh::Method::Lh5, stored);
                EXPECT_EQ(packed.packed,
                          stored ? lzh::ByteBuffer(contents[i].begin(), contents[i].end())
                                 : encoded)
                    << "file " << i;
                first.push_back(packed.packed);
                firstMethods.push_back(packed.method);
            } else {
                EXPECT_EQ(packed.packed, first[i]) << workers << " workers, file " << i;
                EXPECT_EQ(packed.method, firstMethods[i]) << workers << " workers, file " << i;
            }
            packer.recycle(std::move(packed));
        }
    }
    // Fed one file at a time while results are being taken, as files come from a folder
    // walk, with every third file dropped (never taken): the rest come out the same. Taken
    // a few files behind, or only once all are fed (files fed while the workers are busy
    // wait in a batch that taking must hand over); made with two workers and allowed all
    // of them halfway, as a walk does once it ends.
    for (const unsigned workers : {1u, 3u, 16u}) {
        for (const std::size_t behind : {std::size_t{4}, items.size()}) {
            for (const bool allowedLater : {false, true}) {
                unlha::Packer packer(false, lzh::EncodeOptions{},
                                     allowedLater ? std::min(2u, workers) : workers);
                const auto takeOrDrop = [&](std::size_t i) {
                    if (i % 3 == 1) {
                        packer.drop(i);
                        return;
                    }
                    unlha::PackedFile packed = packer.take(i, goOn);
                    EXPECT_EQ(packed.packed, first[i])
                        << workers << " workers fed" << (allowedLater ? " (2 at first)" : "")
                        << ", taken " << behind << " behind, file " << i;
                    EXPECT_EQ(packed.method, firstMethods[i])
                        << workers << " workers fed" << (allowedLater ? " (2 at first)" : "")
                        << ", taken " << behind << " behind, file " << i;
                    packer.recycle(std::move(packed));
                };
                for (std::size_t i = 0; i < items.size(); ++i) {
                    EXPECT_EQ(packer.add(items[i]), i);
                    if (allowedLater && i == items.size() / 2) {
                        packer.allowWorkers(workers);
                    }
                    if (i >= behind) {
                        takeOrDrop(i - behind);
                    }
                }
                for (std::size_t i = items.size() - behind; i < items.size(); ++i) {
                    takeOrDrop(i);
                }
            }
        }
    }
}

// A take whose progress says no gives its file up (Cancelled) and leaves the packer at work on
// the files after it: a file of several pieces at the slowest level, given up before it was
// started or while its pieces are being encoded (on the workers, or on this thread without
// them); the small and the large file after it come out as from a packer never cancelled.
TEST(Packer, AFileGivenUpIsCancelledAndTheFilesAfterItStillComeOut)
{
    testsupport::TempFolder temp;
    const std::size_t piece = lzh::kEncodeChunkSize;
    std::vector<unlha::DiskItem> items;
    for (const std::size_t size : {5 * piece + 123, std::size_t{20000}, 3 * piece}) {
        const std::string data = sampleText(size, static_cast<unsigned>(size));
        items.push_back(itemFor(temp.writeFile("f" + std::to_string(size), data), size));
    }
    std::vector<const unlha::DiskItem *> pointers;
    for (const unlha::DiskItem &item : items) {
        pointers.push_back(&item);
    }
    lzh::EncodeOptions options;
    options.level = lzh::kMaxLevel;
    std::vector<lzh::ByteBuffer> expected;
    unlha::Packer reference(pointers, false, options, 1);
    for (std::size_t i = 0; i < items.size(); ++i) {
        expected.push_back(reference.take(i, goOn).packed);
    }
    for (const unsigned workers : {1u, 4u}) {
        for (const int yesAnswers : {0, 2}) {
            SCOPED_TRACE(std::to_string(workers) + " workers, given up after " +
                         std::to_string(yesAnswers) + " questions");
            unlha::Packer packer(pointers, false, options, workers);
            int asked = 0;
            unlha::PackedFile given =
                packer.take(0, [&](std::uint64_t) { return asked++ < yesAnswers; });
            EXPECT_EQ(given.status, lzh::Status::Cancelled);
            EXPECT_EQ(asked, yesAnswers + 1) << "not asked again once the answer was no";
            packer.recycle(std::move(given));
            for (std::size_t i = 1; i < items.size(); ++i) {
                unlha::PackedFile packed = packer.take(i, goOn);
                EXPECT_EQ(packed.status, lzh::Status::Ok) << "file " << i;
                EXPECT_EQ(packed.packed, expected[i]) << "file " << i;
                packer.recycle(std::move(packed));
            }
        }
    }
}

// --- a large file in pieces ---

constexpr std::size_t kPiece = lzh::kEncodeChunkSize;

lzh::EncodeOptions optionsFor(lzh::Method method, std::uint64_t expectedSize)
{
    lzh::EncodeOptions options;
    options.method = method;
    options.expectedSize = expectedSize;
    return options;
}

// What encodeLarge gave: status, result, bytes, and every progress value with whether it came
// on the calling thread.
struct LargeRun {
    lzh::Status status = lzh::Status::Ok;
    lzh::EncodeResult result;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint64_t> progress;
    bool progressOnCaller = true;
};

LargeRun encodeLarge(unlha::Packer &packer, const lzh::EncodeOptions &options, lzh::ByteSource &in,
                     std::uint64_t cancelAfter = UINT64_MAX)
{
    LargeRun run;
    lzh::VectorSink out;
    const std::thread::id caller = std::this_thread::get_id();
    run.status = packer.encodeLarge(options, in, out, run.result, [&](std::uint64_t done) {
        run.progress.push_back(done);
        run.progressOnCaller = run.progressOnCaller && std::this_thread::get_id() == caller;
        return done < cancelAfter;
    });
    run.bytes = out.bytes();
    return run;
}

LargeRun encodeLarge(unlha::Packer &packer, const lzh::EncodeOptions &options,
                     const std::string &data)
{
    lzh::MemorySource in(bytesOf(data));
    return encodeLarge(packer, options, in);
}

// encodeStream's bytes for `data`: what every packer must give for it.
std::vector<std::uint8_t> streamBytes(const lzh::EncodeOptions &options, const std::string &data)
{
    lzh::MemorySource in(bytesOf(data));
    lzh::VectorSink out;
    lzh::EncodeResult ignored;
    EXPECT_EQ(lzh::encodeStream(options, in, out, ignored), lzh::Status::Ok);
    return out.bytes();
}

// A file as the packer reads it: in order only, or also at offsets on several threads
// (`atOffsets`); it may end at `endsAt` (shrunk since its size was taken), fail on a read
// reaching `failAt`, or have the `rewritten` bytes before every piece changed once the piece
// before has read them (every read at an offset but the first gives them inverted: the file
// rewritten in place while it is packed).
class TestFile final : public lzh::ByteSource, public lzh::ConcurrentSource {
public:
    TestFile(const std::string &data, bool atOffsets) : m_data(data), m_atOffsets(atOffsets) {}
    std::size_t endsAt = SIZE_MAX;
    std::size_t failAt = SIZE_MAX;
    std::size_t rewritten = 0;

    lzh::Status read(std::uint8_t *dst, std::size_t capacity, std::size_t &gotSize) override
    {
        const lzh::Status status = readConcurrently(m_next, dst, capacity, gotSize);
        m_next += gotSize;
        return status;
    }
    lzh::ConcurrentSource *concurrent() override { return m_atOffsets ? this : nullptr; }
    lzh::Status readConcurrently(std::uint64_t offset, std::uint8_t *dst, std::size_t capacity,
                                 std::size_t &gotSize) override
    {
        const std::size_t end = std::min(m_data.size(), endsAt);
        gotSize = offset < end ? std::min<std::size_t>(capacity, end - offset) : 0;
        if (offset + gotSize > failAt) {
            gotSize = 0;
            return lzh::Status::IoError;
        }
        std::memcpy(dst, m_data.data() + offset, gotSize);
        if (offset != 0) {
            for (std::size_t i = 0; i < std::min(gotSize, rewritten); ++i) {
                dst[i] = static_cast<std::uint8_t>(~dst[i]);
            }
        }
        return lzh::Status::Ok;
    }

private:
    const std::string &m_data;
    bool m_atOffsets;
    std::size_t m_next = 0;
};

struct PiecesCase {
    std::string what;
    std::size_t size;
    lzh::Method method;
};

class LargeFile : public testing::TestWithParam<PiecesCase> {};

TEST_P(LargeFile, PiecesOnAnyNumberOfWorkersGiveTheBytesOfEncodeStream)
{
    const PiecesCase &c = GetParam();
    const std::string data = sampleText(c.size, static_cast<unsigned>(c.size));
    const lzh::EncodeOptions options = optionsFor(c.method, data.size());
    lzh::MemorySource in(bytesOf(data));
    lzh::VectorSink expected;
    lzh::EncodeResult expectedResult;
    ASSERT_EQ(lzh::encodeStream(options, in, expected, expectedResult), lzh::Status::Ok);
    ASSERT_FALSE(expectedResult.grew);
    for (const bool atOffsets : {true, false}) {
        for (const unsigned workers : {1u, 2u, 8u}) {
            SCOPED_TRACE(std::to_string(workers) + " workers, read " +
                         (atOffsets ? "at offsets" : "in order"));
            unlha::Packer packer({}, false, options, workers, true);
            TestFile file(data, atOffsets);
            const LargeRun run = encodeLarge(packer, options, file);
            ASSERT_EQ(run.status, lzh::Status::Ok);
            EXPECT_EQ(run.bytes, expected.bytes());
            EXPECT_EQ(run.result.crc, expectedResult.crc);
            EXPECT_EQ(run.result.readSize, data.size());
            EXPECT_EQ(run.result.writtenSize, expected.bytes().size());
            EXPECT_FALSE(run.result.grew);
            EXPECT_TRUE(run.progressOnCaller);
            EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end()));
            ASSERT_FALSE(run.progress.empty());
            EXPECT_EQ(run.progress.back(), data.size());
        }
    }
}

struct ChangedFileCase {
    std::string what;
    std::size_t size;   // when listed
    std::size_t endsAt; // what is left of it when read
    bool rewritten;     // the window before every piece changes between its two reads
};

class LargeFileChanged : public testing::TestWithParam<ChangedFileCase> {};

// What is stored of a file that changed while read is what was read, with its CRC, in the
// bytes encodeStream gives for it, the pieces laid out by the size it had when listed.
TEST_P(LargeFileChanged, IsStoredAsRead)
{
    const ChangedFileCase &c = GetParam();
    const std::string data = sampleText(c.size, 21);
    const lzh::Method method = lzh::Method::Lh7;
    const lzh::EncodeOptions options = optionsFor(method, data.size());
    const std::string read = data.substr(0, c.endsAt);
    const std::vector<std::uint8_t> expected = streamBytes(options, read);
    for (const bool atOffsets : {true, false}) {
        if (c.rewritten && !atOffsets) {
            continue; // read in order, nothing is read twice
        }
        for (const unsigned workers : {1u, 4u}) {
            SCOPED_TRACE(std::to_string(workers) + " workers, read " +
                         (atOffsets ? "at offsets" : "in order"));
            unlha::Packer packer({}, false, options, workers, true);
            TestFile file(data, atOffsets);
            file.endsAt = c.endsAt;
            file.rewritten = c.rewritten ? lzh::encodeDictionarySize(method) : 0;
            const LargeRun run = encodeLarge(packer, options, file);
            ASSERT_EQ(run.status, lzh::Status::Ok);
            EXPECT_EQ(run.bytes, expected);
            EXPECT_EQ(run.result.readSize, read.size());
            EXPECT_EQ(run.result.crc, lzh::crc16Update(0, bytesOf(read).data(), read.size()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LargeFileChanged,
    testing::Values(ChangedFileCase{"empty", 0, 0, false},
                    ChangedFileCase{"shrunk within a piece", 4 * kPiece + 5,
                                    2 * kPiece + kPiece / 2, false},
                    ChangedFileCase{"shrunk to a piece's end", 4 * kPiece + 5, 2 * kPiece, false},
                    ChangedFileCase{"shrunk to nothing", 4 * kPiece + 5, 0, false},
                    ChangedFileCase{"rewritten in place", 4 * kPiece + 5, 4 * kPiece + 5, true},
                    ChangedFileCase{"rewritten and shrunk", 4 * kPiece + 5, 3 * kPiece + 9, true}),
    testsupport::NameFromWhat());

INSTANTIATE_TEST_SUITE_P(
    Sizes, LargeFile,
    testing::Values(
        PiecesCase{"one piece less a byte", kPiece - 1, lzh::Method::Lh7},
        PiecesCase{"exactly three pieces", 3 * kPiece, lzh::Method::Lh7},
        PiecesCase{"three pieces and a byte", 3 * kPiece + 1, lzh::Method::Lh7},
        PiecesCase{"a piece and less than a window", kPiece + 1000, lzh::Method::Lh7},
        PiecesCase{"lh5 pieces", 2 * kPiece + kPiece / 2, lzh::Method::Lh5},
        PiecesCase{"lh6 pieces", 2 * kPiece + 77, lzh::Method::Lh6},
        PiecesCase{"the longest input of whole pieces", lzh::kFinePiecesAbove, lzh::Method::Lh5},
        PiecesCase{"a long input ending in a byte", lzh::kFinePiecesAbove + 1, lzh::Method::Lh7},
        PiecesCase{"a long input ending in a short quarter piece",
                   lzh::kFinePiecesAbove + 3 * kPiece + lzh::kFinePieceSize / 2 + 7,
                   lzh::Method::Lh5}),
    testsupport::NameFromWhat());

TEST(LargeFile, GivesUpLikeEncodeStreamOnDataThatDoesNotShrink)
{
    const std::string noise = noiseOf(5 * kPiece + 3, 11);
    for (const std::uint64_t expected : {std::uint64_t{noise.size()}, lzh::kUnknownSize}) {
        const lzh::EncodeOptions options = optionsFor(lzh::Method::Lh5, expected);
        lzh::MemorySource in(bytesOf(noise));
        lzh::VectorSink sink;
        lzh::EncodeResult reference;
        ASSERT_EQ(lzh::encodeStream(options, in, sink, reference), lzh::Status::Ok);
        ASSERT_TRUE(reference.grew);
        for (const unsigned workers : {1u, 4u}) {
            unlha::Packer packer({}, false, options, workers, true);
            const LargeRun run = encodeLarge(packer, options, noise);
            EXPECT_EQ(run.status, lzh::Status::Ok);
            EXPECT_TRUE(run.result.grew)
                << workers << " workers, size known: " << (expected != lzh::kUnknownSize);
            // After giving up with pieces in flight, the same packer encodes the next file right.
            const std::string text = sampleText(2 * kPiece + 5, 3);
            const lzh::EncodeOptions next = optionsFor(lzh::Method::Lh5, text.size());
            lzh::MemorySource textIn(bytesOf(text));
            lzh::VectorSink textExpected;
            lzh::EncodeResult ignored;
            ASSERT_EQ(lzh::encodeStream(next, textIn, textExpected, ignored), lzh::Status::Ok);
            EXPECT_EQ(encodeLarge(packer, next, text).bytes, textExpected.bytes())
                << workers << " workers";
        }
    }
}

// A source that fails with IoError once `failAt` bytes have been read.
class FailingSource final : public lzh::ByteSource {
public:
    FailingSource(const std::string &data, std::size_t failAt) : m_data(data), m_failAt(failAt) {}
    lzh::Status read(std::uint8_t *dst, std::size_t capacity, std::size_t &gotSize) override
    {
        gotSize = std::min(capacity, m_failAt - m_next);
        if (gotSize == 0) {
            return lzh::Status::IoError;
        }
        std::memcpy(dst, m_data.data() + m_next, gotSize);
        m_next += gotSize;
        return lzh::Status::Ok;
    }

private:
    const std::string &m_data;
    std::size_t m_failAt;
    std::size_t m_next = 0;
};

TEST(LargeFile, ReadErrorsAndCancellingStopWithTheirStatusAndLeaveThePackerUsable)
{
    const std::string text = sampleText(6 * kPiece, 5);
    const lzh::EncodeOptions options = optionsFor(lzh::Method::Lh7, text.size());
    const std::vector<std::uint8_t> expected = streamBytes(options, text);
    for (const unsigned workers : {1u, 3u}) {
        unlha::Packer packer({}, false, options, workers, true);
        FailingSource failing(text, 2 * kPiece + kPiece / 2);
        EXPECT_EQ(encodeLarge(packer, options, failing).status, lzh::Status::IoError)
            << workers << " workers";
        TestFile failingAtOffsets(text, true);
        failingAtOffsets.failAt = 2 * kPiece + kPiece / 2;
        EXPECT_EQ(encodeLarge(packer, options, failingAtOffsets).status, lzh::Status::IoError)
            << workers << " workers, read at offsets";

        // Refused half-way through the first piece: on the calling thread within it, on
        // the workers once it is joined.
        lzh::MemorySource again(bytesOf(text));
        const LargeRun cancelled = encodeLarge(packer, options, again, kPiece / 2);
        EXPECT_EQ(cancelled.status, lzh::Status::Cancelled) << workers << " workers";
        ASSERT_FALSE(cancelled.progress.empty());
        EXPECT_EQ(std::count_if(cancelled.progress.begin(), cancelled.progress.end(),
                                [](std::uint64_t done) { return done >= kPiece / 2; }),
                  1)
            << "stops at the first refusal";
        if (workers == 1) {
            EXPECT_LT(cancelled.progress.back(), kPiece) << "within the piece";
        } else {
            EXPECT_EQ(cancelled.progress.back(), kPiece);
        }

        EXPECT_EQ(encodeLarge(packer, options, text).bytes, expected) << workers << " workers";
    }
}

// A sink that takes `room` bytes and fails with IoError on the write that would exceed them.
class FailingSink final : public lzh::ByteSink {
public:
    explicit FailingSink(std::size_t room) : m_room(room) {}
    lzh::Status write(const std::uint8_t *, std::size_t size) override
    {
        if (size > m_room) {
            return lzh::Status::IoError;
        }
        m_room -= size;
        return lzh::Status::Ok;
    }

private:
    std::size_t m_room;
};

// A failure of the output must come back as the call's status, early or at the very end,
// with the pieces in flight on the workers dropped.
TEST(LargeFile, WriteErrorsStopWithTheirStatusAndLeaveThePackerUsable)
{
    const std::string text = sampleText(6 * kPiece, 7);
    const lzh::EncodeOptions options = optionsFor(lzh::Method::Lh5, text.size());
    const std::vector<std::uint8_t> expected = streamBytes(options, text);
    const std::size_t total = expected.size();
    for (const unsigned workers : {1u, 4u}) {
        unlha::Packer packer({}, false, options, workers, true);
        for (const std::size_t failAt : {std::size_t{0}, total / 2, total - 1}) {
            lzh::MemorySource source(bytesOf(text));
            FailingSink sink(failAt);
            lzh::EncodeResult result;
            EXPECT_EQ(packer.encodeLarge(options, source, sink, result, {}), lzh::Status::IoError)
                << workers << " workers, failing at " << failAt;
        }
        EXPECT_EQ(encodeLarge(packer, options, text).bytes, expected) << workers << " workers";
    }
}

} // namespace
