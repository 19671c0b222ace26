// trailer_test.cpp - the self-extracting program's trailer: what `s` writes is read back,
// and a trailer that does not account for the file exactly, or whose bytes were changed, is
// never trusted.
#include "lzhfs/sfx_trailer.h"

#include "case_name.h"
#include "lzh/crc16.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using lzhfs::Trailer;
using lzhfs::TrailerStatus;

Trailer sampleTrailer()
{
    Trailer t;
    t.archiveOffset = 300'000;
    t.archiveSize = 5'000'000'000; // beyond 32 bits, so both halves of the field are used
    t.options.newFolder = false;
    t.options.runAutoRun = true;
    t.options.askMode = 4;
    t.options.keepPaths = false;
    t.options.folderEntries = true;
    return t;
}

std::uint64_t fileSizeOf(const Trailer &t)
{
    return t.archiveOffset + t.archiveSize + lzhfs::kTrailerSize;
}

TEST(Trailer, ReadsBackWhatWasWritten)
{
    for (const Trailer &t : {sampleTrailer(), Trailer{}}) {
        const auto bytes = lzhfs::encodeTrailer(t);
        Trailer read;
        ASSERT_EQ(lzhfs::decodeTrailer(bytes, fileSizeOf(t), read), TrailerStatus::Ok);
        EXPECT_EQ(read, t);
    }
}

TEST(Trailer, LayoutIsLittleEndianWithTheMagicLast)
{
    const auto bytes = lzhfs::encodeTrailer(sampleTrailer());
    EXPECT_EQ(bytes[0], 0xE0); // 300000 = 0x000493E0
    EXPECT_EQ(bytes[1], 0x93);
    EXPECT_EQ(bytes[2], 0x04);
    EXPECT_EQ(bytes[12], 0x01); // 5e9 = 0x12A05F200: byte 4 of the size field
    EXPECT_EQ(bytes[16], lzhfs::kTrailerVersion);
    EXPECT_EQ(bytes[19], 4);
    EXPECT_TRUE(
        std::equal(lzhfs::kTrailerMagic.begin(), lzhfs::kTrailerMagic.end(), bytes.begin() + 24));
}

struct BadTrailerCase {
    const char *what;
    std::function<void(std::array<std::uint8_t, lzhfs::kTrailerSize> &, std::uint64_t &)> spoil;
    TrailerStatus expected;
};

class BadTrailer : public testing::TestWithParam<BadTrailerCase> {};

TEST_P(BadTrailer, IsNotTrusted)
{
    const Trailer t = sampleTrailer();
    auto bytes = lzhfs::encodeTrailer(t);
    std::uint64_t fileSize = fileSizeOf(t);
    GetParam().spoil(bytes, fileSize);
    Trailer read;
    read.archiveOffset = 7;
    EXPECT_EQ(lzhfs::decodeTrailer(bytes, fileSize, read), GetParam().expected);
    EXPECT_EQ(read.archiveOffset, 7u) << "a rejected trailer must not fill the output";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadTrailer,
    testing::Values(BadTrailerCase{"last magic byte changed (the end of an ordinary file)",
                                   [](auto &b, auto &) { b[31] ^= 1; }, TrailerStatus::Missing},
                    BadTrailerCase{"file shorter than a trailer",
                                   [](auto &, auto &size) { size = lzhfs::kTrailerSize - 1; },
                                   TrailerStatus::Missing},
                    BadTrailerCase{"offset byte changed under the checksum",
                                   [](auto &b, auto &) { b[0] ^= 0x10; }, TrailerStatus::Damaged},
                    BadTrailerCase{"checksum changed", [](auto &b, auto &) { b[22] ^= 1; },
                                   TrailerStatus::Damaged},
                    BadTrailerCase{"program cut short after the trailer was written",
                                   [](auto &, auto &size) { size -= 1; },
                                   TrailerStatus::Inconsistent},
                    BadTrailerCase{"program extended", [](auto &, auto &size) { size += 1; },
                                   TrailerStatus::Inconsistent},
                    BadTrailerCase{"offset past the end of the file",
                                   [](auto &, auto &size) { size = 1000; },
                                   TrailerStatus::Inconsistent}),
    testsupport::NameFromWhat{});

// Bytes with a valid checksum that this version of `s` would never write.
TEST(Trailer, RejectsFlagBytesAndVersionsItDoesNotKnow)
{
    const auto resealedWith = [](std::size_t index, std::uint8_t value) {
        auto bytes = lzhfs::encodeTrailer(sampleTrailer());
        bytes[index] = value;
        const std::uint16_t crc = lzh::crc16Update(0, bytes.data(), 22);
        bytes[22] = static_cast<std::uint8_t>(crc);
        bytes[23] = static_cast<std::uint8_t>(crc >> 8);
        return bytes;
    };
    const std::uint64_t fileSize = fileSizeOf(sampleTrailer());
    Trailer read;
    EXPECT_EQ(lzhfs::decodeTrailer(resealedWith(17, 2), fileSize, read), TrailerStatus::Damaged);
    EXPECT_EQ(lzhfs::decodeTrailer(resealedWith(21, 0xFF), fileSize, read), TrailerStatus::Damaged);
    EXPECT_EQ(lzhfs::decodeTrailer(resealedWith(16, 0), fileSize, read), TrailerStatus::Damaged);
    EXPECT_EQ(lzhfs::decodeTrailer(resealedWith(16, lzhfs::kTrailerVersion + 1), fileSize, read),
              TrailerStatus::NewerVersion);
    EXPECT_EQ(lzhfs::decodeTrailer(resealedWith(19, 200), fileSize, read), TrailerStatus::Ok)
        << "any -gw value is kept";
    EXPECT_EQ(read.options.askMode, 200);
}

} // namespace
