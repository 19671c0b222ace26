// archive_writer.h - writing an archive member by member to a RandomSink: new members
// compressed from a source, members copied byte for byte from another archive, and the
// end marker. A member that does not shrink is stored as -lh0-.
#pragma once

#include "lzh/byte_io.h"
#include "lzh/codec.h"
#include "lzh/header.h"
#include "lzh/member.h"
#include "lzh/status.h"

#include <cstdint>
#include <functional>
#include <span>

namespace lzh {

// A compressing step for addFile with encodeStream's contract (stopWhenGrowing set): all of
// `in` encoded with `options` into `out`, `result` filled, `grew` set when storing is better.
// Lets a caller encode the pieces of one member on several threads.
using StreamEncoder =
    std::function<Status(const EncodeOptions &options, ByteSource &in, ByteSink &out,
                         EncodeResult &result, const ProgressCallback &progress)>;

// Fields: m_out (the sink, not owned), m_headerOptions (level and name encoding of new
// members), m_lastWritten (the header of the last member addFile wrote), m_finished (the
// end marker has been written; no more members).
class ArchiveWriter {
public:
    ArchiveWriter(RandomSink &out, HeaderWriteOptions headerOptions = {});

    // The header options of the members written from now on (a member's own time offset,
    // for instance).
    void setHeaderOptions(const HeaderWriteOptions &headerOptions)
    {
        m_headerOptions = headerOptions;
    }
    // The member addFile wrote last, as its header says: method, sizes (packedSize counts the
    // data alone) and CRC.
    const MemberHeader &lastWritten() const { return m_lastWritten; }

    // Compresses the file data of `member` (path, times, mode set; sizes and CRC are
    // filled in here) read from `data`, which must yield member.originalSize bytes (the
    // sizes of `member` are updated to what was actually read). The member's header is
    // written first and patched afterwards; when the data does not shrink it is re-read
    // from `data` and stored.
    [[nodiscard]] Status addFile(MemberHeader member, RandomSource &data,
                                 const EncodeOptions &options,
                                 const ProgressCallback &progress = {});
    // The same with the compression done by `encodeStep` instead of encodeStream (the stored
    // fallback still copies `data` here).
    [[nodiscard]] Status addFile(MemberHeader member, RandomSource &data,
                                 const EncodeOptions &options, const ProgressCallback &progress,
                                 const StreamEncoder &encodeStep);
    // Writes a member whose data was compressed elsewhere (member's method, sizes and CRC
    // describe `packed`).
    [[nodiscard]] Status addPacked(const MemberHeader &member,
                                   std::span<const std::uint8_t> packed);
    // A directory (-lhd-) or symbolic link (-lhd- with linkTarget) entry.
    [[nodiscard]] Status addEntry(const MemberHeader &member);
    // Copies `member` of `archive` unchanged: header and data bytes as they are.
    [[nodiscard]] Status copyMember(RandomSource &archive, const MemberHeader &member);
    // Writes the end marker and truncates the sink there.
    [[nodiscard]] Status finish();

private:
    RandomSink &m_out;
    HeaderWriteOptions m_headerOptions;
    MemberHeader m_lastWritten;
    bool m_finished = false;
};

} // namespace lzh
