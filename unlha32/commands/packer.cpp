// packer.cpp - in-memory compression of one file, and the worker pool that runs it ahead of
// the writer within a memory budget.
#include "commands/packer.h"

#include "unlha/file_io.h"

#include "lzh/byte_io.h"
#include "lzh/crc16.h"

#include <chrono>

namespace unlha {

namespace {

// Memory the workers may hold in files read and compressed but not yet written: with files
// of at most kInMemoryLimit counted twice, at least eight jobs fit, enough to keep eight
// workers busy on files of any size.
constexpr std::uint64_t kInFlightBudget = 256u << 20;

// How often take() passes the bytes done on while it waits.
constexpr auto kProgressInterval = std::chrono::milliseconds(50);

bool readWhole(FileSource &source, std::vector<std::uint8_t> &data, bool &tooLarge)
{
    constexpr std::size_t kStep = 256 * 1024;
    data.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(source.size(), kInMemoryLimit)));
    while (true) {
        const std::size_t at = data.size();
        data.resize(at + kStep);
        std::size_t got = 0;
        if (source.read(data.data() + at, kStep, got) != lzh::Status::Ok) {
            return false;
        }
        data.resize(at + got);
        if (got == 0) {
            return true;
        }
        if (data.size() > kInMemoryLimit) {
            tooLarge = true;
            return true;
        }
    }
}

} // namespace

PackedFile packFile(const DiskItem &item, bool followLinks, const lzh::EncodeOptions &options,
                    const std::function<void(std::uint64_t)> &progress)
{
    PackedFile out;
    std::unique_ptr<FileSource> source;
    if (!openFileSource(item.diskPath, !followLinks, source, out.error)) {
        return out;
    }
    std::vector<std::uint8_t> data;
    if (!readWhole(*source, data, out.tooLarge)) {
        out.error = source->lastError();
        return out;
    }
    if (out.tooLarge) {
        return out;
    }
    out.originalSize = data.size();
    if (options.method != lzh::Method::Lh0 && !data.empty()) {
        lzh::MemorySource input(data);
        lzh::VectorSink output;
        lzh::EncodeResult result;
        lzh::EncodeOptions encode = options;
        encode.expectedSize = data.size();
        out.status = lzh::encodeStream(encode, input, output, result, true, [&](std::uint64_t done) {
            progress(done);
            return true;
        });
        if (out.status != lzh::Status::Ok) {
            return out;
        }
        if (!result.grew && result.writtenSize < data.size()) {
            out.method = options.method;
            out.crc = result.crc;
            out.packed = std::move(output.bytes());
            out.packed.resize(static_cast<std::size_t>(result.writtenSize));
            return out;
        }
    }
    // Stored: the data did not shrink, or -o0 asked for it (an empty file is stored too).
    out.method = lzh::Method::Lh0;
    out.crc = lzh::crc16Update(0, data.data(), data.size());
    out.packed = std::move(data);
    return out;
}

Packer::Packer(std::vector<const DiskItem *> items, bool followLinks, lzh::EncodeOptions options,
               unsigned workerCount)
    : m_items(std::move(items)), m_followLinks(followLinks), m_options(options),
      m_jobs(m_items.size())
{
    if (workerCount <= 1) {
        return;
    }
    workerCount = static_cast<unsigned>(std::min<std::size_t>(workerCount, m_items.size()));
    for (unsigned i = 0; i < workerCount; ++i) {
        m_workers.emplace_back([this] { work(); });
    }
}

Packer::~Packer()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    for (std::thread &worker : m_workers) {
        worker.join();
    }
}

void Packer::work()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [this] {
            return m_stop || (m_next < m_jobs.size() &&
                              (m_inFlightCount == 0 ||
                               m_inFlightCost + costOf(m_next) <= kInFlightBudget));
        });
        if (m_stop) {
            return;
        }
        const std::size_t index = m_next++;
        m_inFlightCost += costOf(index);
        ++m_inFlightCount;
        lock.unlock();
        std::atomic<std::uint64_t> &doneSize = m_jobs[index].doneSize;
        PackedFile result = packFile(*m_items[index], m_followLinks, m_options, [&](std::uint64_t done) {
            doneSize.store(done, std::memory_order_relaxed);
        });
        lock.lock();
        m_jobs[index].result = std::move(result);
        m_jobs[index].finished = true;
        m_changed.notify_all();
    }
}

PackedFile Packer::take(std::size_t index, const std::function<void(std::uint64_t)> &progress)
{
    Job &job = m_jobs[index];
    if (m_workers.empty()) {
        return packFile(*m_items[index], m_followLinks, m_options, progress);
    }
    std::unique_lock lock(m_mutex);
    while (!job.finished) {
        m_changed.wait_for(lock, kProgressInterval);
        lock.unlock();
        progress(job.doneSize.load(std::memory_order_relaxed));
        lock.lock();
    }
    PackedFile result = std::move(job.result);
    m_inFlightCost -= costOf(index);
    --m_inFlightCount;
    lock.unlock();
    m_changed.notify_all();
    return result;
}

} // namespace unlha
