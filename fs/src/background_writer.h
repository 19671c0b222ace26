// background_writer.h - FileSink's writer on a thread of its own. A template over what it
// writes to (platform::File; any type with the same writeAt and startWriteBack), so that a
// test can hold a write and see which of the buffers behind it are written.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace lzhfs {

// Writes the buffers handed to it, in the order given, on a thread of its own, each followed
// by a write-back request once kWriteBackStep bytes have gathered. A few buffers may wait, so
// that the sink goes on filling while a write takes longer than usual. abandon() (and the
// destructor) drops the waiting ones: they belong to a file that is given up, whose writes
// would only delay its removal.
// Fields (guarded by m_mutex): m_queue (buffers waiting), m_writing (one is being written),
// m_free (written buffers, their memory for the sink to reuse), m_error (the first
// failure), m_abandoned. m_writeBackStart (the writing thread's only): where the next
// write-back request starts.
template <class Target>
class BackgroundWriter {
public:
    // Write-back starts in steps of this size: small enough that the final sync finds little
    // unwritten, large enough that the requests stay few.
    static constexpr std::uint64_t kWriteBackStep = 1u << 20;

    // Throws std::system_error when the system refuses the thread.
    explicit BackgroundWriter(const Target &file) : m_file(file), m_thread([this] { run(); }) {}
    ~BackgroundWriter()
    {
        abandon();
        m_thread.join();
    }
    BackgroundWriter(const BackgroundWriter &) = delete;
    BackgroundWriter &operator=(const BackgroundWriter &) = delete;

    // Takes `buffer` to write at `offset` once there is room in the queue, leaving a written
    // buffer's memory (or none) in its place. The error is of an earlier write, or
    // operation_canceled once abandoned.
    std::error_code hand(std::uint64_t offset, std::vector<std::uint8_t> &buffer)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] {
            return m_queue.size() + (m_writing ? 1 : 0) < kBuffersInFlight || failed();
        });
        if (failed()) {
            return errorLocked();
        }
        m_queue.push_back({offset, std::move(buffer)});
        buffer.clear();
        if (!m_free.empty()) {
            buffer = std::move(m_free.back());
            m_free.pop_back();
        }
        lock.unlock();
        m_changed.notify_all();
        return {};
    }
    // Waits until everything given is written; the first failure, if any (operation_canceled
    // once abandoned: what was given is not all written).
    std::error_code settle()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_queue.empty() && !m_writing; });
        return errorLocked();
    }
    // Drops the buffers waiting; the one being written is finished. Nothing handed later is
    // written.
    void abandon()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_abandoned = true;
            m_queue.clear();
        }
        m_changed.notify_all();
    }

private:
    static constexpr std::size_t kBuffersInFlight = 4;

    struct Block {
        std::uint64_t offset = 0;
        std::vector<std::uint8_t> bytes;
    };

    bool failed() const { return m_error || m_abandoned; }
    std::error_code errorLocked() const
    {
        if (!m_error && m_abandoned) {
            return std::make_error_code(std::errc::operation_canceled);
        }
        return m_error;
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_changed.wait(lock, [this] { return !m_queue.empty() || m_abandoned; });
            if (m_abandoned) {
                return;
            }
            Block block = std::move(m_queue.front());
            m_queue.pop_front();
            m_writing = true;
            lock.unlock();
            std::error_code error;
            if (!m_error) { // after a failure the rest is dropped (only this thread sets it)
                error = m_file.writeAt(block.offset, block.bytes.data(), block.bytes.size());
                if (!error) {
                    startWriteBack(block.offset + block.bytes.size());
                }
            }
            block.bytes.clear();
            lock.lock();
            if (error) {
                m_error = error;
            }
            m_free.push_back(std::move(block.bytes));
            m_writing = false;
            m_changed.notify_all();
        }
    }
    // Only a hint: what it does not start, sync() writes.
    void startWriteBack(std::uint64_t writtenEnd)
    {
        if (writtenEnd < m_writeBackStart + kWriteBackStep) {
            return;
        }
        m_file.startWriteBack(m_writeBackStart, writtenEnd - m_writeBackStart);
        m_writeBackStart = writtenEnd;
    }

    const Target &m_file;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Block> m_queue;
    std::vector<std::vector<std::uint8_t>> m_free;
    bool m_writing = false;
    std::error_code m_error;
    bool m_abandoned = false;
    std::uint64_t m_writeBackStart = 0;
    std::thread m_thread; // last: it starts running once everything above exists
};

} // namespace lzhfs
