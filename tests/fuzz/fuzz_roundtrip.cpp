// fuzz_roundtrip.cpp - libFuzzer target: the encoders. An input is a method selector, a
// level selector, two cut points, then the data. The data is encoded whole (encodeStream)
// and in up to three pieces cut at the cut points (ChunkEncoder, each piece primed with the
// data before it, joined by ChunkJoiner); both streams must decode to the data with its
// CRC, and a single piece must give the bytes encodeStream gives.
#include "fuzz_input.h"

#include "lzh/codec.h"
#include "lzh/crc16.h"

#include <algorithm>
#include <span>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kPrefix = 4;

// Inputs longer than this are cut: one piece must hold the whole data.
constexpr std::size_t kMaxData = lzh::kEncodeChunkSize;

std::uint16_t crcOf(std::span<const std::uint8_t> data)
{
    return lzh::crc16Update(0, data.data(), data.size());
}

// The methods with an encoder; -lh0- is encodeStream's plain copy (no pieces).
constexpr lzh::Method kMethods[] = {lzh::Method::Lh0, lzh::Method::Lh5, lzh::Method::Lh6,
                                    lzh::Method::Lh7};

void checkDecodes(lzh::Method method, const Bytes &packed, std::span<const std::uint8_t> data)
{
    lzh::MemorySource source(packed);
    lzh::VectorSink sink;
    lzh::DecodeResult result;
    if (lzh::decodeStream(method, source, packed.size(), data.size(), sink, result) !=
            lzh::Status::Ok ||
        !std::equal(data.begin(), data.end(), sink.bytes().begin(), sink.bytes().end()) ||
        result.crc != crcOf(data))
        lzhfuzz::invariantBroken();
}

Bytes encodeWhole(const lzh::EncodeOptions &options, std::span<const std::uint8_t> data)
{
    lzh::MemorySource source(data);
    lzh::VectorSink sink;
    lzh::EncodeResult result;
    if (lzh::encodeStream(options, source, sink, result, false) != lzh::Status::Ok ||
        result.readSize != data.size() || result.writtenSize != sink.bytes().size() ||
        result.crc != crcOf(data))
        lzhfuzz::invariantBroken();
    return std::move(sink.bytes());
}

Bytes encodePieces(lzh::ChunkEncoder &encoder, lzh::Method method,
                   std::span<const std::uint8_t> data, std::span<const std::size_t> cuts)
{
    lzh::VectorSink sink;
    lzh::ChunkJoiner joiner(sink);
    std::size_t begin = 0;
    for (const std::size_t end : cuts) {
        const std::size_t dictionaryStart =
            begin - std::min(begin, lzh::encodeDictionarySize(method));
        lzh::EncodedChunk piece;
        if (encoder.encode(data.subspan(dictionaryStart, begin - dictionaryStart),
                           data.subspan(begin, end - begin), piece) != lzh::Status::Ok ||
            joiner.append(piece) != lzh::Status::Ok)
            lzhfuzz::invariantBroken();
        begin = end;
    }
    if (joiner.finish() != lzh::Status::Ok || joiner.writtenSize() != sink.bytes().size())
        lzhfuzz::invariantBroken();
    return std::move(sink.bytes());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *input, std::size_t size)
{
    if (size < kPrefix)
        return 0;
    lzh::EncodeOptions options;
    options.method = kMethods[input[0] % std::size(kMethods)];
    options.level = lzh::kMinLevel + input[1] % (lzh::kMaxLevel - lzh::kMinLevel + 1);
    const std::span<const std::uint8_t> data(input + kPrefix, std::min(size - kPrefix, kMaxData));
    // Alternate inputs tell the encoder the size, which changes when it may stop early.
    if (input[0] & 0x80)
        options.expectedSize = data.size();

    const Bytes whole = encodeWhole(options, data);
    checkDecodes(options.method, whole, data);
    if (options.method == lzh::Method::Lh0)
        return 0;

    std::size_t cuts[] = {input[2] * data.size() / 255, input[3] * data.size() / 255, data.size()};
    std::sort(std::begin(cuts), std::end(cuts));
    // One encoder for both, as the packer reuses its encoders: a piece must not depend on
    // what the encoder did before.
    lzh::ChunkEncoder encoder(options);
    if (encodePieces(encoder, options.method, data, std::span(cuts).last(1)) != whole)
        lzhfuzz::invariantBroken(); // one piece is what encodeStream writes
    checkDecodes(options.method, encodePieces(encoder, options.method, data, cuts), data);
    return 0;
}
