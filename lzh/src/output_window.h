// output_window.h - where the LZ decoders write: one buffer holding the last window of
// output (matches copy from it) followed by room for new output. When the room is used up
// the new bytes go to the sink with their CRC, and the last window of them slides to the
// front. Memory is fixed by the window whatever the member's size; copies never wrap.
#pragma once

#include "decoders.h"

#include "lzh/byte_io.h"
#include "lzh/codec.h"
#include "lzh/status.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>

namespace lzh::detail {

// Decides when a long job reports progress: about 64 times per member at most, never
// more often than every MiB, so the count stays bounded whatever the size.
// Fields: m_progress (may be empty), m_totalSize, m_nextReport (done size that triggers
// the next report).
class ProgressPacer {
public:
    ProgressPacer(const ProgressCallback &progress, std::uint64_t totalSize);
    // Reports `doneSize` if it is time; false when the callback asked to cancel.
    [[nodiscard]] bool advance(std::uint64_t doneSize);
    // The final report; false when the callback asked to cancel.
    [[nodiscard]] bool finish(std::uint64_t doneSize);

private:
    const ProgressCallback &m_progress;
    std::uint64_t m_totalSize;
    std::uint64_t m_nextReport;
};

// Fields:
//   m_buffer     [0, m_historySize) the window before the output in progress, then
//                up to m_chunkSize new bytes, then kSlack bytes a decode loop may run
//                into before it next checks the flush point (word copies, one long match)
//   next         write position (decode loops advance it themselves)
//   m_validStart the first byte a match may copy: where output began (less any prefill)
//                until the buffer slid once, then the buffer's start
//   m_flushed    bytes before it are in the sink already
//   m_memberEnd  where the member's output ends if that is before the slack ends, else
//                the slack's end; always >= next
//   m_remainingAtFlushed  original bytes the member still needs, counted from m_flushed
//   m_crc, m_written      CRC-16 and count of what went to the sink
//   m_pacer      when to report progress
class OutputWindow {
public:
    // The most a decode loop writes past the flush point before checking it: one longest
    // match (256 bytes) plus one word of overshoot, with room to spare.
    static constexpr std::size_t kSlack = 512;

    // For `job`'s output, in a buffer of its memory, keeping `historySize` bytes of window.
    OutputWindow(const DecodeJob &job, std::size_t historySize);

    // Bytes that count as output before the first one: the initial window contents of
    // -lh1-, -lzs- and -lz5-. At most historySize bytes; call before writing.
    void prefill(std::span<const std::uint8_t> bytes);

    // Writes everything since the last flush to the sink and slides the window.
    // Cancelled when the progress callback says so.
    [[nodiscard]] Status flush();
    // flush() once next has reached the flush point (m_historySize + m_chunkSize).
    [[nodiscard]] Status flushIfFull() { return next >= m_flushPoint ? flush() : Status::Ok; }
    // Copies a match of `length` bytes from `distance` back (1 <= distance <= next -
    // validStart(), checked by the caller), one byte at a time so that an overlapping copy
    // repeats its pattern, cut at the member's end.
    void copyMatch(std::size_t distance, std::size_t length)
    {
        length = std::min<std::size_t>(length, static_cast<std::size_t>(m_memberEnd - next));
        const std::uint8_t *src = next - distance;
        for (std::size_t i = 0; i < length; ++i)
            next[i] = src[i];
        next += length;
    }
    // Ends a member: with `decoded` Ok, writes what is left and reports the CRC and size;
    // after a decoding error, still writes what was decoded (so a caller can keep what
    // there is) and returns the error.
    [[nodiscard]] Status conclude(Status decoded, DecodeResult &result);

    std::uint8_t *memberEnd() const { return m_memberEnd; }
    // min(flush point, memberEnd()): a decode loop's stop line.
    std::uint8_t *stop() const { return m_memberEnd < m_flushPoint ? m_memberEnd : m_flushPoint; }
    const std::uint8_t *validStart() const { return m_validStart; }
    // Original bytes still to produce after `next`.
    std::uint64_t remaining() const
    {
        return m_remainingAtFlushed - static_cast<std::uint64_t>(next - m_flushed);
    }

    std::uint8_t *next = nullptr;

private:
    void setMemberEnd();

    ByteSink &m_sink;
    ProgressPacer m_pacer;
    std::size_t m_historySize;
    std::size_t m_chunkSize;
    std::uint8_t *m_buffer; // the job's memory's
    std::uint8_t *m_flushPoint = nullptr;
    std::uint8_t *m_memberEnd = nullptr;
    const std::uint8_t *m_validStart = nullptr;
    std::uint8_t *m_flushed = nullptr;
    std::uint64_t m_remainingAtFlushed;
    std::uint64_t m_written = 0;
    std::uint16_t m_crc = 0;
};

} // namespace lzh::detail
