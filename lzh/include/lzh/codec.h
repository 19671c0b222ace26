// codec.h - decoding and encoding one member's data stream, without headers. Memory is
// bounded by the method's window whatever the member's size.
#pragma once

#include "lzh/byte_buffer.h"
#include "lzh/byte_io.h"
#include "lzh/member.h"
#include "lzh/status.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace lzh {

// Called with the number of original bytes done so far (rising); return false to cancel.
// Called a bounded number of times per member, never once per block.
using ProgressCallback = std::function<bool(std::uint64_t doneSize)>;

struct DecodeResult {
    std::uint64_t writtenSize = 0; // original bytes written to the sink
    std::uint16_t crc = 0;         // CRC-16 of what was written
};

// Memory the decoders keep from one member to the next: the output window and the code
// tables (about 300 KiB), allocated when a member first needs them. A reader decoding many
// small members with one context (ArchiveReader keeps one) no longer allocates, and has the
// system zero-fill, that much per member. One thread at a time.
class DecodeContext {
public:
    DecodeContext();
    ~DecodeContext();
    DecodeContext(const DecodeContext &) = delete;
    DecodeContext &operator=(const DecodeContext &) = delete;

    struct Memory; // the decoders' own
    Memory &memory() { return *m_memory; }

private:
    std::unique_ptr<Memory> m_memory;
};

// Decodes `packedSize` bytes of `method` data read from `packed` into exactly
// `originalSize` bytes written to `out`, with the memory of `context`. Does not compare CRCs
// (the caller knows the stored one). Corrupt data gives BadData or Truncated, never a crash
// or a hang; an unsupported method gives Unsupported.
[[nodiscard]] Status decodeStream(Method method, ByteSource &packed, std::uint64_t packedSize,
                                  std::uint64_t originalSize, ByteSink &out, DecodeResult &result,
                                  DecodeContext &context, const ProgressCallback &progress = {});
// The same with memory of its own, for one member.
[[nodiscard]] Status decodeStream(Method method, ByteSource &packed, std::uint64_t packedSize,
                                  std::uint64_t originalSize, ByteSink &out, DecodeResult &result,
                                  const ProgressCallback &progress = {});

// Compression levels: 1 (fastest) .. 9 (smallest).
inline constexpr int kMinLevel = 1;
inline constexpr int kMaxLevel = 9;
inline constexpr int kDefaultLevel = 5;

// Marks a size the caller does not know.
inline constexpr std::uint64_t kUnknownSize = ~std::uint64_t{0};

struct EncodeOptions {
    Method method = Method::Lh5; // Lh5, Lh6 or Lh7 (Lh0 copies)
    int level = kDefaultLevel;
    // The input's total size when known: encodeStream's stopWhenGrowing then gives up as soon
    // as the output reaches it (otherwise only at the end).
    std::uint64_t expectedSize = kUnknownSize;
};

struct EncodeResult {
    std::uint64_t readSize = 0;    // original bytes consumed
    std::uint64_t writtenSize = 0; // compressed bytes produced
    std::uint16_t crc = 0;         // CRC-16 of the original bytes
    bool grew = false;             // stopped early: the output would not be smaller than the
                                   // input (writtenSize is then meaningless; store instead)
};

// Encodes everything `in` yields into `out`. With `stopWhenGrowing`, gives up (grew =
// true, Ok) once the output reaches the input's size, so the caller can store the member.
[[nodiscard]] Status encodeStream(const EncodeOptions &options, ByteSource &in, ByteSink &out,
                                  EncodeResult &result, bool stopWhenGrowing = true,
                                  const ProgressCallback &progress = {});

// Encoding one member in pieces, so that several threads can compress one large member.
//
// The input is cut into pieces of kEncodeChunkSize bytes (the last one shorter), except at the end
// of an input known (options.expectedSize) to be longer than kFinePiecesAbove: a piece that starts
// within its last kFineTail bytes is kFinePieceSize long (encodePieceSize). With many threads, the
// last round of pieces then waits for a quarter piece rather than a whole one; the schedule depends
// on the size only, never on the threads. Piece k is encoded on its own, primed with the input just
// before it as a dictionary (matches may reach back into it), and comes out as whole blocks: a bit
// string that generally does not end on a byte boundary. ChunkJoiner concatenates the pieces' bit
// strings in input order into one stream; blocks follow each other without alignment
// (docs/format.md "7.2 Block layout"), so the result is one valid stream. encodeStream is exactly
// this done on one thread, so the bytes depend on the input, method and level only, never on how
// many threads encode pieces or in which order they finish.
//
// Typical parallel use: worker i takes pieces i, i + n, ...; for the piece at `start` it passes
// dictionary = input[max(0, start - encodeDictionarySize(method)), start) and data = the piece; the
// calling thread appends the finished pieces to one joiner in order, and computes the CRC over the
// input itself (pieces carry none). Every piece ends the way a stream must end (its last token
// holds the bits that readers looking ahead need), so whichever piece is last, the stream is
// complete after finish(). Memory per encoder stays below 16 MiB whatever the member's size.
inline constexpr std::size_t kEncodeChunkSize = std::size_t{1} << 20;
inline constexpr std::uint64_t kFinePiecesAbove = std::uint64_t{16} << 20;
inline constexpr std::uint64_t kFineTail = std::uint64_t{8} << 20;
inline constexpr std::size_t kFinePieceSize = kEncodeChunkSize / 4;

// The size of the piece that starts at `offset` of an input of `totalSize` bytes (kUnknownSize
// when not known): kEncodeChunkSize, or kFinePieceSize near the end of a long input. Less is
// left of the input at its end.
[[nodiscard]] std::size_t encodePieceSize(std::uint64_t offset, std::uint64_t totalSize);

// The dictionary a piece uses: the method's window (bytes before a piece that lie further
// back are never referenced). 0 for methods without one.
[[nodiscard]] std::size_t encodeDictionarySize(Method method);

// One encoded piece.
struct EncodedChunk {
    ByteBuffer bytes;           // the bits, most significant first; the unused low bits of
                                // the last byte are 0
    std::uint64_t bitCount = 0; // valid bits in `bytes`
};

// Encodes pieces with one method and level; reusable for any number of pieces (one thread at
// a time per encoder).
class ChunkEncoder {
public:
    explicit ChunkEncoder(const EncodeOptions &options);
    ~ChunkEncoder();
    ChunkEncoder(const ChunkEncoder &) = delete;
    ChunkEncoder &operator=(const ChunkEncoder &) = delete;

    // Encodes `data` (at most kEncodeChunkSize bytes; empty gives an empty piece) primed with
    // `dictionary`, of which only the last encodeDictionarySize bytes matter. When the
    // dictionary ends where `data` begins in memory, nothing is copied. Unsupported for
    // methods other than -lh5-, -lh6-, -lh7-; TooLarge for a longer piece. `progress`, when
    // set, is called with the bytes of `data` done about every 64 KiB (not at the end);
    // returning false gives up the piece: Cancelled, `out` empty.
    [[nodiscard]] Status encode(std::span<const std::uint8_t> dictionary,
                                std::span<const std::uint8_t> data, EncodedChunk &out,
                                const ProgressCallback &progress = {});

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Concatenates encoded pieces into one byte stream written to a sink.
//   m_out       the sink, not owned
//   m_buffer    scratch for shifted bytes
//   m_pending   the started last byte: its high m_pendingBits bits are stream bits, the rest
//               0; m_pendingBits < 8
//   m_written   whole bytes written to m_out
class ChunkJoiner {
public:
    explicit ChunkJoiner(ByteSink &out) : m_out(out) {}

    // Appends the piece's bits right after the previous piece's last bit.
    [[nodiscard]] Status append(const EncodedChunk &chunk);
    // Writes the started last byte, if any (padded with 0 bits). Call once, at the end.
    [[nodiscard]] Status finish();
    // Bytes the stream occupies so far, counting a started byte as whole.
    [[nodiscard]] std::uint64_t writtenSize() const { return m_written + (m_pendingBits ? 1 : 0); }

private:
    ByteSink &m_out;
    ByteBuffer m_buffer;
    std::uint8_t m_pending = 0;
    unsigned m_pendingBits = 0;
    std::uint64_t m_written = 0;
};

} // namespace lzh
