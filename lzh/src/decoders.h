// decoders.h - the decoders behind decodeStream, one per family of methods. Each reads
// exactly the member's packed bytes from `packed`, writes at most its original size to
// `out`, and reports the CRC-16 of what it wrote; none compares CRCs.
#pragma once

#include "huffman_decode.h"
#include "static_huffman_format.h"

#include "lzh/byte_io.h"
#include "lzh/codec.h"
#include "lzh/member.h"
#include "lzh/status.h"

#include <cstdint>
#include <memory>

namespace lzh::detail {

// The code tables of one static-Huffman block. Primary table bits: 12 covers nearly every
// literal/length code of real data with one lookup while the table (16 KiB) stays in L1;
// the small codes get 8.
struct StaticHuffmanTables {
    DecodeTable<kCharCodes, 12, EntryShape{.literalSymbols = kLiteralCodes}> literal;
    DecodeTable<kMaxPositionCodes, 8, EntryShape{.positionCodes = true}> position;
    DecodeTable<kLengthCodes, 8> lengthCode;
};

} // namespace lzh::detail

namespace lzh {

// Fields: window (the output window's buffer, windowSize bytes: the largest asked for so far),
// staticHuffman (the tables of -lh4- .. -lh7-, made on first use). Neither is cleared
// between members: every decoder fills what it reads before reading it.
struct DecodeContext::Memory {
    std::unique_ptr<std::uint8_t[]> window;
    std::size_t windowSize = 0;
    std::unique_ptr<detail::StaticHuffmanTables> staticHuffman;

    // A buffer of at least `size` bytes for the output window, its contents undefined.
    std::uint8_t *windowBuffer(std::size_t size)
    {
        if (size > windowSize) {
            window.reset(new std::uint8_t[size]);
            windowSize = size;
        }
        return window.get();
    }
    detail::StaticHuffmanTables &staticHuffmanTables()
    {
        if (!staticHuffman)
            staticHuffman.reset(new detail::StaticHuffmanTables);
        return *staticHuffman;
    }
};

} // namespace lzh

namespace lzh::detail {

// One member's stream, where its output goes, and the memory to decode it with.
struct DecodeJob {
    ByteSource &packed;
    std::uint64_t packedSize;
    std::uint64_t originalSize;
    ByteSink &out;
    const ProgressCallback &progress;
    DecodeContext::Memory &memory;
};

// Which build of the static-Huffman decoder's fast loop runs: the one for this CPU's
// instruction set, or the one for any CPU of its kind (what older CPUs take; tests compare
// the two).
enum class FastLoopBuild { ForThisCpu, Baseline };

// -lh4- .. -lh7-: static Huffman blocks (docs/format.md "7. Static-Huffman block format").
[[nodiscard]] Status decodeStaticHuffman(Method method, const DecodeJob &job, DecodeResult &result,
                                         FastLoopBuild build = FastLoopBuild::ForThisCpu);
// -lh1-: adaptive Huffman ("8. -lh1- (adaptive Huffman)").
[[nodiscard]] Status decodeLh1(const DecodeJob &job, DecodeResult &result);
// -lzs- and -lz5- ("9. LArc methods").
[[nodiscard]] Status decodeLzs(const DecodeJob &job, DecodeResult &result);
[[nodiscard]] Status decodeLz5(const DecodeJob &job, DecodeResult &result);

} // namespace lzh::detail
