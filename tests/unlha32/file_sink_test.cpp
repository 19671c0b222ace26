// file_sink_test.cpp - the archive's file sink writing on the calling thread or on a thread of
// its own: the same file from the same writes, seeks and truncations (in memory, VectorSink
// gives what the file must hold), a failed write returned by a later call, and the buffers
// waiting for the background writer dropped when the file is given up. The file source read
// at offsets by several threads at once gives the file's bytes, short only at its end.
#include "lzhfs/file_io.h"

#include "background_writer.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

using Mode = lzhfs::FileSink::Mode;

std::vector<std::uint8_t> fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> patternOf(std::size_t size, unsigned seed)
{
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = seed;
    for (std::uint8_t &byte : bytes) {
        x = x * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(x >> 24);
    }
    return bytes;
}

// Writes in pieces that straddle the sink's buffers, large ones that may go to the file as
// they are and small ones gathered before and after them, patches the start and the middle
// (as a header is patched after its member's data), cuts the end off and writes a new end.
void exercise(lzh::RandomSink &sink)
{
    const std::vector<std::uint8_t> data = patternOf(5u << 20, 7);
    const std::array<std::size_t, 5> pieces{70001, 5000, 16384, 100, 300000};
    for (std::size_t at = 0, piece = 0; at < data.size(); at += pieces[piece++ % pieces.size()]) {
        const std::size_t size = std::min(pieces[piece % pieces.size()], data.size() - at);
        ASSERT_EQ(sink.write(data.data() + at, size), lzh::Status::Ok);
    }
    const std::vector<std::uint8_t> patch = patternOf(300000, 8);
    for (const std::uint64_t at : {std::uint64_t{0}, std::uint64_t{(2u << 20) + 3}}) {
        ASSERT_EQ(sink.seek(at), lzh::Status::Ok);
        ASSERT_EQ(sink.write(patch.data(), patch.size()), lzh::Status::Ok);
    }
    ASSERT_EQ(sink.seek((3u << 20) + 11), lzh::Status::Ok);
    ASSERT_EQ(sink.truncate(), lzh::Status::Ok);
    ASSERT_EQ(sink.write(patch.data(), 1000), lzh::Status::Ok);
}

TEST(FileSink, GivesTheSameFileWritingHereOrInTheBackground)
{
    lzh::VectorSink expected;
    exercise(expected);
    for (const Mode mode : {Mode::Direct, Mode::Background}) {
        testsupport::TempFolder temp;
        const std::string path = temp.at("out");
        platform::File file;
        ASSERT_FALSE(platform::createExclusive(path, 0644, file));
        lzhfs::FileSink sink(std::move(file), mode);
        exercise(sink);
        ASSERT_EQ(sink.sync(), lzh::Status::Ok);
        EXPECT_EQ(sink.position(), expected.position());
        EXPECT_EQ(fileBytes(path), expected.bytes()) << (mode == Mode::Background);
    }
}

TEST(FileSink, AFailedWriteIsReturnedByALaterCallAndEveryCallAfter)
{
    testsupport::TempFolder temp;
    const std::string path = temp.at("read-only");
    std::ofstream(path) << "x";
    const std::vector<std::uint8_t> data = patternOf(1u << 20, 9);
    for (const Mode mode : {Mode::Direct, Mode::Background}) {
        platform::File file;
        ASSERT_FALSE(platform::openForReading(path, true, file));
        lzhfs::FileSink sink(std::move(file), mode); // every write to it fails
        (void)sink.write(data.data(), data.size());  // in the background: fails later
        EXPECT_EQ(sink.sync(), lzh::Status::IoError) << (mode == Mode::Background);
        EXPECT_TRUE(sink.lastError()) << (mode == Mode::Background);
        EXPECT_EQ(sink.write(data.data(), 1), lzh::Status::IoError);
        EXPECT_EQ(sink.truncate(), lzh::Status::IoError);
    }
    EXPECT_EQ(fileBytes(path), std::vector<std::uint8_t>{'x'});
}

// A file whose writes wait until release(), recording their offsets: the background writer's
// first write is held while the buffers behind it wait.
class HeldFile {
public:
    std::error_code writeAt(std::uint64_t offset, const void *, std::size_t) const
    {
        std::unique_lock lock(m_mutex);
        m_offsets.push_back(offset);
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        return {};
    }
    void startWriteBack(std::uint64_t, std::uint64_t) const {}

    void waitForFirstWrite() const
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_offsets.empty(); });
    }
    void release()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }
    std::vector<std::uint64_t> offsets() const
    {
        const std::lock_guard lock(m_mutex);
        return m_offsets;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable std::vector<std::uint64_t> m_offsets;
    bool m_released = false;
};

// Three buffers handed over while the first is being written: settled, all three reach the
// file in order; abandoned (an archive given up), the two waiting ones never do, and a later
// hand or settle says that the writes were given up rather than done.
TEST(BackgroundWriter, WritesWhatItWasGivenUnlessAbandoned)
{
    for (const bool abandon : {false, true}) {
        HeldFile file;
        std::error_code settled;
        std::error_code handedLater;
        {
            lzhfs::BackgroundWriter<HeldFile> writer(file);
            for (const std::uint64_t offset : {0, 100, 200}) {
                std::vector<std::uint8_t> buffer(100, 1);
                ASSERT_FALSE(writer.hand(offset, buffer));
            }
            file.waitForFirstWrite();
            if (abandon) {
                writer.abandon();
            }
            file.release();
            settled = writer.settle();
            std::vector<std::uint8_t> later(100, 2);
            handedLater = writer.hand(300, later);
            if (!abandon) {
                EXPECT_FALSE(writer.settle());
            }
        }
        const std::vector<std::uint64_t> written =
            abandon ? std::vector<std::uint64_t>{0} : std::vector<std::uint64_t>{0, 100, 200, 300};
        EXPECT_EQ(file.offsets(), written) << abandon;
        const std::error_code expected =
            abandon ? std::make_error_code(std::errc::operation_canceled) : std::error_code();
        EXPECT_EQ(settled, expected) << abandon;
        EXPECT_EQ(handedLater, expected) << abandon;
    }
}

// Four threads read the pieces of a file the way a large member's pieces are read (each with
// the window before it), interleaved, the last ones past the end.
TEST(FileSource, ReadsAtOffsetsOnSeveralThreadsAtOnce)
{
    testsupport::TempFolder temp;
    const std::string path = temp.at("in");
    const std::vector<std::uint8_t> data = patternOf((3u << 20) + 5, 11);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(data.data()),
               static_cast<std::streamsize>(data.size()));
    std::unique_ptr<lzhfs::FileSource> source;
    ASSERT_FALSE(lzhfs::openFileSource(path, true, source));
    lzh::ConcurrentSource *shared = static_cast<lzh::ByteSource &>(*source).concurrent();
    ASSERT_NE(shared, nullptr);
    constexpr std::size_t kWindow = 8192;
    constexpr std::size_t kPieceSize = 256u << 10;
    constexpr std::size_t kPieces = 16; // 4 MiB: the last few end early or hold nothing
    std::vector<std::vector<std::uint8_t>> got(kPieces);
    std::vector<lzh::Status> status(kPieces, lzh::Status::Ok);
    std::vector<std::thread> readers;
    for (std::size_t reader = 0; reader < 4; ++reader) {
        readers.emplace_back([&, reader] {
            for (std::size_t piece = reader; piece < kPieces; piece += 4) {
                const std::size_t from = piece == 0 ? 0 : piece * kPieceSize - kWindow;
                got[piece].resize(piece * kPieceSize + kPieceSize - from);
                std::size_t size = 0;
                status[piece] =
                    shared->readConcurrently(from, got[piece].data(), got[piece].size(), size);
                got[piece].resize(size);
            }
        });
    }
    for (std::thread &reader : readers) {
        reader.join();
    }
    for (std::size_t piece = 0; piece < kPieces; ++piece) {
        const std::size_t from =
            std::min(piece == 0 ? 0 : piece * kPieceSize - kWindow, data.size());
        const std::size_t to = std::min((piece + 1) * kPieceSize, data.size());
        EXPECT_EQ(status[piece], lzh::Status::Ok) << piece;
        EXPECT_TRUE(std::equal(got[piece].begin(), got[piece].end(), data.begin() + from,
                               data.begin() + to) &&
                    got[piece].size() == to - from)
            << "piece " << piece;
    }
    EXPECT_FALSE(source->lastError());
}

} // namespace
