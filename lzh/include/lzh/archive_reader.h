// archive_reader.h - walking the members of an archive and extracting their data.
// The archive may sit inside a self-extracting program: the first header that passes full
// validation within the first 1 MiB is taken, as docs/format.md
// "1.2 Finding an archive after an executable stub" describes.
#pragma once

#include "lzh/byte_io.h"
#include "lzh/codec.h"
#include "lzh/header.h"
#include "lzh/member.h"
#include "lzh/status.h"

#include <cstdint>

namespace lzh {

// How far into a file the reader looks for the first header.
inline constexpr std::uint64_t kArchiveScanLimit = 1u << 20;

// Fields: m_source (the archive, not owned), m_options, m_next (offset of the next header
// to read; 0 until open() found the first one), m_start (offset of the first header),
// m_decodeContext (the decoders' memory, kept from member to member).
class ArchiveReader {
public:
    explicit ArchiveReader(RandomSource &source, ParseOptions options = {});

    // Finds the first header (at offset 0, else by scanning). NoArchive when none is found.
    [[nodiscard]] Status open();
    // Reads the next member's header into `out`, or sets `atEnd`. A member whose data runs
    // past the end of the source is still returned; the call after it gives Truncated.
    // After an error the rest of the archive cannot be walked.
    [[nodiscard]] Status next(MemberHeader &out, bool &atEnd);
    // Decodes `member`'s data into `out` and checks the stored CRC (BadCrc on mismatch;
    // everything decoded has been written to `out` by then).
    [[nodiscard]] Status extract(const MemberHeader &member, ByteSink &out,
                                 const ProgressCallback &progress = {});
    // Offset of the first header (the size of a self-extracting stub in front of it).
    [[nodiscard]] std::uint64_t archiveOffset() const { return m_start; }

private:
    RandomSource &m_source;
    ParseOptions m_options;
    std::uint64_t m_start = 0;
    std::uint64_t m_next = 0;
    bool m_opened = false;
    DecodeContext m_decodeContext; // reused by every member extract() decodes
};

} // namespace lzh
