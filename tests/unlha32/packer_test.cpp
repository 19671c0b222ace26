// packer_test.cpp - the in-memory packer gives exactly the bytes the engine's encodeStream
// gives, for files around the piece size, with one encoder reused from file to file, and
// stores what does not shrink; the worker pool hands results back in order for any number of
// workers.
#include "commands/packer.h"

#include "temp_folder.h"

#include "lzh/crc16.h"

#include <gtest/gtest.h>

#include <random>

namespace {

std::string sampleText(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    static const char *const kWords[] = {"archive ", "member ", "header ", "level ", "窓 ", "block ", "\n"};
    std::string text;
    while (text.size() < size) {
        text += kWords[random() % 7];
    }
    text.resize(size);
    return text;
}

std::vector<std::uint8_t> viaEncodeStream(const std::string &data, lzh::Method method, bool &stored)
{
    lzh::MemorySource in(std::span(reinterpret_cast<const std::uint8_t *>(data.data()), data.size()));
    lzh::VectorSink out;
    lzh::EncodeResult result;
    lzh::EncodeOptions options;
    options.method = method;
    options.expectedSize = data.size();
    EXPECT_EQ(lzh::encodeStream(options, in, out, result), lzh::Status::Ok);
    stored = result.grew || data.empty();
    return out.bytes();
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
    for (const std::size_t size : {std::size_t{1}, piece - 1, piece, piece + 1, 3 * piece + piece / 2, std::size_t{100}}) {
        const std::string data = sampleText(size, static_cast<unsigned>(size));
        const std::string path = temp.writeFile("f" + std::to_string(size), data);
        const unlha::PackedFile packed =
            unlha::packFile(itemFor(path, size), false, options.method, &encoder, [](std::uint64_t) {});
        ASSERT_EQ(packed.status, lzh::Status::Ok);
        bool stored = false;
        const std::vector<std::uint8_t> expected = viaEncodeStream(data, options.method, stored);
        EXPECT_EQ(packed.originalSize, size);
        EXPECT_EQ(packed.crc, lzh::crc16Update(0, reinterpret_cast<const std::uint8_t *>(data.data()), size));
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
    std::string noise(70000, '\0');
    std::mt19937 random(7);
    for (char &c : noise) {
        c = static_cast<char>(random());
    }
    const std::string path = temp.writeFile("noise", noise);
    lzh::EncodeOptions options;
    lzh::ChunkEncoder encoder(options);
    const unlha::PackedFile packed =
        unlha::packFile(itemFor(path, noise.size()), false, options.method, &encoder, [](std::uint64_t) {});
    EXPECT_EQ(packed.method, lzh::Method::Lh0);
    EXPECT_EQ(std::string(packed.packed.begin(), packed.packed.end()), noise);

    const unlha::PackedFile missing =
        unlha::packFile(itemFor(temp.at("gone"), 5), false, options.method, &encoder, [](std::uint64_t) {});
    EXPECT_EQ(missing.error, ENOENT);
}

TEST(Packer, ResultsComeInOrderForAnyNumberOfWorkers)
{
    testsupport::TempFolder temp;
    std::vector<unlha::DiskItem> items;
    for (int i = 0; i < 30; ++i) {
        const std::string data = sampleText(static_cast<std::size_t>(i) * 3001, static_cast<unsigned>(i));
        items.push_back(itemFor(temp.writeFile("f" + std::to_string(i), data), data.size()));
    }
    std::vector<const unlha::DiskItem *> pointers;
    for (const unlha::DiskItem &item : items) {
        pointers.push_back(&item);
    }
    std::vector<std::vector<std::uint8_t>> first;
    for (const unsigned workers : {1u, 3u, 16u}) {
        unlha::Packer packer(pointers, false, lzh::EncodeOptions{}, workers);
        for (std::size_t i = 0; i < items.size(); ++i) {
            unlha::PackedFile packed = packer.take(i, [](std::uint64_t) {});
            EXPECT_EQ(packed.originalSize, items[i].size);
            if (workers == 1) {
                first.push_back(packed.packed);
            } else {
                EXPECT_EQ(packed.packed, first[i]) << workers << " workers, file " << i;
            }
            packer.recycle(std::move(packed));
        }
    }
}

} // namespace
