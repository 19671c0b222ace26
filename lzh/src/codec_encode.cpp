// codec_encode.cpp - encodeStream and the piece encoder and joiner it is built from.
// A stream is the concatenation of independently encoded pieces (encodePieceSize);
// encodeStream only adds reading, the CRC, progress and the give-up rule for data that does
// not shrink.
#include "lzh/codec.h"

#include "encode_static_huffman.h"
#include "lzh/crc16.h"
#include "portable.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace lzh {

// Turns input into one continuous bit stream, piece by piece. encodeStream reads each piece into
// memory right behind the last window of input, ChunkEncoder codes it against that dictionary and
// records the exact number of bits, and ChunkJoiner shifts those bits to follow the previous
// piece's last one. Pieces have to be appended in input order, and finish comes once after the
// last, since up to seven bits wait in the joiner between calls.
std::size_t encodeDictionarySize(Method method)
{
    const auto shape = detail::staticHuffmanShape(method);
    return shape ? shape->windowSize() : 0;
}

// Fields: encoder (null for methods this cannot encode), buffer (dictionary + data copied
// together when the caller's are not adjacent in memory).
struct ChunkEncoder::State {
    std::unique_ptr<detail::StaticHuffmanEncoder> encoder;
    // Stays 0 while encoder is null; otherwise it is the window size, the most dictionary bytes
    // encode passes on.
    std::size_t dictionarySize = 0;
    ByteBuffer buffer;
};

// Depends on nothing but its arguments and constants, so the same offset and total give the same
// cut. Unknown or small totals use kEncodeChunkSize throughout; larger ones change to
// kFinePieceSize once no more than kFineTail bytes are left.
std::size_t encodePieceSize(std::uint64_t offset, std::uint64_t totalSize)
{
    if (totalSize == kUnknownSize || totalSize <= kFinePiecesAbove)
        return kEncodeChunkSize;
    // The first test keeps the unsigned subtraction from wrapping when the input runs past the
    // stated total.
    return offset < totalSize && totalSize - offset > kFineTail ? kEncodeChunkSize : kFinePieceSize;
}

ChunkEncoder::ChunkEncoder(const EncodeOptions &options) : m_state(std::make_unique<State>())
{
    const auto shape = detail::staticHuffmanShape(options.method);
    // Lh4 is refused here even when it has a shape; encoder stays null and encode answers
    // Unsupported.
    if (shape && options.method != Method::Lh4) {
        m_state->encoder = std::make_unique<detail::StaticHuffmanEncoder>(*shape, options.level);
        m_state->dictionarySize = shape->windowSize();
    }
}

ChunkEncoder::~ChunkEncoder() = default;

// The result is reset before any check, so a refused or cancelled call leaves no bytes and a
// bitCount of 0, which append skips.
Status ChunkEncoder::encode(std::span<const std::uint8_t> dictionary,
                            std::span<const std::uint8_t> data, EncodedChunk &out,
                            const ProgressCallback &progress)
{
    out.bytes.clear();
    out.bitCount = 0;
    if (!m_state->encoder)
        return Status::Unsupported;
    if (data.size() > kEncodeChunkSize)
        return Status::TooLarge;
    if (data.empty())
        return Status::Ok;
    if (dictionary.size() > m_state->dictionarySize)
        dictionary = dictionary.last(m_state->dictionarySize);

    const std::uint8_t *buf;
    // The encoder wants one contiguous run with the data starting at index dictionary.size().
    // Spans that already touch, as those of encodeStream do, are used in place without a copy.
    if (dictionary.empty() || dictionary.data() + dictionary.size() == data.data()) {
        buf = dictionary.empty() ? data.data() : dictionary.data();
    } else {
        ByteBuffer &b = m_state->buffer;
        b.resize(dictionary.size() + data.size());
        std::memcpy(b.data(), dictionary.data(), dictionary.size());
        std::memcpy(b.data() + dictionary.size(), data.data(), data.size());
        buf = b.data();
    }
    out.bytes.reserve(data.size() + data.size() / 8 + 64);
    detail::BitWriter writer(out.bytes);
    if (!m_state->encoder->encode(buf, dictionary.size(), dictionary.size() + data.size(), writer,
                                  progress)) {
        out.bytes.clear();
        return Status::Cancelled;
    }
    // Taken before finish(), so that whatever completes the last byte is not counted as code bits.
    out.bitCount = writer.bitCount();
    writer.finish();
    return Status::Ok;
}

// Between calls m_pending holds m_pendingBits bits, 0 to 7, at its top end. The unused low bits of
// a chunk's last byte must be zero, because the next chunk's bits are ORed over them.
Status ChunkJoiner::append(const EncodedChunk &chunk)
{
    if (chunk.bitCount == 0)
        return Status::Ok;
    const std::size_t wholeBytes = static_cast<std::size_t>(chunk.bitCount / 8);
    const unsigned tailBits = static_cast<unsigned>(chunk.bitCount % 8);
    const std::uint8_t *in = chunk.bytes.data();
    if (m_pendingBits == 0) {
        if (Status s = m_out.write(in, wholeBytes); s != Status::Ok)
            return s;
        m_written += wholeBytes;
        if (tailBits) {
            m_pending = in[wholeBytes];
            m_pendingBits = tailBits;
        }
        return Status::Ok;
    }
    // Shift every byte right by the started byte's bit count, eight bytes at a time (as one
    // big-endian word), then the rest byte by byte.
    const unsigned shift = m_pendingBits;
    m_buffer.resize(wholeBytes);
    // The waiting bits go to the top of the word. With shift 3, each output word is 3 carried bits
    // and the top 61 bits of the input word, whose last 3 bits become the next carry. Here shift
    // is 1 to 7, so 64 - shift stays a valid shift count.
    std::uint64_t carryWord = std::uint64_t{m_pending} << 56;
    std::size_t i = 0;
    for (; i + 8 <= wholeBytes; i += 8) {
        const std::uint64_t word = detail::loadBigEndian64(in + i);
        detail::storeBigEndian64(m_buffer.data() + i, carryWord | word >> shift);
        carryWord = word << (64 - shift);
    }
    std::uint8_t carry = static_cast<std::uint8_t>(carryWord >> 56);
    for (; i < wholeBytes; ++i) {
        m_buffer[i] = static_cast<std::uint8_t>(carry | (in[i] >> shift));
        carry = static_cast<std::uint8_t>(in[i] << (8 - shift));
    }
    if (Status s = m_out.write(m_buffer.data(), wholeBytes); s != Status::Ok)
        return s;
    m_written += wholeBytes;
    // The carry holds `shift` bits; the tail byte adds tailBits more.
    unsigned bits = shift;
    if (tailBits) {
        const std::uint8_t tail = in[wholeBytes];
        // With shift 5 and 6 tail bits the total is 11: one full byte goes out and the tail's last
        // 3 bits, moved up by 3, start the next. With 2 tail bits the total is 7 and nothing is
        // written yet.
        const unsigned total = shift + tailBits;
        std::uint8_t full = static_cast<std::uint8_t>(carry | (tail >> shift));
        if (total >= 8) {
            if (Status s = m_out.write(&full, 1); s != Status::Ok)
                return s;
            ++m_written;
            carry = static_cast<std::uint8_t>(tail << (8 - shift));
            bits = total - 8;
        } else {
            carry = full;
            bits = total;
        }
    }
    m_pending = bits ? carry : 0;
    m_pendingBits = bits;
    return Status::Ok;
}

// Writes the started byte with its low bits as padding. Clearing the count makes a second call do
// nothing.
Status ChunkJoiner::finish()
{
    if (m_pendingBits == 0)
        return Status::Ok;
    if (Status s = m_out.write(&m_pending, 1); s != Status::Ok)
        return s;
    ++m_written;
    m_pending = 0;
    m_pendingBits = 0;
    return Status::Ok;
}

namespace {

// The Lh0 path. Both sizes advance together, after the write succeeds, and the growth rule does
// not apply.
Status copyStream(ByteSource &in, ByteSink &out, EncodeResult &result,
                  const ProgressCallback &progress)
{
    constexpr std::size_t kCopyBufferSize = 256 * 1024;
    std::vector<std::uint8_t> buffer(kCopyBufferSize);
    for (;;) {
        std::size_t got = 0;
        if (Status s = readFully(in, buffer.data(), buffer.size(), got); s != Status::Ok)
            return s;
        if (got == 0)
            return Status::Ok;
        result.crc = crc16Update(result.crc, buffer.data(), got);
        if (Status s = out.write(buffer.data(), got); s != Status::Ok)
            return s;
        result.readSize += got;
        result.writtenSize += got;
        if (progress && !progress(result.readSize))
            return Status::Cancelled;
    }
}

} // namespace

Status encodeStream(const EncodeOptions &options, ByteSource &in, ByteSink &out,
                    EncodeResult &result, bool stopWhenGrowing, const ProgressCallback &progress)
{
    result = EncodeResult{};
    if (options.method == Method::Lh0)
        return copyStream(in, out, result, progress);
    ChunkEncoder encoder(options);
    const std::size_t window = encodeDictionarySize(options.method);
    if (window == 0 || options.method == Method::Lh4)
        return Status::Unsupported;

    // buffer = [dictionary: the last `dictSize` bytes read][the piece being encoded]
    std::vector<std::uint8_t> buffer(window + kEncodeChunkSize);
    std::size_t dictSize = 0;
    EncodedChunk chunk;
    ChunkJoiner joiner(out);
    std::uint64_t pieceStart = 0; // input bytes before the piece being encoded
    ProgressCallback withinPiece;
    // Captures pieceStart by reference, so one callback turns the encoder's count within a piece
    // into a position in the whole input. It stays empty when the caller gave no callback.
    if (progress)
        withinPiece = [&](std::uint64_t done) { return progress(pieceStart + done); };
    for (;;) {
        const std::size_t pieceSize = encodePieceSize(result.readSize, options.expectedSize);
        std::size_t got = 0;
        if (Status s = readFully(in, buffer.data() + dictSize, pieceSize, got); s != Status::Ok)
            return s;
        if (got == 0)
            break;
        const std::uint8_t *piece = buffer.data() + dictSize;
        result.crc = crc16Update(result.crc, piece, got);
        pieceStart = result.readSize;
        result.readSize += got;
        if (Status s = encoder.encode({buffer.data(), dictSize}, {piece, got}, chunk, withinPiece);
            s != Status::Ok)
            return s;
        if (Status s = joiner.append(chunk); s != Status::Ok)
            return s;
        // The output only grows, so once it reaches the whole input's size the member
        // cannot shrink any more.
        if (stopWhenGrowing && options.expectedSize != kUnknownSize &&
            joiner.writtenSize() >= options.expectedSize) {
            // Ok together with grew means the output is incomplete: finish() has not run, input
            // may be left unread, and writtenSize is not set.
            result.grew = true;
            return Status::Ok;
        }
        if (progress && !progress(result.readSize))
            return Status::Cancelled;
        // Keep the last window as the next piece's dictionary.
        const std::size_t total = dictSize + got;
        const std::size_t keep = std::min(total, window);
        // The ranges can overlap, hence memmove: with a window of 32768, a full dictionary and
        // 10000 new bytes, the bytes from 10000 up to 42768 move to the front.
        std::memmove(buffer.data(), buffer.data() + total - keep, keep);
        dictSize = keep;
        // A short piece means readFully met the end of the input. Input that fills its last piece
        // exactly ends at the got == 0 test instead.
        if (got < pieceSize)
            break;
    }
    if (Status s = joiner.finish(); s != Status::Ok)
        return s;
    result.writtenSize = joiner.writtenSize();
    // Catches what the test in the loop cannot, such as an unknown expected size or the final
    // partial byte. Equal sizes count as grown; empty input does not.
    if (stopWhenGrowing && result.writtenSize >= result.readSize && result.readSize > 0)
        result.grew = true;
    return Status::Ok;
}

} // namespace lzh
