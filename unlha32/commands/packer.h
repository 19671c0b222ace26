// packer.h - compressing the files of an adding command on worker threads, each file whole
// into memory, while the calling thread writes the finished ones into the archive in order.
// A file is compressed the same way whatever the number of workers (the same encoder, the
// same input), so the archive's bytes never depend on -jp.
#pragma once

#include "walk.h"

#include "lzh/codec.h"
#include "lzh/member.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace unlha {

// Files up to this size are compressed in memory by the workers; larger ones are streamed
// into the archive by the calling thread, so no file is ever held whole when it is large.
inline constexpr std::uint64_t kInMemoryLimit = 16u << 20;

// One file compressed in memory.
struct PackedFile {
    int error = 0;                        // errno when the file could not be read
    lzh::Status status = lzh::Status::Ok; // the encoder's status
    bool tooLarge = false;                // grew past kInMemoryLimit since it was listed
    lzh::Method method = lzh::Method::Lh0;
    std::uint64_t originalSize = 0;
    std::uint16_t crc = 0;
    std::vector<std::uint8_t> packed;     // the member's data as stored
};

// Compresses `item` (a regular file) whole in memory; `progress` sees the bytes done.
PackedFile packFile(const DiskItem &item, bool followLinks, const lzh::EncodeOptions &options,
                    const std::function<void(std::uint64_t)> &progress);

// Fields: m_items (the files, in the order take() will ask for them), m_jobs (one per item:
// state and result, guarded by m_mutex; doneSize is atomic), m_next (the next job a worker
// starts), m_inFlightCost (memory held by started jobs not yet taken, counted as twice the
// file's size: input and output), m_stop, m_workers.
// Invariant: workers start jobs in index order, and a job starts only when its cost fits the
// budget or nothing else is held, so the job take() waits for always gets to run.
class Packer {
public:
    // `workerCount` 0 or 1 means no threads: take() compresses on the calling thread.
    Packer(std::vector<const DiskItem *> items, bool followLinks, lzh::EncodeOptions options,
           unsigned workerCount);
    ~Packer();
    Packer(const Packer &) = delete;
    Packer &operator=(const Packer &) = delete;

    // The result for item `index` (each index once, in increasing order). While it waits,
    // `progress` is called on this thread with the bytes done, a few times a second.
    PackedFile take(std::size_t index, const std::function<void(std::uint64_t)> &progress);

private:
    struct Job {
        std::atomic<std::uint64_t> doneSize{0};
        bool finished = false;
        PackedFile result;
    };

    void work();
    std::uint64_t costOf(std::size_t index) const { return 2 * m_items[index]->size; }

    std::vector<const DiskItem *> m_items;
    bool m_followLinks;
    lzh::EncodeOptions m_options;
    std::vector<Job> m_jobs;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_next = 0;
    std::uint64_t m_inFlightCost = 0;
    std::size_t m_inFlightCount = 0;
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};

} // namespace unlha
