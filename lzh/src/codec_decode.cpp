// codec_decode.cpp - decodeStream: the stored methods copied through a fixed buffer, the
// compressed ones handed to their decoder, everything else reported as unsupported.
#include "decoders.h"
#include "output_window.h"

#include "lzh/codec.h"
#include "lzh/crc16.h"

#include <algorithm>
#include <memory>

namespace lzh {
namespace {

// -lh0-, -lz4-, -pm0-: the data is the original bytes. A packed size short of the
// original is a truncated member; bytes past the original size are ignored.
Status copyStored(const detail::DecodeJob &job, DecodeResult &result)
{
    constexpr std::size_t kChunkSize = 64 * 1024;
    std::uint8_t *const buffer = job.memory.windowBuffer(kChunkSize);
    detail::ProgressPacer pacer(job.progress, job.originalSize);
    std::uint64_t left = std::min(job.packedSize, job.originalSize);
    while (left > 0) {
        std::size_t got = 0;
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, left));
        if (Status s = job.packed.read(buffer, wanted, got); s != Status::Ok)
            return s;
        if (got == 0)
            return Status::Truncated;
        result.crc = crc16Update(result.crc, buffer, got);
        if (Status s = job.out.write(buffer, got); s != Status::Ok)
            return s;
        result.writtenSize += got;
        left -= got;
        if (!pacer.advance(result.writtenSize))
            return Status::Cancelled;
    }
    if (result.writtenSize < job.originalSize)
        return Status::Truncated;
    return pacer.finish(result.writtenSize) ? Status::Ok : Status::Cancelled;
}

} // namespace

DecodeContext::DecodeContext() : m_memory(std::make_unique<Memory>()) {}

DecodeContext::~DecodeContext() = default;

Status decodeStream(Method method, ByteSource &packed, std::uint64_t packedSize,
                    std::uint64_t originalSize, ByteSink &out, DecodeResult &result,
                    const ProgressCallback &progress)
{
    DecodeContext context;
    return decodeStream(method, packed, packedSize, originalSize, out, result, context, progress);
}

Status decodeStream(Method method, ByteSource &packed, std::uint64_t packedSize,
                    std::uint64_t originalSize, ByteSink &out, DecodeResult &result,
                    DecodeContext &context, const ProgressCallback &progress)
{
    result = DecodeResult{};
    const detail::DecodeJob job{packed, packedSize, originalSize, out, progress, context.memory()};
    switch (method) {
    case Method::Lh0:
    case Method::Lz4:
    case Method::Pm0:
        return copyStored(job, result);
    case Method::Lhd:
        return Status::Ok; // a directory or link entry has no data
    case Method::Lh1:
        return detail::decodeLh1(job, result);
    case Method::Lh4:
    case Method::Lh5:
    case Method::Lh6:
    case Method::Lh7:
        return detail::decodeStaticHuffman(method, job, result);
    case Method::Lzs:
        return detail::decodeLzs(job, result);
    case Method::Lz5:
        return detail::decodeLz5(job, result);
    default:
        return Status::Unsupported;
    }
}

} // namespace lzh
