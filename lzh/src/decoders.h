// decoders.h - the decoders behind decodeStream, one per family of methods. Each reads
// exactly the member's packed bytes from `packed`, writes at most its original size to
// `out`, and reports the CRC-16 of what it wrote; none compares CRCs.
#pragma once

#include "lzh/byte_io.h"
#include "lzh/codec.h"
#include "lzh/member.h"
#include "lzh/status.h"

#include <cstdint>

namespace lzh::detail {

// One member's stream and where its output goes.
struct DecodeJob {
    ByteSource &packed;
    std::uint64_t packedSize;
    std::uint64_t originalSize;
    ByteSink &out;
    const ProgressCallback &progress;
};

// -lh4- .. -lh7-: static Huffman blocks (docs/format.md "7. Static-Huffman block format").
[[nodiscard]] Status decodeStaticHuffman(Method method, const DecodeJob &job, DecodeResult &result);
// -lh1-: adaptive Huffman ("8. -lh1- (adaptive Huffman)").
[[nodiscard]] Status decodeLh1(const DecodeJob &job, DecodeResult &result);
// -lzs- and -lz5- ("9. LArc methods").
[[nodiscard]] Status decodeLzs(const DecodeJob &job, DecodeResult &result);
[[nodiscard]] Status decodeLz5(const DecodeJob &job, DecodeResult &result);

} // namespace lzh::detail
