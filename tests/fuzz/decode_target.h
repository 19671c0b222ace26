// decode_target.h - the body of every decoder fuzz target: decode the stream after the
// size prefix with one method and check what a successful decode promises.
#pragma once

#include "fuzz_input.h"

#include "lzh/codec.h"

namespace lzhfuzz {

inline void fuzzDecode(lzh::Method method, const std::uint8_t *data, std::size_t size)
{
    if (size < kSizePrefix)
        return;
    const std::uint64_t originalSize = originalSizeOf(data);
    lzh::MemorySource packed({data + kSizePrefix, size - kSizePrefix});
    BoundedSink sink(kMaxOriginalSize);
    lzh::DecodeResult result;
    const lzh::Status s =
        lzh::decodeStream(method, packed, size - kSizePrefix, originalSize, sink, result);
    if (result.writtenSize != sink.written() || result.writtenSize > originalSize)
        invariantBroken();
    if (s == lzh::Status::Ok && result.writtenSize != originalSize)
        invariantBroken();
}

} // namespace lzhfuzz
