// encode_test.cpp - the encoders through the engine's decoder: every written method and level
// on every kind of content (the sizes around the windows, 64 KiB and the piece size included),
// pieces encoded on any number of threads joining into the very bytes encodeStream writes,
// the bit-exact joiner, giving up on data that does not shrink, and the errors.
#include "case_name.h"
#include "lzh/codec.h"
#include "lzh/crc16.h"
#include "sample_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using lzh::EncodeOptions;
using lzh::Method;
using lzh::Status;
using lzhtest::Bytes;

struct Content {
    std::string what;
    std::function<Bytes()> make;
};

// Content kinds; sizes that depend on the window are given per method below.
std::vector<Content> contents(Method method)
{
    const std::size_t window = lzh::encodeDictionarySize(method);
    return {
        {"empty", [] { return Bytes{}; }},
        {"one byte", [] { return Bytes{0x41}; }},
        // Shorter than, then as long as, the shortest match.
        {"two bytes", [] { return lzhtest::sameBytes(2); }},
        {"three bytes", [] { return lzhtest::sameBytes(3); }},
        // As long as the fastest level's slots hash: -lh5- searches the first position of
        // four bytes, the larger windows (five-byte hash) only that of five.
        {"four bytes", [] { return lzhtest::sameBytes(4); }},
        {"five bytes", [] { return lzhtest::sameBytes(5); }},
        {"all the same byte", [] { return lzhtest::sameBytes(100000); }},
        {"text around a block of zeros", [] { return lzhtest::textAroundZeros(); }},
        {"random", [] { return lzhtest::randomBytes(70000); }},
        {"text", [] { return lzhtest::textBytes(150000); }},
        {"binary records", [] { return lzhtest::binaryBytes(90000); }},
        {"text one byte under the window", [=] { return lzhtest::textBytes(window - 1, 7); }},
        {"text as long as the window", [=] { return lzhtest::textBytes(window, 13); }},
        {"text one byte over the window", [=] { return lzhtest::textBytes(window + 1, 8); }},
        {"repeats at the largest distance",
         [=] {
             // The encoder's matches reach back window - 1 bytes.
             Bytes b = lzhtest::randomBytes(window - 1 + 300, 9);
             std::copy(b.begin(), b.begin() + 300, b.end() - 300);
             return b;
         }},
        {"64 KiB minus one", [] { return lzhtest::mixedBytes(65535, 10); }},
        {"64 KiB plus one", [] { return lzhtest::mixedBytes(65537, 11); }},
        // Long repeats across the cost-based parser's segment ends (it once mis-ordered
        // its trees there and emitted matches that were not).
        {"mixed kinds 300 KB", [] { return lzhtest::mixedBytes(300000, 6); }},
        {"multi-block over three pieces",
         [] { return lzhtest::mixedBytes(2 * lzh::kEncodeChunkSize + 123457, 12); }},
    };
}

struct RoundTripCase {
    std::string what;
    Method method;
    int level;
    Content content;
};

std::vector<RoundTripCase> roundTripCases()
{
    std::vector<RoundTripCase> cases;
    for (Method m : {Method::Lh5, Method::Lh6, Method::Lh7})
        for (int level = lzh::kMinLevel; level <= lzh::kMaxLevel; ++level)
            for (const Content &c : contents(m))
                cases.push_back({std::string(lzh::methodId(m)) + " level " + std::to_string(level) +
                                     " " + c.what,
                                 m, level, c});
    return cases;
}

// The generated inputs, made once per process.
const Bytes &input(const RoundTripCase &c)
{
    static std::map<std::string, Bytes> cache;
    const std::string key = std::string(lzh::methodId(c.method)) + c.content.what;
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.emplace(key, c.content.make()).first;
    return it->second;
}

Bytes encode(const EncodeOptions &o, const Bytes &data, lzh::EncodeResult &result)
{
    lzh::MemorySource in(data);
    lzh::VectorSink out;
    EXPECT_EQ(lzh::encodeStream(o, in, out, result, false), Status::Ok);
    return out.bytes();
}

Bytes decode(Method method, const Bytes &packed, std::uint64_t originalSize,
             lzh::DecodeResult &result)
{
    lzh::MemorySource in(packed);
    lzh::VectorSink out;
    EXPECT_EQ(lzh::decodeStream(method, in, packed.size(), originalSize, out, result), Status::Ok);
    return out.bytes();
}

class EncodeRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(EncodeRoundTrip, DecodesToTheInput)
{
    const RoundTripCase &c = GetParam();
    const Bytes &data = input(c);
    EncodeOptions o;
    o.method = c.method;
    o.level = c.level;
    lzh::EncodeResult er;
    const Bytes packed = encode(o, data, er);
    EXPECT_EQ(er.readSize, data.size());
    EXPECT_EQ(er.writtenSize, packed.size());
    EXPECT_EQ(er.crc, lzh::crc16Update(0, data.data(), data.size()));
    EXPECT_FALSE(er.grew);
    lzh::DecodeResult dr;
    const Bytes back = decode(c.method, packed, data.size(), dr);
    ASSERT_EQ(back.size(), data.size());
    EXPECT_TRUE(back == data) << "first difference at "
                              << (std::mismatch(back.begin(), back.end(), data.begin()).first -
                                  back.begin());
    EXPECT_EQ(dr.crc, er.crc);
    if (c.content.what == "all the same byte") {
        EXPECT_LT(packed.size(), data.size() / 100);
    }
    if (c.content.what == "text") {
        EXPECT_LT(packed.size(), data.size() / 2);
    }
}

INSTANTIATE_TEST_SUITE_P(MethodsLevelsContents, EncodeRoundTrip,
                         ::testing::ValuesIn(roundTripCases()), testsupport::NameFromWhat{});

// One decode context for a run of members, as a reader uses it: members of different methods
// and windows, small and large (its window buffer grows, its tables are rebuilt), and a
// corrupt one among them, each decoding exactly as with a context of its own.
TEST(DecodeContext, ReusedAcrossMembersGivesWhatAFreshOneGives)
{
    struct Member {
        Method method;
        Bytes data;
    };
    const std::vector<Member> members = {
        {Method::Lh5, lzhtest::textBytes(3000)},     {Method::Lh7, lzhtest::mixedBytes(300000)},
        {Method::Lh5, lzhtest::textBytes(1)},        {Method::Lh0, lzhtest::randomBytes(70000)},
        {Method::Lh6, lzhtest::binaryBytes(100000)}, {Method::Lh5, lzhtest::sameBytes(20000)},
    };
    lzh::DecodeContext context;
    for (int round = 0; round < 2; ++round) {
        for (const Member &m : members) {
            EncodeOptions o;
            o.method = m.method;
            lzh::EncodeResult er;
            const Bytes packed = encode(o, m.data, er);
            if (round == 1 && m.method != Method::Lh0) {
                // The same member cut short first: it fails, and leaves nothing behind.
                const Bytes half(packed.begin(),
                                 packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2));
                lzh::MemorySource cut(half);
                lzh::VectorSink ignored;
                lzh::DecodeResult r;
                EXPECT_NE(lzh::decodeStream(m.method, cut, packed.size() / 2, m.data.size(),
                                            ignored, r, context),
                          Status::Ok);
            }
            lzh::MemorySource in(packed);
            lzh::VectorSink out;
            lzh::DecodeResult dr;
            ASSERT_EQ(
                lzh::decodeStream(m.method, in, packed.size(), m.data.size(), out, dr, context),
                Status::Ok);
            EXPECT_EQ(out.bytes(), m.data) << lzh::methodId(m.method) << " round " << round;
            EXPECT_EQ(dr.crc, lzh::crc16Update(0, m.data.data(), m.data.size()));
        }
    }
}

// One encoder for a run of pieces, as the packer keeps one per worker: each piece sizes the
// match-finder tables to itself and empties only the entries it uses, so a small piece after
// a large one leaves stale entries beyond them; the next piece must still come out as from a
// fresh encoder (a stale entry would point into the new piece). Small and large pieces
// alternate, some with a dictionary. The output, kept too, starts out full of set bits and
// then holds the previous piece's: the writer grows it without clearing, so any bit it left
// unwritten would show.
TEST(ChunkEncoder, ReusedAcrossPiecesGivesWhatAFreshOneGives)
{
    struct Piece {
        Bytes dictionary;
        Bytes data;
    };
    const std::vector<Piece> pieces = {
        {{}, lzhtest::textBytes(3000, 1)},
        {{}, lzhtest::textBytes(1, 2)},
        {lzhtest::textBytes(2000, 3), lzhtest::textBytes(100, 3)},
        {{}, lzhtest::mixedBytes(200000, 4)},
        {{}, lzhtest::binaryBytes(5000, 5)},
        {lzhtest::textBytes(70000, 6), lzhtest::textBytes(4000, 6)},
        {{}, lzhtest::textBytes(4000, 7)},
    };
    for (Method m : {Method::Lh5, Method::Lh7})
        for (int level : {1, 5, 9}) {
            EncodeOptions o;
            o.method = m;
            o.level = level;
            lzh::ChunkEncoder reused(o);
            lzh::EncodedChunk again;
            again.bytes.assign(2 * lzh::kEncodeChunkSize, 0xFF);
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                lzh::EncodedChunk fresh;
                ASSERT_EQ(reused.encode(pieces[i].dictionary, pieces[i].data, again), Status::Ok);
                ASSERT_EQ(lzh::ChunkEncoder(o).encode(pieces[i].dictionary, pieces[i].data, fresh),
                          Status::Ok);
                EXPECT_TRUE(again.bytes == fresh.bytes && again.bitCount == fresh.bitCount)
                    << lzh::methodId(m) << " level " << level << ", piece " << i;
            }
        }
}

// A piece's progress comes as its parser goes, not only at its end, and saying no there gives
// the piece up: Cancelled with nothing written, early or half-way through. Asking changes none
// of the bytes, and the same encoder's next piece is as a fresh encoder's (nothing of the
// tokens or block counts of the piece given up is left). Every parser: levels 1, 5, 7, 9.
TEST(ChunkEncoder, ProgressWithinAPieceAndGivingItUp)
{
    const Bytes dictionary = lzhtest::textBytes(70000, 41);
    const Bytes data = lzhtest::mixedBytes(lzh::kEncodeChunkSize, 42);
    for (Method m : {Method::Lh5, Method::Lh7})
        for (int level : {1, 5, 7, 9}) {
            SCOPED_TRACE(std::string(lzh::methodId(m)) + " level " + std::to_string(level));
            EncodeOptions o;
            o.method = m;
            o.level = level;
            lzh::EncodedChunk plain;
            ASSERT_EQ(lzh::ChunkEncoder(o).encode(dictionary, data, plain), Status::Ok);
            lzh::ChunkEncoder encoder(o);
            std::vector<std::uint64_t> seen;
            lzh::EncodedChunk asked;
            ASSERT_EQ(encoder.encode(dictionary, data, asked,
                                     [&](std::uint64_t done) {
                                         seen.push_back(done);
                                         return true;
                                     }),
                      Status::Ok);
            EXPECT_TRUE(asked.bytes == plain.bytes && asked.bitCount == plain.bitCount);
            ASSERT_FALSE(seen.empty());
            EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
            EXPECT_LT(seen.front(), data.size() / 8) << "asked early in the piece";
            EXPECT_LT(seen.back(), data.size());
            EXPECT_GT(seen.back(), data.size() - data.size() / 8) << "and late";
            for (const std::uint64_t stopAt : {seen.front(), seen[seen.size() / 2]}) {
                lzh::EncodedChunk cut;
                std::uint64_t last = 0;
                EXPECT_EQ(encoder.encode(dictionary, data, cut,
                                         [&](std::uint64_t done) {
                                             last = done;
                                             return done < stopAt;
                                         }),
                          Status::Cancelled);
                EXPECT_EQ(last, stopAt) << "stops at the first no";
                EXPECT_TRUE(cut.bytes.empty());
                EXPECT_EQ(cut.bitCount, 0u);
                lzh::EncodedChunk after;
                ASSERT_EQ(encoder.encode(dictionary, data, after), Status::Ok);
                EXPECT_TRUE(after.bytes == plain.bytes && after.bitCount == plain.bitCount)
                    << "after giving up at " << stopAt;
            }
        }
}

TEST(EncodeLevels, HigherLevelsCompressTextBetter)
{
    const Bytes data = lzhtest::textBytes(400000, 21);
    for (Method m : {Method::Lh5, Method::Lh7}) {
        std::vector<std::size_t> sizes;
        for (int level : {1, 5, 9}) {
            EncodeOptions o;
            o.method = m;
            o.level = level;
            lzh::EncodeResult r;
            sizes.push_back(encode(o, data, r).size());
        }
        EXPECT_GT(sizes[0], sizes[1]) << lzh::methodId(m);
        EXPECT_GT(sizes[1], sizes[2]) << lzh::methodId(m);
    }
}

// Encodes `data` piece by piece on `threads` threads (worker i takes pieces i, i + threads,
// ...), each with its own encoder, and joins the pieces in order.
Bytes encodeInPieces(const EncodeOptions &o, const Bytes &data, unsigned threads)
{
    const std::size_t piece = lzh::kEncodeChunkSize;
    const std::size_t count = (data.size() + piece - 1) / piece;
    const std::size_t window = lzh::encodeDictionarySize(o.method);
    std::vector<lzh::EncodedChunk> chunks(count);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            lzh::ChunkEncoder encoder(o);
            for (std::size_t k = t; k < count; k += threads) {
                const std::size_t begin = k * piece;
                const std::size_t dict = std::min(begin, window);
                const std::size_t size = std::min(piece, data.size() - begin);
                // Copies, so the dictionary is not adjacent to the data in memory.
                const Bytes d(data.begin() + static_cast<long>(begin - dict),
                              data.begin() + static_cast<long>(begin));
                EXPECT_EQ(encoder.encode(d, {data.data() + begin, size}, chunks[k]), Status::Ok);
            }
        });
    for (auto &w : workers)
        w.join();
    lzh::VectorSink out;
    lzh::ChunkJoiner joiner(out);
    for (const auto &c : chunks)
        EXPECT_EQ(joiner.append(c), Status::Ok);
    EXPECT_EQ(joiner.finish(), Status::Ok);
    EXPECT_EQ(joiner.writtenSize(), out.bytes().size());
    return out.bytes();
}

TEST(EncodePieces, AnyNumberOfThreadsGivesTheBytesOfEncodeStream)
{
    const Bytes data = lzhtest::mixedBytes(4 * lzh::kEncodeChunkSize - 777, 31);
    for (Method m : {Method::Lh5, Method::Lh7})
        for (int level : {1, 5, 9}) {
            EncodeOptions o;
            o.method = m;
            o.level = level;
            lzh::EncodeResult r;
            const Bytes whole = encode(o, data, r);
            for (unsigned threads : {1u, 3u, 4u})
                EXPECT_TRUE(encodeInPieces(o, data, threads) == whole)
                    << lzh::methodId(m) << " level " << level << ", " << threads << " threads";
        }
}

// The sizes of the pieces an input of `total` bytes is cut into.
std::vector<std::size_t> pieceSchedule(std::uint64_t total)
{
    std::vector<std::size_t> sizes;
    for (std::uint64_t at = 0; at < total; at += sizes.back())
        sizes.push_back(static_cast<std::size_t>(
            std::min<std::uint64_t>(lzh::encodePieceSize(at, total), total - at)));
    return sizes;
}

TEST(EncodePieces, ALongInputEndsInQuarterPiecesThatDecode)
{
    const std::size_t whole = lzh::kEncodeChunkSize;
    const std::size_t quarter = lzh::kFinePieceSize;
    const std::uint64_t limit = lzh::kFinePiecesAbove;
    EXPECT_EQ(pieceSchedule(limit), std::vector<std::size_t>(limit / whole, whole));
    // The ninth whole piece starts 8 MiB and a byte before the end; the rest is cut finer.
    std::vector<std::size_t> expected(9, whole);
    expected.insert(expected.end(), 28, quarter);
    expected.push_back(1);
    EXPECT_EQ(pieceSchedule(limit + 1), expected);
    EXPECT_EQ(lzh::encodePieceSize(3 * limit, lzh::kUnknownSize), whole);

    const Bytes data = lzhtest::mixedBytes(limit + quarter / 2 + 3, 71);
    for (Method m : {Method::Lh5, Method::Lh7}) {
        EncodeOptions o;
        o.method = m;
        o.level = 1;
        o.expectedSize = data.size();
        lzh::EncodeResult encoded;
        const Bytes packed = encode(o, data, encoded);
        lzh::DecodeResult decoded;
        EXPECT_TRUE(decode(m, packed, data.size(), decoded) == data) << lzh::methodId(m);
    }
}

TEST(ChunkJoiner, ConcatenatesBitStringsExactly)
{
    lzhtest::Rng rng(5);
    std::vector<bool> expected;
    lzh::VectorSink out;
    lzh::ChunkJoiner joiner(out);
    for (int i = 0; i < 300; ++i) {
        // Mostly short strings so that every alignment meets every tail length.
        const std::size_t bits = rng.below(4) == 0 ? rng.below(2000) : rng.below(20);
        lzh::EncodedChunk c;
        c.bitCount = bits;
        c.bytes.assign((bits + 7) / 8, 0);
        for (std::size_t b = 0; b < bits; ++b) {
            const bool bit = rng.below(2) != 0;
            expected.push_back(bit);
            if (bit)
                c.bytes[b / 8] |= static_cast<std::uint8_t>(0x80 >> (b % 8));
        }
        ASSERT_EQ(joiner.append(c), Status::Ok);
        ASSERT_EQ(joiner.writtenSize(), (expected.size() + 7) / 8);
    }
    ASSERT_EQ(joiner.finish(), Status::Ok);
    const Bytes &got = out.bytes();
    ASSERT_EQ(got.size(), (expected.size() + 7) / 8);
    for (std::size_t b = 0; b < got.size() * 8; ++b) {
        const bool bit = (got[b / 8] >> (7 - b % 8)) & 1;
        ASSERT_EQ(bit, b < expected.size() && expected[b]) << "bit " << b;
    }
}

TEST(EncodeStream, GivesUpOnDataThatDoesNotShrink)
{
    const Bytes noise = lzhtest::randomBytes(3 * lzh::kEncodeChunkSize, 41);
    EncodeOptions o;
    o.expectedSize = noise.size();
    lzh::EncodeResult r;
    lzh::MemorySource in(noise);
    lzh::VectorSink out;
    ASSERT_EQ(lzh::encodeStream(o, in, out, r, true), Status::Ok);
    EXPECT_TRUE(r.grew);

    // The output reaching the stated size ends the work early.
    const Bytes text3 = lzhtest::textBytes(3 * lzh::kEncodeChunkSize, 45);
    o.expectedSize = 300000;
    lzh::MemorySource inText(text3);
    lzh::VectorSink outText;
    ASSERT_EQ(lzh::encodeStream(o, inText, outText, r, true), Status::Ok);
    EXPECT_TRUE(r.grew);
    EXPECT_LT(r.readSize, text3.size());

    const Bytes small = lzhtest::randomBytes(5000, 42);
    lzh::MemorySource in2(small);
    lzh::VectorSink out2;
    ASSERT_EQ(lzh::encodeStream(EncodeOptions{}, in2, out2, r, true), Status::Ok);
    EXPECT_TRUE(r.grew) << "without a size hint the end decides";

    const Bytes text = lzhtest::textBytes(50000, 43);
    lzh::MemorySource in3(text);
    lzh::VectorSink out3;
    ASSERT_EQ(lzh::encodeStream(EncodeOptions{}, in3, out3, r, true), Status::Ok);
    EXPECT_FALSE(r.grew);
    EXPECT_EQ(r.writtenSize, out3.bytes().size());
}

TEST(EncodeStream, StoredCopiesAndReportsProgressAndCancels)
{
    const Bytes data = lzhtest::textBytes(3 * lzh::kEncodeChunkSize + 5, 44);
    EncodeOptions stored;
    stored.method = Method::Lh0;
    lzh::EncodeResult r;
    EXPECT_TRUE(encode(stored, data, r) == data);
    EXPECT_EQ(r.crc, lzh::crc16Update(0, data.data(), data.size()));

    std::vector<std::uint64_t> seen;
    lzh::MemorySource in(data);
    lzh::VectorSink out;
    const Status s = lzh::encodeStream(EncodeOptions{}, in, out, r, false, [&](std::uint64_t done) {
        seen.push_back(done);
        return seen.size() < 2;
    });
    EXPECT_EQ(s, Status::Cancelled);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_LT(seen[0], seen[1]);
}

TEST(EncodeErrors, UnsupportedMethodsAndOversizedPieces)
{
    lzh::EncodeResult r;
    lzh::MemorySource in(Bytes{1, 2, 3});
    lzh::VectorSink out;
    EncodeOptions lh1;
    lh1.method = Method::Lh1;
    EXPECT_EQ(lzh::encodeStream(lh1, in, out, r), Status::Unsupported);

    lzh::EncodedChunk chunk;
    lzh::ChunkEncoder bad(lh1);
    const Bytes some(10, 0);
    EXPECT_EQ(bad.encode({}, some, chunk), Status::Unsupported);
    lzh::ChunkEncoder good(EncodeOptions{});
    const Bytes tooLong(lzh::kEncodeChunkSize + 1, 0);
    EXPECT_EQ(good.encode({}, tooLong, chunk), Status::TooLarge);
    EXPECT_EQ(good.encode({}, {}, chunk), Status::Ok);
    EXPECT_EQ(chunk.bitCount, 0u);
}

} // namespace
