// decode_test.cpp - decodeStream on hand-made streams: the worked -lh5- example, every
// validation of the static-Huffman block header, single-symbol tables, the longest
// distances across the output window's slides, the LArc rings' initial contents, stored
// data, truncation, streaming one byte at a time, and errors and progress at the edges.
#include "case_name.h"
#include "corpus_files.h"
#include "sample_data.h"
#include "static_stream_builder.h"

#include "decoders.h"

#include "lzh/codec.h"
#include "lzh/crc16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;
using lzh::Method;
using lzh::Status;
using lzhtest::BlockTables;
using lzhtest::StaticStreamBuilder;

struct Decoded {
    Status status = Status::Ok;
    Bytes bytes;
    lzh::DecodeResult result;
};

Decoded decode(Method method, lzh::ByteSource &source, std::uint64_t packedSize,
               std::uint64_t originalSize, const lzh::ProgressCallback &progress = {})
{
    Decoded d;
    lzh::VectorSink sink;
    d.status =
        lzh::decodeStream(method, source, packedSize, originalSize, sink, d.result, progress);
    d.bytes = std::move(sink.bytes());
    return d;
}

Decoded decode(Method method, const Bytes &packed, std::uint64_t originalSize)
{
    lzh::MemorySource source(packed);
    return decode(method, source, packed.size(), originalSize);
}

std::uint16_t crcOf(const Bytes &b)
{
    return lzh::crc16Update(0, b.data(), b.size());
}

Bytes text(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

// Literal/length lengths of 9 bits for every symbol (510 of 512 codes: incomplete, which
// decoders accept), the 5-bit length code that can spell them, and 4-bit position codes.
BlockTables plainTables(unsigned positionCodes = 14)
{
    BlockTables t;
    t.lengthCode = lzhtest::lengthCodeForAll();
    t.literal.assign(510, 9);
    t.position.assign(positionCodes, positionCodes <= 16 ? 4 : 5);
    return t;
}

// Tables of one symbol each: every token is `literal` and takes no bits.
BlockTables singleSymbolTables(std::uint8_t literal)
{
    BlockTables t;
    t.singleLengthCode = 0;
    t.singleLiteral = literal;
    t.singlePosition = 0;
    return t;
}

// A source that hands out one byte per read, to cross every refill boundary.
class TrickleSource final : public lzh::ByteSource {
public:
    explicit TrickleSource(const Bytes &bytes) : m_bytes(bytes) {}
    Status read(std::uint8_t *dst, std::size_t capacity, std::size_t &gotSize) override
    {
        gotSize = capacity > 0 && m_next < m_bytes.size() ? 1 : 0;
        if (gotSize)
            *dst = m_bytes[m_next++];
        return Status::Ok;
    }

private:
    const Bytes &m_bytes;
    std::size_t m_next = 0;
};

// docs/format.md "7.4 Worked example": 34 bytes of -lh5- that decode to 60.
TEST(StaticHuffmanDecode, DecodesTheWorkedExample)
{
    const Bytes packed{0x00, 0x18, 0x42, 0x6e, 0x69, 0xc5, 0xe3, 0xfa, 0x01, 0xd3, 0x5a, 0x1d,
                       0xe6, 0x45, 0x0c, 0x2c, 0x05, 0xa8, 0x1f, 0x23, 0xa1, 0x00, 0x8f, 0x9e,
                       0x51, 0x0c, 0x3b, 0x75, 0xa6, 0xb7, 0x39, 0x05, 0x2b, 0xf5};
    const Decoded d = decode(Method::Lh5, packed, 60);
    ASSERT_EQ(d.status, Status::Ok);
    EXPECT_EQ(d.bytes, text(std::string(26, ' ') + "file 1 contents\nhello\nhello\nhello\n"));
    EXPECT_EQ(d.result.crc, 0xE7A4);
    EXPECT_EQ(d.result.writtenSize, 60u);
}

TEST(StaticHuffmanDecode, CopiesMatchesUpToTheFirstByteAcrossBlocks)
{
    StaticStreamBuilder b(4);
    b.block(3, plainTables());
    b.literal('a');
    b.literal('b');
    b.match(7, 2);             // overlapping: "ab" repeated
    b.block(2, plainTables()); // tables do not carry over; written again
    b.match(9, 9);             // distance = everything produced so far
    b.literal('!');
    const Decoded d = decode(Method::Lh5, b.bytes(), 19);
    ASSERT_EQ(d.status, Status::Ok);
    EXPECT_EQ(d.bytes, text("ababababaababababa!"));
}

TEST(StaticHuffmanDecode, StopsAtTheOriginalSizeInsideAMatch)
{
    StaticStreamBuilder b(4);
    b.block(2, plainTables());
    b.literal('z');
    b.match(256, 1);
    const Decoded d = decode(Method::Lh5, b.bytes(), 10);
    ASSERT_EQ(d.status, Status::Ok);
    EXPECT_EQ(d.bytes, Bytes(10, 'z'));
}

// The same where the fast loop is the one that reaches the end: a long run of literals, a
// longest match the original size cuts short (after 1, 100 or all 256 bytes), then tokens
// that must never be decoded (a match from further back than anything written is an
// error) and enough input after them for the fast loop to go on.
TEST(StaticHuffmanDecode, StopsAtTheOriginalSizeWithoutDecodingWhatFollows)
{
    constexpr unsigned kLiterals = 600;
    for (const unsigned cut : {1u, 100u, 256u}) {
        SCOPED_TRACE(cut);
        StaticStreamBuilder b(4);
        b.block(kLiterals + 1 + 8 + 1 + 64, plainTables());
        Bytes expected;
        for (unsigned i = 0; i < kLiterals; ++i) {
            expected.push_back(static_cast<std::uint8_t>('a' + i % 7));
            b.literal(expected.back());
        }
        b.match(256, 7);
        for (unsigned i = 0; i < cut; ++i)
            expected.push_back(expected[expected.size() - 7]);
        for (int i = 0; i < 8; ++i)
            b.literal('x');
        b.match(3, 5000);
        for (int i = 0; i < 64; ++i)
            b.literal('y');
        const Decoded d = decode(Method::Lh5, b.bytes(), kLiterals + cut);
        ASSERT_EQ(d.status, Status::Ok);
        EXPECT_EQ(d.bytes, expected);
    }
}

// Single-symbol tables decode without consuming bits: 54 bits make 1000 bytes.
TEST(StaticHuffmanDecode, SingleSymbolTablesNeedNoTokenBits)
{
    StaticStreamBuilder b(4);
    b.block(1000, singleSymbolTables('A'));
    EXPECT_EQ(b.raw().bitCount(), 16u + 5 + 5 + 9 + 9 + 4 + 4);
    const Decoded d = decode(Method::Lh5, b.bytes(), 1000);
    ASSERT_EQ(d.status, Status::Ok);
    EXPECT_EQ(d.bytes, Bytes(1000, 'A'));
}

// The same block with a member size far beyond it: the next block header would be read
// from past the end, which must stop the decoder instead of feeding it zeros forever.
TEST(StaticHuffmanDecode, SingleSymbolTablesOnTruncatedInputEndAsTruncated)
{
    StaticStreamBuilder b(4);
    b.block(65535, singleSymbolTables('A'));
    const Decoded d = decode(Method::Lh5, b.bytes(), std::uint64_t{1} << 40);
    EXPECT_EQ(d.status, Status::Truncated);
    EXPECT_EQ(d.bytes.size(), 65535u);
}

// Distances of a whole window, long after the output buffer slid several times.
struct WindowCase {
    const char *what;
    Method method;
    unsigned positionCodes;
    unsigned positionCountBits;
};

class WindowDistance : public testing::TestWithParam<WindowCase> {};

TEST_P(WindowDistance, ReachesBackAWholeWindowAfterSlides)
{
    const WindowCase &c = GetParam();
    const unsigned window = 1u << (c.positionCodes - 1);
    const Bytes head = lzhtest::randomBytes(window + 1000, 7);
    constexpr unsigned kMatches = 3000; // 768,000 bytes: several 128 KiB flushes
    StaticStreamBuilder b(c.positionCountBits);
    std::size_t literalsLeft = head.size();
    std::size_t next = 0;
    while (literalsLeft > 0) {
        const unsigned n = static_cast<unsigned>(std::min<std::size_t>(literalsLeft, 60000));
        b.block(static_cast<std::uint16_t>(n), plainTables(c.positionCodes));
        for (unsigned i = 0; i < n; ++i)
            b.literal(head[next++]);
        literalsLeft -= n;
    }
    b.block(kMatches, plainTables(c.positionCodes));
    for (unsigned i = 0; i < kMatches; ++i)
        b.match(256, window);
    Bytes expected = head;
    for (std::size_t i = 0; i < std::size_t{kMatches} * 256; ++i)
        expected.push_back(expected[expected.size() - window]);

    const Decoded d = decode(c.method, b.bytes(), expected.size());
    ASSERT_EQ(d.status, Status::Ok);
    EXPECT_TRUE(d.bytes == expected);
    EXPECT_EQ(d.result.crc, crcOf(expected));

    TrickleSource trickle(b.bytes());
    const Decoded slow = decode(c.method, trickle, b.bytes().size(), expected.size());
    ASSERT_EQ(slow.status, Status::Ok);
    EXPECT_TRUE(slow.bytes == expected);
}

INSTANTIATE_TEST_SUITE_P(Methods, WindowDistance,
                         testing::Values(WindowCase{"lh4_14_codes", Method::Lh4, 14, 4},
                                         WindowCase{"lh5", Method::Lh5, 14, 4},
                                         WindowCase{"lh6", Method::Lh6, 16, 5},
                                         WindowCase{"lh7", Method::Lh7, 17, 5}),
                         testsupport::NameFromWhat());

// Malformed streams, each built field by field.
struct BadStream {
    const char *what;
    std::function<Bytes()> build;
    Status expected;
    Method method = Method::Lh5;
};

// A valid length code whose symbol 2 (the long zero run) is usable: symbols 0 and 2 at one
// bit each ('0' and '1').
void lengthCodeWithLongRun(lzhtest::TestBits &bits)
{
    bits.put(3, 5); // T count: 3
    bits.put(1, 3); // T[0] = 1
    bits.put(0, 3); // T[1] = 0
    bits.put(1, 3); // T[2] = 1
    bits.put(0, 2); // no extra zeros after T[2]
}

// 400 bytes (the size the malformed streams are decoded to): `before` literals, a length-3 code
// followed by bits that are no position code of the block's incomplete position table, then
// literal 0s. Were the code taken for some distance, the stream would decode whole. Late in
// the stream the match is read by the careful decoding of the end, early by the fast loop.
Bytes matchWithoutAPositionCode(unsigned before)
{
    StaticStreamBuilder b(4);
    BlockTables t = plainTables();
    t.position.assign(14, 0);
    t.position[1] = 1; // only '0' is a code (distance 2)
    const unsigned after = 400 - 3 - before;
    b.block(static_cast<std::uint16_t>(before + 1 + after), t);
    for (unsigned i = 0; i < before; ++i)
        b.literal('a');
    b.raw().put(256, 9); // length 3 (each 9-bit code is its symbol)
    b.raw().put(1, 1);   // '1': no position code
    for (unsigned i = 0; i < after; ++i)
        b.literal(0);
    b.raw().put(0, 32);
    return b.bytes();
}

const BadStream kBadStreams[] = {
    {"block of zero tokens",
     [] {
         lzhtest::TestBits b;
         b.put(0, 16);          // tokens: 0
         b.put(0xFFFFFFFF, 32); // whatever follows
         return b.bytes();
     },
     Status::BadData},
    {"length code count over 19",
     [] {
         lzhtest::TestBits b;
         b.put(1, 16); // tokens
         b.put(20, 5); // T count: 20
         b.put(0, 32);
         return b.bytes();
     },
     Status::BadData},
    {"code length over 16",
     [] {
         lzhtest::TestBits b;
         b.put(1, 16);     // tokens
         b.put(1, 5);      // T count: 1
         b.put(7, 3);      // 7, escape
         b.put(0x3FF, 10); // ten more: 17
         b.put(0, 1);
         b.put(0, 32);
         return b.bytes();
     },
     Status::BadData},
    {"single length code out of range",
     [] {
         lzhtest::TestBits b;
         b.put(1, 16); // tokens
         b.put(0, 5);  // T count 0: single
         b.put(19, 5); // symbol 19 of 0..18
         b.put(0, 32);
         return b.bytes();
     },
     Status::BadData},
    {"literal count over 510",
     [] {
         lzhtest::TestBits b;
         b.put(1, 16);  // tokens
         b.put(0, 5);   // T single
         b.put(0, 5);   //   symbol 0
         b.put(511, 9); // C count: 511
         b.put(0, 32);
         return b.bytes();
     },
     Status::BadData},
    {"zero run past the literal count",
     [] {
         lzhtest::TestBits b;
         b.put(1, 16); // tokens
         lengthCodeWithLongRun(b);
         b.put(10, 9); // C count: 10
         b.put(1, 1);  // T symbol 2: 20 + next 9 bits zeros
         b.put(0, 9);  // 20 zeros > 10
         b.put(0, 32);
         return b.bytes();
     },
     Status::BadData},
    {"over-subscribed literal code",
     [] {
         lzhtest::TestBits b;
         b.put(1, 16); // tokens
         b.put(0, 5);  // T single
         b.put(3, 5);  //   symbol 3: every C length is 1
         b.put(3, 9);  // C count 3: three codes of one bit
         b.put(0, 32);
         return b.bytes();
     },
     Status::BadData},
    {"single literal out of range",
     [] {
         lzhtest::TestBits b;
         b.put(1, 16);  // tokens
         b.put(0, 5);   // T single
         b.put(0, 5);   //   symbol 0
         b.put(0, 9);   // C single
         b.put(510, 9); //   symbol 510 of 0..509
         b.put(0, 32);
         return b.bytes();
     },
     Status::BadData},
    {"position count over NP",
     [] {
         lzhtest::TestBits b;
         b.put(1, 16); // tokens
         b.put(0, 5);  // T single
         b.put(0, 5);
         b.put(0, 9); // C single 'a'
         b.put('a', 9);
         b.put(15, 4); // P count 15 > 14
         b.put(0, 32);
         return b.bytes();
     },
     Status::BadData},
    {"single position out of range",
     [] {
         lzhtest::TestBits b;
         b.put(1, 16); // tokens
         b.put(0, 5);  // T single
         b.put(0, 5);
         b.put(0, 9); // C single 'a'
         b.put('a', 9);
         b.put(0, 4);  // P single
         b.put(14, 4); //   position code 14 of 0..13
         b.put(0, 32);
         return b.bytes();
     },
     Status::BadData},
    {"lh7 position count over 17",
     [] {
         lzhtest::TestBits b;
         b.put(1, 16); // tokens
         b.put(0, 5);  // T single
         b.put(0, 5);
         b.put(0, 9); // C single 'a'
         b.put('a', 9);
         b.put(18, 5); // P count 18 > 17
         b.put(0, 32);
         return b.bytes();
     },
     Status::BadData, Method::Lh7},
    {"code missing from an incomplete table",
     [] {
         StaticStreamBuilder b(4);
         BlockTables t = plainTables();
         t.literal.assign(510, 0);
         t.literal['a'] = 1; // only '0' is a code
         b.block(2, t);
         b.literal('a');
         b.raw().put(1, 1); // '1': no symbol
         b.raw().put(0, 32);
         return b.bytes();
     },
     Status::BadData},
    {"position code missing at the end", [] { return matchWithoutAPositionCode(397); },
     Status::BadData},
    {"position code missing in the fast loop", [] { return matchWithoutAPositionCode(100); },
     Status::BadData},
    {"match reaching before the start",
     [] {
         StaticStreamBuilder b(4);
         b.block(2, plainTables());
         b.literal('a');
         b.match(3, 2);
         return b.bytes();
     },
     Status::BadData},
    {"stream ending inside a block",
     [] {
         StaticStreamBuilder b(4);
         b.block(500, plainTables());
         b.literal('a');
         b.literal('b');
         return b.bytes();
     },
     Status::Truncated},
    {"no stream at all", [] { return Bytes{}; }, Status::Truncated},
};

class MalformedStaticStream : public testing::TestWithParam<BadStream> {};

TEST_P(MalformedStaticStream, IsRejected)
{
    const Decoded d = decode(GetParam().method, GetParam().build(), 400);
    EXPECT_EQ(d.status, GetParam().expected) << lzh::statusText(d.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedStaticStream, testing::ValuesIn(kBadStreams),
                         testsupport::NameFromWhat());

// LArc rings: absolute positions, and the initial contents the format describes.
TEST(LarcDecode, LzsPositionsNameRingCells)
{
    lzhtest::TestBits b;
    b.put(1, 1), b.put('x', 8);                // literal 'x', written to cell 2031
    b.put(0, 1), b.put(2031, 11), b.put(0, 4); // cell 2031, length 2: "xx"
    b.put(0, 1), b.put(0, 11), b.put(1, 4);    // cell 0, length 3: initial spaces
    const Decoded d = decode(Method::Lzs, b.bytes(), 6);
    ASSERT_EQ(d.status, Status::Ok);
    EXPECT_EQ(d.bytes, text("xxx   "));
}

TEST(LarcDecode, Lz5InitialRingHasItsFiveRegions)
{
    const Bytes packed{
        0x00,       // flags: five matches
        0x00, 0x0F, // cell 0, length 18: thirteen 0x00, five 0x01
        0x00, 0xD0, // cell 3328 (0xD00), length 3: 00 01 02
        0x00, 0xE0, // cell 3584 (0xE00), length 3: FF FE FD
        0x80, 0xF0, // cell 3968 (0xF80), length 3: spaces
        0xEE, 0xF0, // cell 4078 (0xFEE), length 3: the first output bytes, 00 00 00
    };
    Bytes expected(13, 0x00);
    expected.insert(expected.end(), 5, 0x01);
    expected.insert(expected.end(),
                    {0x00, 0x01, 0x02, 0xFF, 0xFE, 0xFD, ' ', ' ', ' ', 0x00, 0x00, 0x00});
    const Decoded d = decode(Method::Lz5, packed, expected.size());
    ASSERT_EQ(d.status, Status::Ok);
    EXPECT_EQ(d.bytes, expected);
}

// Cut streams of each method end as Truncated, not as data or a crash.
struct CutCase {
    const char *what;
    const char *file;
    Method method;
};

class CutStream : public testing::TestWithParam<CutCase> {};

TEST_P(CutStream, EndsAsTruncated)
{
    Bytes packed =
        lzhtest::readFile(lzhtest::corpusPath(std::string("streams/") + GetParam().file));
    packed.resize(packed.size() / 2);
    const Decoded d = decode(GetParam().method, packed, 18092);
    EXPECT_EQ(d.status, Status::Truncated) << lzh::statusText(d.status);
    EXPECT_LT(d.bytes.size(), 18092u);
}

// One byte per read gives what a memory source gives.
TEST_P(CutStream, WholeStreamDecodesTheSameOneByteAtATime)
{
    const Bytes packed =
        lzhtest::readFile(lzhtest::corpusPath(std::string("streams/") + GetParam().file));
    TrickleSource trickle(packed);
    const Decoded d = decode(GetParam().method, trickle, packed.size(), 18092);
    ASSERT_EQ(d.status, Status::Ok);
    EXPECT_EQ(d.result.crc, 0xA33A);
}

// The archive itself ends early (the member's packed size runs past the file): what is
// there still decodes before the truncation is reported.
TEST_P(CutStream, SourceEndingEarlyStillGivesWhatItHas)
{
    Bytes packed =
        lzhtest::readFile(lzhtest::corpusPath(std::string("streams/") + GetParam().file));
    const std::uint64_t packedSize = packed.size();
    packed.resize(packed.size() / 2);
    lzh::MemorySource file(packed);
    lzh::RangeSource source(file, 0, packedSize);
    const Decoded d = decode(GetParam().method, source, packedSize, 18092);
    EXPECT_EQ(d.status, Status::Truncated) << lzh::statusText(d.status);
    EXPECT_GT(d.bytes.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Methods, CutStream,
    testing::Values(CutCase{"lh0", "lh0.bin", Method::Lh0}, CutCase{"lh1", "lh1.bin", Method::Lh1},
                    CutCase{"lh5", "lh5.bin", Method::Lh5}, CutCase{"lh7", "lh7.bin", Method::Lh7},
                    CutCase{"lzs", "lzs.bin", Method::Lzs}, CutCase{"lz5", "lz5.bin", Method::Lz5}),
    testsupport::NameFromWhat());

TEST(StoredDecode, CopiesTheOriginalSizeAndNoMore)
{
    const Bytes packed = text("stored bytes and a tail");
    const Decoded d = decode(Method::Lz4, packed, 12);
    ASSERT_EQ(d.status, Status::Ok);
    EXPECT_EQ(d.bytes, text("stored bytes"));
    EXPECT_EQ(d.result.crc, crcOf(text("stored bytes")));
}

TEST(StoredDecode, ShortDataIsTruncated)
{
    EXPECT_EQ(decode(Method::Lh0, text("short"), 6).status, Status::Truncated);
}

TEST(DecodeStream, MethodsWithoutADecoderAreUnsupportedAndDirectoriesHaveNoData)
{
    for (Method m :
         {Method::Pm1, Method::Pm2, Method::Lh2, Method::Lh3, Method::Lhx, Method::Unknown})
        EXPECT_EQ(decode(m, text("xyz"), 3).status, Status::Unsupported);
    const Decoded dir = decode(Method::Lhd, Bytes{}, 0);
    EXPECT_EQ(dir.status, Status::Ok);
    EXPECT_TRUE(dir.bytes.empty());
}

// Errors at the edges: the sink's and the source's pass through unchanged.
class FailingSink final : public lzh::ByteSink {
public:
    Status write(const std::uint8_t *, std::size_t) override { return Status::IoError; }
};

class FailingSource final : public lzh::ByteSource {
public:
    Status read(std::uint8_t *, std::size_t, std::size_t &gotSize) override
    {
        gotSize = 0;
        return Status::IoError;
    }
};

TEST(DecodeStream, SinkAndSourceErrorsPassThrough)
{
    const Bytes packed = lzhtest::readFile(lzhtest::corpusPath("streams/lh5.bin"));
    for (Method m : {Method::Lh0, Method::Lh5}) {
        lzh::MemorySource source(packed);
        FailingSink sink;
        lzh::DecodeResult r;
        EXPECT_EQ(lzh::decodeStream(m, source, packed.size(), 7000, sink, r), Status::IoError);
        FailingSource failing;
        lzh::VectorSink out;
        EXPECT_EQ(lzh::decodeStream(m, failing, packed.size(), 7000, out, r), Status::IoError);
    }
}

// A 6.5 MB member from single-symbol blocks: progress rises, ends at the total, is
// reported a bounded number of times, and cancels when asked.
Bytes manyBlocksOfA(unsigned blockCount)
{
    StaticStreamBuilder b(4);
    for (unsigned i = 0; i < blockCount; ++i)
        b.block(65535, singleSymbolTables('A'));
    return b.bytes();
}

TEST(DecodeStream, ReportsProgressRisingToTheTotalAndCancels)
{
    constexpr unsigned kBlocks = 100;
    const Bytes packed = manyBlocksOfA(kBlocks);
    const std::uint64_t total = std::uint64_t{kBlocks} * 65535;
    std::vector<std::uint64_t> reports;
    lzh::MemorySource source(packed);
    const Decoded d = decode(Method::Lh5, source, packed.size(), total, [&](std::uint64_t done) {
        reports.push_back(done);
        return true;
    });
    ASSERT_EQ(d.status, Status::Ok);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), total);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_LE(reports.size(), 70u);

    lzh::MemorySource again(packed);
    const Decoded cancelled =
        decode(Method::Lh5, again, packed.size(), total, [](std::uint64_t) { return false; });
    EXPECT_EQ(cancelled.status, Status::Cancelled);
    EXPECT_LT(cancelled.bytes.size(), total);
}

// The fast loop has a build for this CPU's instruction set (on x86-64 with BMI2) beside the one
// any CPU runs; both must give the same bytes and the same error, here on whole streams of
// each window and on damaged copies of them (a flipped byte early, midway and late, and a
// cut), so that the build a test machine does not take is still checked.
TEST(StaticHuffmanDecode, BothBuildsOfTheFastLoopAgreeOnGoodAndDamagedStreams)
{
    using lzh::detail::FastLoopBuild;
    const Bytes original = lzhtest::mixedBytes(300 * 1024);
    const auto decodeWith = [&](Method method, const Bytes &packed, FastLoopBuild build) {
        lzh::MemorySource source(packed);
        lzh::VectorSink sink;
        lzh::DecodeContext::Memory memory;
        const lzh::ProgressCallback noProgress;
        const lzh::detail::DecodeJob job{source, packed.size(), original.size(),
                                         sink,   noProgress,    memory};
        Decoded d;
        d.status = lzh::detail::decodeStaticHuffman(method, job, d.result, build);
        d.bytes = std::move(sink.bytes());
        return d;
    };
    for (const Method method : {Method::Lh5, Method::Lh7}) {
        SCOPED_TRACE(static_cast<int>(method));
        lzh::MemorySource in(original);
        lzh::VectorSink out;
        lzh::EncodeResult encoded;
        ASSERT_EQ(lzh::encodeStream({.method = method}, in, out, encoded), Status::Ok);
        const Bytes packed = out.bytes();
        std::vector<Bytes> streams{packed, Bytes(packed.begin(), packed.end() - packed.size() / 3)};
        for (const std::size_t at : {packed.size() / 50, packed.size() / 2, packed.size() - 40}) {
            streams.push_back(packed);
            streams.back()[at] ^= 0x5A;
        }
        for (std::size_t i = 0; i < streams.size(); ++i) {
            SCOPED_TRACE(i);
            const Decoded forCpu = decodeWith(method, streams[i], FastLoopBuild::ForThisCpu);
            const Decoded baseline = decodeWith(method, streams[i], FastLoopBuild::Baseline);
            EXPECT_EQ(forCpu.status, baseline.status);
            EXPECT_EQ(forCpu.bytes, baseline.bytes);
            if (i == 0) {
                EXPECT_EQ(forCpu.status, Status::Ok);
                EXPECT_EQ(forCpu.bytes, original);
            } else {
                // A damaged stream shows: an error, or bytes that differ (a CRC mismatch).
                EXPECT_TRUE(forCpu.status != Status::Ok || forCpu.bytes != original);
            }
        }
    }
}

} // namespace
