// output_window.cpp - flushing and sliding the decoders' output window, and the pace of
// progress reports.
#include "output_window.h"

#include "lzh/crc16.h"

#include <algorithm>
#include <cstring>

namespace lzh::detail {
namespace {

// New output between flushes. At least the largest window, so the bytes that slide to
// the front after a flush are all real output; 128 KiB keeps the buffer of the largest
// window (64 + 128 KiB) inside a typical L2 cache.
constexpr std::size_t kMinChunkSize = 128 * 1024;
// Progress is reported at most about this many times per member (and once at the end).
constexpr std::uint64_t kProgressSteps = 64;
constexpr std::uint64_t kMinProgressStep = 1 << 20;

} // namespace

ProgressPacer::ProgressPacer(const ProgressCallback &progress, std::uint64_t totalSize)
    : m_progress(progress), m_totalSize(totalSize),
      m_nextReport(std::max(kMinProgressStep, totalSize / kProgressSteps))
{}

bool ProgressPacer::advance(std::uint64_t doneSize)
{
    if (!m_progress || doneSize < m_nextReport || doneSize >= m_totalSize)
        return true;
    m_nextReport = doneSize + std::max(kMinProgressStep, m_totalSize / kProgressSteps);
    return m_progress(doneSize);
}

bool ProgressPacer::finish(std::uint64_t doneSize)
{
    return !m_progress || m_progress(doneSize);
}

OutputWindow::OutputWindow(const DecodeJob &job, std::size_t historySize)
    : m_sink(job.out), m_pacer(job.progress, job.originalSize), m_historySize(historySize),
      m_chunkSize(std::max(kMinChunkSize, historySize)),
      m_buffer(job.memory.windowBuffer(historySize + m_chunkSize + kSlack)),
      m_remainingAtFlushed(job.originalSize)
{
    next = m_buffer + m_historySize;
    m_flushed = next;
    m_validStart = next;
    m_flushPoint = next + m_chunkSize;
    setMemberEnd();
}

void OutputWindow::setMemberEnd()
{
    const std::size_t room = static_cast<std::size_t>(m_flushPoint + kSlack - m_flushed);
    m_memberEnd =
        m_flushed + static_cast<std::size_t>(std::min<std::uint64_t>(m_remainingAtFlushed, room));
}

void OutputWindow::prefill(std::span<const std::uint8_t> bytes)
{
    const std::size_t size = std::min(bytes.size(), m_historySize);
    std::memcpy(next - size, bytes.data(), size);
    m_validStart = next - size;
}

Status OutputWindow::flush()
{
    const std::size_t size = static_cast<std::size_t>(next - m_flushed);
    if (size > 0) {
        m_crc = crc16Update(m_crc, m_flushed, size);
        if (Status s = m_sink.write(m_flushed, size); s != Status::Ok)
            return s;
        m_written += size;
        m_remainingAtFlushed -= size;
    }
    if (!m_pacer.advance(m_written))
        return Status::Cancelled;
    // Slide: the last window of output moves in front of the new room.
    std::uint8_t *base = m_buffer;
    std::uint8_t *kept = next - m_historySize;
    if (kept > base) {
        std::memmove(base, kept, m_historySize);
        m_validStart = m_validStart > kept ? base + (m_validStart - kept) : base;
        next = base + m_historySize;
    }
    m_flushed = next;
    m_flushPoint = base + m_historySize + m_chunkSize;
    setMemberEnd();
    return Status::Ok;
}

Status OutputWindow::conclude(Status decoded, DecodeResult &result)
{
    Status s = flush();
    if (decoded != Status::Ok)
        s = decoded;
    else if (s == Status::Ok && !m_pacer.finish(m_written))
        s = Status::Cancelled;
    result.writtenSize = m_written;
    result.crc = m_crc;
    return s;
}

} // namespace lzh::detail
