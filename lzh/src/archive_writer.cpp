// archive_writer.cpp - members appended to a RandomSink: header first (its length never
// depends on the sizes), data after it, then the header rewritten with the real sizes and
// CRC. Data that does not shrink is read again from its source and stored.
#include "lzh/archive_writer.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace lzh {
namespace {

// The first `limit` bytes of a RandomSource, read in order (or, where the source allows, at
// offsets on several threads); ends early, without error, where the source ends (a file that
// shrank since its size was taken).
class PrefixSource final : public ByteSource, public ConcurrentSource {
public:
    PrefixSource(RandomSource &source, std::uint64_t limit)
        : m_source(source), m_shared(source.concurrent()), m_limit(limit)
    {}
    Status read(std::uint8_t *dst, std::size_t capacity, std::size_t &gotSize) override
    {
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(capacity, m_limit - m_next));
        gotSize = 0;
        if (wanted == 0)
            return Status::Ok;
        if (Status s = m_source.readAt(m_next, dst, wanted, gotSize); s != Status::Ok)
            return s;
        m_next += gotSize;
        return Status::Ok;
    }
    ConcurrentSource *concurrent() override { return m_shared ? this : nullptr; }
    Status readConcurrently(std::uint64_t offset, std::uint8_t *dst, std::size_t capacity,
                            std::size_t &gotSize) override
    {
        gotSize = 0;
        if (offset >= m_limit)
            return Status::Ok;
        return m_shared->readConcurrently(
            offset, dst,
            static_cast<std::size_t>(std::min<std::uint64_t>(capacity, m_limit - offset)), gotSize);
    }

private:
    RandomSource &m_source;
    ConcurrentSource *m_shared; // null when the source reads only through readAt
    std::uint64_t m_limit;
    std::uint64_t m_next = 0; // bytes read so far; <= m_limit
};

// Encodes a member's data, which starts at `dataAt` of `out`: with `encodeStep` for a
// compressing method, then once more, stored, when that output grew. `member.method` ends as
// the method used.
Status encodeMemberData(MemberHeader &member, RandomSource &data, const EncodeOptions &options,
                        const ProgressCallback &progress, const StreamEncoder &encodeStep,
                        RandomSink &out, std::uint64_t dataAt, EncodeResult &result)
{
    // Progress rises across the stored pass that may follow a compressed attempt; a value
    // no higher than the last still asks whether to go on.
    std::uint64_t reported = 0;
    const ProgressCallback rising = [&](std::uint64_t done) {
        reported = std::max(reported, done);
        return !progress || progress(reported);
    };
    EncodeOptions encode = options;
    encode.method = member.method;
    encode.expectedSize = member.originalSize;
    PrefixSource source(data, member.originalSize);
    const Status encoded = encode.method == Method::Lh0
                               ? encodeStream(encode, source, out, result, false, rising)
                               : encodeStep(encode, source, out, result, rising);
    if (encoded != Status::Ok || !result.grew)
        return encoded;
    member.method = Method::Lh0;
    encode.method = Method::Lh0;
    if (Status s = out.seek(dataAt); s != Status::Ok)
        return s;
    PrefixSource again(data, member.originalSize);
    return encodeStream(encode, again, out, result, false, rising);
}

// Writes the header at `headerAt` again, now with the sizes, CRC and method of the data.
Status rewriteHeader(std::vector<std::uint8_t> &header, int level, Method method,
                     const EncodeResult &result, RandomSink &out, std::uint64_t headerAt)
{
    if (Status s = patchMemberHeader(header, level, result.writtenSize, result.readSize, result.crc,
                                     methodId(method));
        s != Status::Ok)
        return s;
    if (Status s = out.seek(headerAt); s != Status::Ok)
        return s;
    return out.write(header.data(), header.size());
}

constexpr std::uint16_t kModeSymlink = 0120777;

} // namespace

ArchiveWriter::ArchiveWriter(RandomSink &out, HeaderWriteOptions headerOptions)
    : m_out(out), m_headerOptions(headerOptions)
{}

Status ArchiveWriter::addFile(MemberHeader member, RandomSource &data, const EncodeOptions &options,
                              const ProgressCallback &progress)
{
    return addFile(
        member, data, options, progress,
        [](const EncodeOptions &o, ByteSource &in, ByteSink &out, EncodeResult &result,
           const ProgressCallback &p) { return encodeStream(o, in, out, result, true, p); });
}

Status ArchiveWriter::addFile(MemberHeader member, RandomSource &data, const EncodeOptions &options,
                              const ProgressCallback &progress, const StreamEncoder &encodeStep)
{
    if (m_finished)
        return Status::IoError;
    const bool store = options.method == Method::Lh0 || member.originalSize == 0;
    if (!store && !methodEncodable(options.method))
        return Status::Unsupported;
    member.method = store ? Method::Lh0 : options.method;
    member.methodId = std::string(methodId(member.method));
    member.packedSize = 0;
    member.dataCrc = 0;
    std::vector<std::uint8_t> header;
    if (Status s = writeMemberHeader(member, m_headerOptions, header); s != Status::Ok)
        return s;
    const std::uint64_t headerAt = m_out.position();
    if (Status s = m_out.write(header.data(), header.size()); s != Status::Ok)
        return s;
    const std::uint64_t dataAt = m_out.position();
    EncodeResult result;
    if (Status s =
            encodeMemberData(member, data, options, progress, encodeStep, m_out, dataAt, result);
        s != Status::Ok)
        return s;
    if (Status s =
            rewriteHeader(header, m_headerOptions.level, member.method, result, m_out, headerAt);
        s != Status::Ok)
        return s;
    member.methodId = std::string(methodId(member.method));
    member.packedSize = result.writtenSize;
    member.originalSize = result.readSize;
    member.dataCrc = result.crc;
    m_lastWritten = std::move(member);
    return m_out.seek(dataAt + result.writtenSize);
}

Status ArchiveWriter::addPacked(const MemberHeader &member, std::span<const std::uint8_t> packed)
{
    if (m_finished)
        return Status::IoError;
    if (member.packedSize != packed.size())
        return Status::BadHeader;
    std::vector<std::uint8_t> header;
    if (Status s = writeMemberHeader(member, m_headerOptions, header); s != Status::Ok)
        return s;
    if (Status s = m_out.write(header.data(), header.size()); s != Status::Ok)
        return s;
    return m_out.write(packed.data(), packed.size());
}

Status ArchiveWriter::addEntry(const MemberHeader &member)
{
    MemberHeader entry = member;
    entry.method = Method::Lhd;
    entry.methodId = std::string(methodId(Method::Lhd));
    entry.packedSize = entry.originalSize = 0;
    entry.dataCrc = 0;
    if (!entry.linkTarget.empty() && !entry.isSymlink())
        entry.unixMode = kModeSymlink;
    return addPacked(entry, {});
}

Status ArchiveWriter::copyMember(RandomSource &archive, const MemberHeader &member)
{
    if (m_finished)
        return Status::IoError;
    if (member.endOffset() < member.headerOffset || member.endOffset() > archive.size())
        return Status::Truncated;
    constexpr std::size_t kCopyBufferSize = 256 * 1024;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(
        std::min<std::uint64_t>(kCopyBufferSize, member.endOffset() - member.headerOffset)));
    for (std::uint64_t at = member.headerOffset; at < member.endOffset();) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(buffer.size(), member.endOffset() - at));
        std::size_t got = 0;
        if (Status s = archive.readAt(at, buffer.data(), want, got); s != Status::Ok)
            return s;
        if (got == 0)
            return Status::Truncated;
        if (Status s = m_out.write(buffer.data(), got); s != Status::Ok)
            return s;
        at += got;
    }
    return Status::Ok;
}

Status ArchiveWriter::finish()
{
    if (m_finished)
        return Status::Ok;
    const std::uint8_t endMarker = 0;
    if (Status s = m_out.write(&endMarker, 1); s != Status::Ok)
        return s;
    if (Status s = m_out.truncate(); s != Status::Ok)
        return s;
    m_finished = true;
    return Status::Ok;
}

} // namespace lzh
