// encode_bench.cpp - Google Benchmark fixtures for the encoders: generated data (text, mixed,
// binary records) encoded by every written method at every level, one thread, into a sink that
// counts and drops. Bytes processed are input bytes; each label carries the output size as a
// percentage of the input, so speed and ratio are read from one line.
// Also the piece joiner alone (the cost parallel encoding adds) and the header writer.
#include "sample_data.h"

#include "lzh/codec.h"
#include "lzh/header.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

class CountingSink final : public lzh::ByteSink {
public:
    lzh::Status write(const std::uint8_t *, std::size_t size) override
    {
        m_size += size;
        return lzh::Status::Ok;
    }
    std::uint64_t m_size = 0;
};

// 8 MiB of each kind: eight pieces, so the per-piece priming is part of the figure.
constexpr std::size_t kSampleSize = 8 << 20;

const Bytes &sample(int kind)
{
    static std::map<int, Bytes> cache;
    auto [it, added] = cache.try_emplace(kind);
    if (added)
        it->second = kind == 0   ? lzhtest::textBytes(kSampleSize)
                     : kind == 1 ? lzhtest::mixedBytes(kSampleSize)
                                 : lzhtest::binaryBytes(kSampleSize);
    return it->second;
}

const char *kindName(int kind)
{
    return kind == 0 ? "text" : kind == 1 ? "mixed" : "binary";
}

void BM_Encode(benchmark::State &state)
{
    lzh::EncodeOptions options;
    options.method = static_cast<lzh::Method>(state.range(0));
    options.level = static_cast<int>(state.range(1));
    const int kind = static_cast<int>(state.range(2));
    const Bytes &data = sample(kind);
    std::uint64_t packed = 0;
    for (auto _ : state) {
        lzh::MemorySource in(data);
        CountingSink out;
        lzh::EncodeResult result;
        if (lzh::encodeStream(options, in, out, result, false) != lzh::Status::Ok) {
            state.SkipWithError("encode failed");
            return;
        }
        packed = out.m_size;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    char label[64];
    std::snprintf(label, sizeof label, "%s L%d %s %.2f%%", lzh::methodId(options.method).data(),
                  options.level, kindName(kind),
                  100.0 * static_cast<double>(packed) / static_cast<double>(data.size()));
    state.SetLabel(label);
}

BENCHMARK(BM_Encode)
    ->ArgsProduct({{static_cast<int>(lzh::Method::Lh5), static_cast<int>(lzh::Method::Lh6),
                    static_cast<int>(lzh::Method::Lh7)},
                   benchmark::CreateDenseRange(lzh::kMinLevel, lzh::kMaxLevel, 1),
                   {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

// Joining pieces that end at every bit offset: the shifting the joiner does when a piece does
// not start on a byte boundary.
void BM_JoinPieces(benchmark::State &state)
{
    lzh::EncodedChunk piece;
    const lzhtest::Bytes random = lzhtest::randomBytes(1 << 20, 7);
    piece.bytes.assign(random.begin(), random.end());
    piece.bitCount = piece.bytes.size() * 8 - 3;
    piece.bytes.back() &= 0xF8;
    for (auto _ : state) {
        CountingSink out;
        lzh::ChunkJoiner joiner(out);
        for (int i = 0; i < 8; ++i)
            (void)joiner.append(piece);
        (void)joiner.finish();
        benchmark::DoNotOptimize(out.m_size);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 8 * piece.bytes.size()));
}

BENCHMARK(BM_JoinPieces)->Unit(benchmark::kMillisecond);

void BM_WriteHeader(benchmark::State &state)
{
    lzh::MemberHeader m;
    m.path = state.range(0) ? "usr/share/doc/日本語/テスト.txt" : "usr/share/doc/readme.txt";
    m.method = lzh::Method::Lh5;
    m.originalSize = 123456;
    m.packedSize = 45678;
    m.unixMode = 0100644;
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        out.clear();
        if (lzh::writeMemberHeader(m, {}, out) != lzh::Status::Ok) {
            state.SkipWithError("header failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(state.range(0) ? "Japanese name" : "ASCII name");
}

BENCHMARK(BM_WriteHeader)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
