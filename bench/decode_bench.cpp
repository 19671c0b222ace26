// decode_bench.cpp - Google Benchmark fixtures for the decoders: generated data (text,
// mixed, random) encoded once per method with the engine's own encoder, then decoded to a
// sink that discards; and the corpus's raw streams for the methods nothing here encodes.
// Bytes processed are original bytes, so the rates are comparable across methods.
#include "sample_data.h"

#include "lzh/codec.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Accepts every block and keeps nothing, so the measured time holds no cost of storing output.
class DiscardSink final : public lzh::ByteSink {
public:
    lzh::Status write(const std::uint8_t *, std::size_t) override { return lzh::Status::Ok; }
};

// originalSize serves twice: it tells the decoder how many bytes to produce, and it is the amount
// the reported rate is based on.
struct Packed {
    Bytes bytes;
    std::uint64_t originalSize = 0;
};

// 16 MiB of each kind: large enough that the output window slides many times.
constexpr std::size_t kSampleSize = 16 << 20;

Bytes sample(int kind)
{
    switch (kind) {
    case 0:
        return lzhtest::textBytes(kSampleSize);
    case 1:
        return lzhtest::mixedBytes(kSampleSize);
    // Any kind other than 0 and 1 means random data here and in kindName; the two must agree or
    // the labels would lie.
    default:
        return lzhtest::randomBytes(kSampleSize);
    }
}

const char *kindName(int kind)
{
    return kind == 0 ? "text" : kind == 1 ? "mixed" : "random";
}

// Encodes each pair of method and kind on first use and keeps the result for the rest of the
// process, so repeated runs of a benchmark reuse the same stream. The returned reference stays
// valid as more pairs are added, because std::map does not move its elements.
const Packed &encoded(lzh::Method method, int kind)
{
    static std::map<std::pair<lzh::Method, int>, Packed> cache;
    auto [it, added] = cache.try_emplace({method, kind});
    if (added) {
        const Bytes original = sample(kind);
        lzh::MemorySource in(original);
        lzh::VectorSink out;
        lzh::EncodeResult result;
        lzh::EncodeOptions options;
        options.method = method;
        // The empty entry is already in the cache at this point, so a failed encode ends the
        // program instead of leaving that entry to be measured.
        if (lzh::encodeStream(options, in, out, result, false) != lzh::Status::Ok)
            std::abort();
        it->second = {std::move(out.bytes()), original.size()};
    }
    return it->second;
}

void decodeOnce(benchmark::State &state, lzh::Method method, const Packed &packed)
{
    for (auto _ : state) {
        // Source, sink and result are new in each iteration, so every pass decodes the whole
        // stream from its first byte.
        lzh::MemorySource source(packed.bytes);
        DiscardSink sink;
        lzh::DecodeResult result;
        if (lzh::decodeStream(method, source, packed.bytes.size(), packed.originalSize, sink,
                              result) != lzh::Status::Ok) {
            state.SkipWithError("decode failed");
            return;
        }
        // Marks the checksum as used, so the optimiser cannot discard the decoding as work without
        // effect.
        benchmark::DoNotOptimize(result.crc);
    }
    // Counts decoded output, not packed input: 10 iterations over a 16 MiB sample report 160 MiB.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * packed.originalSize));
}

void BM_DecodeGenerated(benchmark::State &state)
{
    const auto method = static_cast<lzh::Method>(state.range(0));
    const int kind = static_cast<int>(state.range(1));
    // Fetched before the timed loop in decodeOnce, so encoding is not part of the measurement.
    const Packed &packed = encoded(method, kind);
    // Integer division cuts the ratio down: 5 MiB packed from 16 MiB shows as 31%.
    state.SetLabel(std::string(lzh::methodId(method)) + " " + kindName(kind) + " ratio " +
                   std::to_string(100 * packed.bytes.size() / packed.originalSize) + "%");
    decodeOnce(state, method, packed);
}

// The product of three methods and three kinds registers nine runs; the first argument is the
// method, the second the kind.
BENCHMARK(BM_DecodeGenerated)
    ->ArgsProduct({{static_cast<int>(lzh::Method::Lh5), static_cast<int>(lzh::Method::Lh6),
                    static_cast<int>(lzh::Method::Lh7)},
                   {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// The corpus streams (18,092 bytes each): every decoder, including those with no encoder.
void BM_DecodeCorpusStream(benchmark::State &state)
{
    static const std::pair<const char *, lzh::Method> kStreams[] = {{"lh1.bin", lzh::Method::Lh1},
                                                                    {"lh5.bin", lzh::Method::Lh5},
                                                                    {"lh7.bin", lzh::Method::Lh7},
                                                                    {"lzs.bin", lzh::Method::Lzs},
                                                                    {"lz5.bin", lzh::Method::Lz5}};
    const auto &[file, method] = kStreams[state.range(0)];
    // An unset variable and an empty one both fall back to the built-in default folder.
    const char *data = std::getenv("LZH_TEST_DATA");
    const std::string path =
        std::string(data && *data ? data : LZH_TEST_DATA_DEFAULT) + "/lzh-corpus/streams/" + file;
    // A file that cannot be opened reads as zero bytes, so the empty check below catches a missing
    // stream as well.
    std::ifstream in(path, std::ios::binary);
    Packed packed{Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                  18092};
    if (packed.bytes.empty()) {
        state.SkipWithError("corpus stream not found");
        return;
    }
    state.SetLabel(lzh::methodId(method).data());
    decodeOnce(state, method, packed);
}

// The arguments 0 to 4 index the five entries of kStreams; a new stream there needs a larger upper
// bound here.
BENCHMARK(BM_DecodeCorpusStream)->DenseRange(0, 4);

} // namespace

BENCHMARK_MAIN();
