// archive_reader.cpp - ArchiveReader: finding the first header (at offset 0, or inside a
// self-extracting program by scanning), walking the members from header to header, and
// extracting one member's data with its CRC checked.
#include "lzh/archive_reader.h"

#include <array>
#include <vector>

namespace lzh {
namespace {

// docs/format.md "1.2 Finding an archive after an executable stub": a header can start at p
// when p+2 and p+6 hold '-' and p+3..p+4 name a method family (lh?, lz?, pm?).
bool looksLikeMethodAt(const std::uint8_t *p)
{
    if (p[2] != '-' || p[6] != '-')
        return false;
    return (p[3] == 'l' && (p[4] == 'h' || p[4] == 'z')) || (p[3] == 'p' && p[4] == 'm');
}

// Scanning bounds its own effort, whatever the stub holds: a candidate's header may not
// exceed 4 KiB (real headers are far smaller), and after this many candidates that looked
// like headers at first sight the scan gives up.
constexpr std::size_t kCandidateHeaderSize = 4096;
constexpr int kMaxCandidates = 1024;

// A scan candidate is taken only if its header parses with every check and its data
// fits in the file: stubs contain method strings that are not headers.
bool validCandidate(RandomSource &source, std::uint64_t offset, ParseOptions options)
{
    options.maxHeaderSize = kCandidateHeaderSize;
    MemberHeader member;
    bool atEnd = false;
    if (readMemberHeader(source, offset, options, member, atEnd) != Status::Ok || atEnd)
        return false;
    if (member.level > 3 || member.packedSize > source.size() || member.endOffset() > source.size())
        return false;
    // Levels 0 and 1 have only the 8-bit sum to go by; require a plausible name as well.
    return member.level >= 2 || !member.rawName.empty() || member.method == Method::Lhd;
}

} // namespace

ArchiveReader::ArchiveReader(RandomSource &source, ParseOptions options)
    : m_source(source), m_options(options)
{}

Status ArchiveReader::open()
{
    m_opened = false;
    const std::uint64_t size = m_source.size();
    // An archive with no members is the end marker alone.
    if (size == 1) {
        std::uint8_t b = 0xFF;
        std::size_t got = 0;
        if (Status s = m_source.readAt(0, &b, 1, got); s != Status::Ok)
            return s;
        if (got == 1 && b == 0) {
            m_start = m_next = 0;
            m_opened = true;
            return Status::Ok;
        }
    }
    MemberHeader first;
    bool atEnd = false;
    if (readMemberHeader(m_source, 0, m_options, first, atEnd) == Status::Ok && !atEnd) {
        m_start = m_next = 0;
        m_opened = true;
        return Status::Ok;
    }
    // Scan in blocks that overlap by the 7 bytes a method pattern needs.
    constexpr std::size_t kBlockSize = 64 * 1024;
    constexpr std::size_t kPatternSize = 7;
    std::vector<std::uint8_t> block(kBlockSize + kPatternSize);
    const std::uint64_t scanEnd = std::min<std::uint64_t>(size, kArchiveScanLimit);
    int candidates = 0;
    for (std::uint64_t base = 0; base < scanEnd; base += kBlockSize) {
        std::size_t got = 0;
        if (Status s = m_source.readAt(base, block.data(), block.size(), got); s != Status::Ok)
            return s;
        if (got < kPatternSize)
            break;
        for (std::size_t i = 0; i + kPatternSize <= got && i < kBlockSize && base + i < scanEnd;
             ++i) {
            if (!looksLikeMethodAt(block.data() + i))
                continue;
            if (++candidates > kMaxCandidates)
                return Status::NoArchive;
            if (validCandidate(m_source, base + i, m_options)) {
                m_start = m_next = base + i;
                m_opened = true;
                return Status::Ok;
            }
        }
    }
    return Status::NoArchive;
}

Status ArchiveReader::next(MemberHeader &out, bool &atEnd)
{
    atEnd = false;
    if (!m_opened)
        return Status::NoArchive;
    if (m_next > m_source.size()) {
        // The previous member's data runs past the end of the file: a cut archive, not
        // one that merely lacks its end marker.
        m_opened = false;
        return Status::Truncated;
    }
    if (Status s = readMemberHeader(m_source, m_next, m_options, out, atEnd); s != Status::Ok) {
        m_opened = false; // the walk cannot go past a header it cannot read
        return s;
    }
    if (!atEnd)
        m_next = out.endOffset();
    return Status::Ok;
}

Status ArchiveReader::extract(const MemberHeader &member, ByteSink &out,
                              const ProgressCallback &progress)
{
    if (!methodDecodable(member.method))
        return Status::Unsupported;
    if (member.method == Method::Lhd)
        return Status::Ok;
    RangeSource packed(m_source, member.dataOffset, member.packedSize);
    DecodeResult result;
    if (Status s = decodeStream(member.method, packed, member.packedSize, member.originalSize, out,
                                result, m_decodeContext, progress);
        s != Status::Ok)
        return s;
    if (result.writtenSize != member.originalSize)
        return Status::Truncated;
    return result.crc == member.dataCrc ? Status::Ok : Status::BadCrc;
}

} // namespace lzh
