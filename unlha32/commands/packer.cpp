// packer.cpp - in-memory compression of one file, the worker pool that runs it ahead of the
// writer within a memory budget, and the pieces of a large file encoded by the same workers.
#include "commands/packer.h"

#include "lzhfs/file_io.h"

#include "lzh/byte_io.h"
#include "lzh/crc16.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace unlha {

namespace {

// Memory the workers may hold in files read and compressed but not yet written: with files
// of at most kInMemoryLimit counted twice, at least eight jobs fit, enough to keep eight
// workers busy on files of any size.
constexpr std::uint64_t kInFlightBudget = 256u << 20;

// Buffers kept for reuse, in capacity. Reusing them matters with many workers: every large
// block handed back to the system costs each running thread a flush of its address
// translations, which made 15 workers slower than 8 on a tree of 9,000 files.
constexpr std::size_t kSpareCapacity = 64u << 20;
// Buffers the spares cannot keep up to this size are freed by the writing thread itself: they
// come from the heap, and freeing one costs less than waking a sleeping worker to do it (a
// system call, and an interrupt of another processor, for each of the thousands of small
// files of a tree). Larger ones are unmapped when freed, which interrupts every processor the
// process runs on: a worker does that, off the writing thread.
constexpr std::size_t kFreedByTheWriterUpTo = 128u << 10;

// Files add() collects before handing them to the workers, while none of them is idle.
constexpr std::size_t kArrivalBatch = 32;

// A read buffer a thread keeps for its next file, in capacity: enough for any file encoded in
// one piece. A larger one (of a file stored whole) goes back to the spares with its result, so
// that fifteen workers do not each hold the largest file they happened to store.
constexpr std::size_t kKeptInputCapacity = 2 * lzh::kEncodeChunkSize;

// Resizes `buffer` to `size` bytes for a read to fill, storing once into every page it grew
// by. A page the read itself touched first would fault inside the system call, and such a
// fault takes the whole address space's lock (one in user mode takes only its mapping's):
// the lock other workers' heaps take for writing as they grow, so that fifteen workers
// reading into fresh buffers queued on it (three times the context switches, a third more
// wall time on the tree). Pages already in memory cost one store each.
void growForRead(lzh::ByteBuffer &buffer, std::size_t size)
{
    constexpr std::size_t kSmallestPageSize = 4096;
    const std::size_t from = buffer.size();
    buffer.resize(size);
    for (std::size_t at = from; at < size; at += kSmallestPageSize) {
        buffer[at] = 0;
    }
    // The stride starts wherever the old size ended, so the page holding the last byte may
    // still be untouched.
    if (size > from) {
        buffer[size - 1] = 0;
    }
}

// Reads the whole file into `data` (whose capacity may be reused), sized by what the file
// holds now rather than what it held when it was listed. The buffer grows uncleared: the read
// writes every byte that is kept.
bool readWhole(lzhfs::FileSource &source, lzh::ByteBuffer &data, bool &tooLarge)
{
    std::size_t filled = 0;
    data.clear();
    growForRead(
        data, static_cast<std::size_t>(std::min<std::uint64_t>(source.size(), kInMemoryLimit)) + 1);
    while (true) {
        std::size_t got = 0;
        if (lzh::readFully(source, data.data() + filled, data.size() - filled, got) !=
            lzh::Status::Ok) {
            return false;
        }
        filled += got;
        if (filled < data.size()) {
            data.resize(filled);
            return true;
        }
        if (filled > kInMemoryLimit) {
            tooLarge = true;
            return true;
        }
        growForRead(data, std::min<std::size_t>(kInMemoryLimit + 1, 2 * data.size()));
    }
}

// Appends to a vector the caller owns (and whose capacity it reuses).
class AppendSink final : public lzh::ByteSink {
public:
    explicit AppendSink(lzh::ByteBuffer &out) : m_out(out) {}
    [[nodiscard]] lzh::Status write(const std::uint8_t *data, std::size_t size) override
    {
        if (size == 0) {
            return lzh::Status::Ok; // `data` may then be null, which memcpy must not be given
        }
        const std::size_t end = m_out.size();
        m_out.resize(end + size);
        std::memcpy(m_out.data() + end, data, size);
        return lzh::Status::Ok;
    }

private:
    lzh::ByteBuffer &m_out;
};

// The piece of `data` that starts at `at` (encodePieceSize bytes, or what is left) with its
// dictionary: the `window` bytes before it, fewer near the start.
struct PieceOfData {
    std::span<const std::uint8_t> dictionary;
    std::span<const std::uint8_t> data;
};

PieceOfData pieceAt(std::span<const std::uint8_t> data, std::size_t window, std::size_t at)
{
    const std::size_t size = std::min(lzh::encodePieceSize(at, data.size()), data.size() - at);
    const std::size_t dictionaryStart = at > window ? at - window : 0;
    return {data.subspan(dictionaryStart, at - dictionaryStart), data.subspan(at, size)};
}

// The whole of `data` compressed in pieces with `encoder`, exactly as encodeStream would
// compress it, but with the encoder (and its tables) kept from file to file, into `out`, each
// piece encoded into `chunk` first. `shrank` is false when the output reached the input's size,
// so that storing is better; Cancelled when `progress` said to stop.
lzh::Status encodeWhole(lzh::ChunkEncoder &encoder, lzh::Method method,
                        std::span<const std::uint8_t> data, lzh::ByteBuffer &out,
                        lzh::EncodedChunk &chunk, bool &shrank,
                        const lzh::ProgressCallback &progress)
{
    shrank = false;
    out.clear();
    out.reserve(data.size());
    AppendSink sink(out);
    lzh::ChunkJoiner joiner(sink);
    const std::size_t window = lzh::encodeDictionarySize(method);
    std::size_t at = 0;
    const lzh::ProgressCallback withinPiece = [&](std::uint64_t done) {
        return progress(at + done);
    };
    while (at < data.size()) {
        const PieceOfData piece = pieceAt(data, window, at);
        if (const lzh::Status s = encoder.encode(piece.dictionary, piece.data, chunk, withinPiece);
            s != lzh::Status::Ok) {
            return s;
        }
        if (const lzh::Status s = joiner.append(chunk); s != lzh::Status::Ok) {
            return s;
        }
        if (joiner.writtenSize() >= data.size()) {
            return lzh::Status::Ok; // the output only grows: it cannot end up smaller
        }
        at += piece.data.size();
        if (!progress(at)) {
            return lzh::Status::Cancelled;
        }
    }
    if (const lzh::Status s = joiner.finish(); s != lzh::Status::Ok) {
        return s;
    }
    shrank = joiner.writtenSize() < data.size();
    return lzh::Status::Ok;
}

// Reads the file at `diskPath` into `data`, and its size and CRC into `out`; false when there
// is nothing to encode (the file could not be read, or grew past kInMemoryLimit).
bool readFile(const std::string &diskPath, bool followLinks, lzh::ByteBuffer &data, PackedFile &out)
{
    std::unique_ptr<lzhfs::FileSource> source;
    if ((out.error = lzhfs::openFileSource(diskPath, !followLinks, source))) {
        return false;
    }
    if (!readWhole(*source, data, out.tooLarge)) {
        out.error = source->lastError();
        return false;
    }
    if (out.tooLarge) {
        return false;
    }
    out.originalSize = data.size();
    out.crc = lzh::crc16Update(0, data.data(), data.size());
    return true;
}

// What to store once out.packed holds the encoder's output of `data` (with `status`): the
// method asked for, or the data itself when it did not shrink (`data` then gets the buffer
// out.packed had).
void settle(PackedFile &out, lzh::ByteBuffer &data, lzh::Method method, lzh::Status status,
            bool shrank)
{
    out.status = status;
    if (status != lzh::Status::Ok || shrank) {
        out.method = method;
        return;
    }
    out.method = lzh::Method::Lh0;
    std::swap(out.packed, data);
}

// Packs the file readFile put in buffers.input into `out` (whose buffer out.packed may be
// reused), encoding it whole through buffers.output.
void packRead(lzh::ChunkEncoder *encoder, lzh::Method method, const lzh::ProgressCallback &progress,
              PackBuffers &buffers, PackedFile &out)
{
    bool shrank = false;
    lzh::Status status = lzh::Status::Ok;
    // Stored: -o0 asked for it, or the file is empty.
    if (encoder != nullptr && !buffers.input.empty()) {
        status = encodeWhole(*encoder, method, buffers.input, out.packed, buffers.output, shrank,
                             progress);
    }
    settle(out, buffers.input, method, status, shrank);
}

// Packs the file at `diskPath` into `out` (whose buffer out.packed may be reused), reading it
// into buffers.input and encoding it through buffers.output.
void packFileAt(const std::string &diskPath, bool followLinks, lzh::Method method,
                lzh::ChunkEncoder *encoder, const lzh::ProgressCallback &progress,
                PackBuffers &buffers, PackedFile &out)
{
    if (readFile(diskPath, followLinks, buffers.input, out)) {
        packRead(encoder, method, progress, buffers, out);
    }
}

// Keeps buffers.input for the next file unless it is larger than a thread should hold on to;
// then it goes with `out` (to Packer::recycle).
void keepInput(PackBuffers &buffers, PackedFile &out)
{
    if (buffers.input.capacity() > kKeptInputCapacity) {
        out.spare.swap(buffers.input);
    }
}

} // namespace

PackedFile packFile(const DiskItem &item, bool followLinks, lzh::Method method,
                    lzh::ChunkEncoder *encoder, const lzh::ProgressCallback &progress,
                    lzh::ByteBuffer input, lzh::ByteBuffer output)
{
    PackBuffers buffers{std::move(input), {}};
    PackedFile out;
    out.packed = std::move(output);
    packFileAt(item.diskPath, followLinks, method, encoder, progress, buffers, out);
    out.spare = std::move(buffers.input);
    return out;
}

// Fewer workers than files are started: every worker started finds a file. Large files
// start the rest as their first pieces are handed out.
Packer::Packer(std::vector<const DiskItem *> items, bool followLinks, lzh::EncodeOptions options,
               unsigned workerCount, bool largeFiles)
    : Packer(followLinks, options,
             largeFiles ? workerCount
                        : static_cast<unsigned>(std::min<std::size_t>(workerCount, items.size())))
{
    for (const DiskItem *item : items) {
        m_items.push_back({item->diskPath, item->size});
    }
    m_jobs.resize(m_items.size());
    startWorkersFor(m_items.size());
}

Packer::Packer(bool followLinks, lzh::EncodeOptions options, unsigned workerCount)
    : m_followLinks(followLinks), m_options(options),
      m_workerLimit(workerCount > 1 ? workerCount : 0)
{
    if (m_workerLimit == 0) {
        m_ownEncoder = makeEncoder();
    }
}

bool Packer::startWorker()
{
    // A thread the system refuses leaves the work to those started so far, or to this one.
    if (!WorkerQueue::startWorker([this] { work(); })) {
        m_workerLimit = static_cast<unsigned>(m_workers.size());
        if (m_workers.empty() && !m_ownEncoder) {
            m_ownEncoder = makeEncoder();
        }
        return false;
    }
    return true;
}

void Packer::startWorkersFor(std::size_t jobs)
{
    while (m_workers.size() < std::min<std::size_t>(m_workerLimit, jobs) && startWorker()) {
    }
}

void Packer::allowWorkers(unsigned workerCount)
{
    if (m_ownEncoder || workerCount <= m_workerLimit) {
        return;
    }
    m_workerLimit = workerCount;
    startWorkersFor(itemCount());
}

std::size_t Packer::add(const DiskItem &item)
{
    const std::size_t index = itemCount();
    m_arrived.push_back({item.diskPath, item.size});
    // While every worker is busy, files are handed over in batches: a walk listing thousands
    // of files would otherwise take the workers' mutex for each one and wait behind them.
    if (m_arrived.size() >= kArrivalBatch || m_idleWorkers.load(std::memory_order_relaxed) > 0 ||
        m_workers.size() < m_workerLimit) {
        handOverArrived();
    }
    return index;
}

void Packer::handOverArrived()
{
    if (m_arrived.empty()) {
        return;
    }
    const std::size_t count = m_arrived.size();
    {
        const std::lock_guard lock(m_mutex);
        for (FileToPack &item : m_arrived) {
            m_items.push_back(std::move(item));
            m_jobs.emplace_back();
        }
    }
    m_arrived.clear();
    startWorkersFor(m_items.size());
    if (count == 1) {
        m_workAvailable.notify_one();
    } else {
        m_workAvailable.notify_all();
    }
}

Packer::~Packer()
{
    stopWorkers();
}

void Packer::takeSpareIfNone(lzh::ByteBuffer &buffer)
{
    // A read buffer handed on with a file (one of several pieces, or a large one stored) is
    // replaced by a spare: a new one would be fresh memory for every large file.
    if (buffer.capacity() == 0) {
        buffer = spareBuffer();
    }
}

lzh::ByteBuffer Packer::spareBuffer()
{
    if (m_spares.empty()) {
        return {};
    }
    lzh::ByteBuffer buffer = std::move(m_spares.back());
    m_spares.pop_back();
    m_spareCapacity -= buffer.capacity();
    return buffer;
}

void Packer::recycle(PackedFile &&done)
{
    // Handed over by the next take(), under the lock it takes anyway: taking the workers'
    // mutex once more per file would have this thread wait behind them.
    for (lzh::ByteBuffer *buffer : {&done.packed, &done.spare}) {
        if (buffer->capacity() > 0) {
            m_returned.push_back(std::move(*buffer));
        }
    }
}

bool Packer::keepAsSpare(lzh::ByteBuffer &buffer)
{
    if (buffer.capacity() == 0 || m_spareCapacity + buffer.capacity() > kSpareCapacity) {
        return false;
    }
    buffer.clear();
    m_spareCapacity += buffer.capacity();
    m_spares.push_back(std::move(buffer));
    return true;
}

bool Packer::keepReturned()
{
    bool unwanted = false;
    for (lzh::ByteBuffer &buffer : m_returned) {
        if (!keepAsSpare(buffer) && !m_workers.empty() &&
            buffer.capacity() > kFreedByTheWriterUpTo) {
            m_unwanted.push_back(std::move(buffer));
            unwanted = true;
        }
    }
    return unwanted;
}

void Packer::freeUnwanted(std::unique_lock<std::mutex> &lock)
{
    // All of them on one worker: unmappings take the address space's lock one at a time
    // anyway, and more workers freeing at once only wake and interrupt each other.
    std::vector<lzh::ByteBuffer> unwanted;
    unwanted.swap(m_unwanted);
    lock.unlock();
    unwanted.clear();
    lock.lock();
}

std::unique_ptr<lzh::ChunkEncoder> Packer::makeEncoder() const
{
    if (m_options.method == lzh::Method::Lh0) {
        return nullptr;
    }
    return std::make_unique<lzh::ChunkEncoder>(m_options);
}

bool Packer::canStart() const
{
    return m_next < m_jobs.size() &&
           (m_inFlightCount == 0 || m_inFlightCost + costOf(m_next) <= kInFlightBudget);
}

void Packer::work()
{
    std::unique_ptr<lzh::ChunkEncoder> encoder = makeEncoder();
    PackBuffers buffers;
    bool encoderFreed = false;
    std::unique_lock lock(m_mutex);
    const auto freeEncoderNow = [&] { return m_lastRound && !encoderFreed; };
    const auto workFound = [&] {
        return m_stop || !m_piecesWaiting.empty() || canStart() || !m_unwanted.empty() ||
               freeEncoderNow();
    };
    while (true) {
        if (!workFound()) {
            m_idleWorkers.fetch_add(1, std::memory_order_relaxed);
            m_workAvailable.wait(lock, workFound);
            m_idleWorkers.fetch_sub(1, std::memory_order_relaxed);
        }
        if (m_stop) {
            return;
        }
        const bool encoding = !m_piecesWaiting.empty() || (m_unwanted.empty() && canStart());
        if (encoding && encoderFreed) {
            encoderFreed = false; // more to encode after all: another file
            lock.unlock();
            encoder = makeEncoder();
            lock.lock();
            continue;
        }
        // Freeing comes before a new file, so that the buffers waiting for it stay few.
        if (!m_piecesWaiting.empty()) {
            encodeWaitingPiece(*encoder, lock);
        } else if (!m_unwanted.empty()) {
            freeUnwanted(lock);
        } else if (canStart()) {
            startNextJob(encoder.get(), buffers, lock);
        } else {
            // Nothing is left for this worker in the last round of a large file: its tables
            // are handed back now, while others encode the last pieces, rather than by every
            // worker at once when the packer is destroyed.
            encoderFreed = true;
            lock.unlock();
            encoder.reset();
            buffers = PackBuffers{};
            lock.lock();
        }
    }
}

void Packer::startNextJob(lzh::ChunkEncoder *encoder, PackBuffers &buffers,
                          std::unique_lock<std::mutex> &lock)
{
    const std::size_t index = m_next++;
    m_inFlightCost += costOf(index);
    ++m_inFlightCount;
    if (canStart()) {
        m_workAvailable.notify_one(); // pass the chance on: the budget may hold more
    }
    packJob(index, encoder, buffers, lock);
}

void Packer::packJob(std::size_t index, lzh::ChunkEncoder *encoder, PackBuffers &buffers,
                     std::unique_lock<std::mutex> &lock)
{
    Job &job = m_jobs[index];
    const FileToPack &item = m_items[index];
    PackedFile &result = job.result;
    result.packed = spareBuffer();
    takeSpareIfNone(buffers.input);
    lock.unlock();
    const auto progress = [&](std::uint64_t done) {
        job.doneSize.store(done, std::memory_order_relaxed);
        return !job.cancelled.load(std::memory_order_relaxed);
    };
    // A file given up before it started is not even read.
    if (!job.cancelled.load(std::memory_order_relaxed) &&
        readFile(item.diskPath, m_followLinks, buffers.input, result)) {
        const std::size_t window = lzh::encodeDictionarySize(m_options.method);
        if (encoder != nullptr &&
            lzh::encodePieceSize(0, buffers.input.size()) < buffers.input.size()) {
            // The pieces are encoded from the file as read: it stays with the job.
            result.spare.swap(buffers.input);
            const std::span<const std::uint8_t> data(result.spare);
            for (std::size_t at = 0; at < data.size(); at += job.pieces.back().data.size()) {
                const PieceOfData bounds = pieceAt(data, window, at);
                Piece &piece = job.pieces.emplace_back();
                piece.dictionary = bounds.dictionary;
                piece.data = bounds.data;
                piece.job = &job;
            }
            lock.lock();
            job.piecesLeft = job.pieces.size();
            for (Piece &piece : job.pieces) {
                piece.output.bytes = spareBuffer();
                m_piecesWaiting.push_back(&piece);
            }
            m_workAvailable.notify_all();
            return; // this worker takes pieces too, and the last one done joins them
        }
        packRead(encoder, m_options.method, progress, buffers, result);
    }
    // Also after a failed read, which may have grown the buffer to the in-memory limit.
    keepInput(buffers, result);
    lock.lock();
    finishJob(job);
}

void Packer::finishJob(Job &job)
{
    job.finished = true;
    // Only the writing thread waits for a job, and only for the one it takes next: waking it
    // for every other job done had it switched in and out once per file.
    if (job.awaited) {
        m_jobDone.notify_one();
    }
}

void Packer::encodeWaitingPiece(lzh::ChunkEncoder &encoder, std::unique_lock<std::mutex> &lock)
{
    Piece *piece = m_piecesWaiting.front();
    m_piecesWaiting.pop_front();
    lock.unlock();
    Job *job = piece->job;
    if (job == nullptr) {
        readStreamed(*piece);
    }
    if (!pieceWanted(*piece)) {
        piece->status = lzh::Status::Cancelled;
    } else if (!piece->data.empty()) {
        encodePiece(encoder, *piece, [this, piece](std::uint64_t) { return pieceWanted(*piece); });
    }
    if (job != nullptr) {
        job->doneSize.fetch_add(piece->data.size(), std::memory_order_relaxed);
    }
    lock.lock();
    piece->finished = true;
    if (job == nullptr) {
        m_jobDone.notify_one(); // only the writing thread waits for this
    } else if (--job->piecesLeft == 0) {
        finishPiecedJob(*job, lock);
    }
}

void Packer::finishPiecedJob(Job &job, std::unique_lock<std::mutex> &lock)
{
    lock.unlock();
    joinPieces(job);
    std::vector<Piece> pieces;
    pieces.swap(job.pieces);
    lock.lock();
    finishJob(job);
    // The pieces' outputs serve later files; those the spares have no room for are freed here.
    for (Piece &done : pieces) {
        keepAsSpare(done.output.bytes);
    }
    lock.unlock();
    pieces.clear();
    lock.lock();
}

void Packer::joinPieces(Job &job) const
{
    PackedFile &result = job.result;
    const std::size_t dataSize = result.spare.size();
    result.packed.clear();
    result.packed.reserve(dataSize);
    AppendSink sink(result.packed);
    lzh::ChunkJoiner joiner(sink);
    lzh::Status status = lzh::Status::Ok;
    for (const Piece &piece : job.pieces) {
        status = piece.status != lzh::Status::Ok ? piece.status : joiner.append(piece.output);
        if (status != lzh::Status::Ok || joiner.writtenSize() >= dataSize) {
            break; // the output only grows: it cannot end up smaller
        }
    }
    if (status == lzh::Status::Ok && joiner.writtenSize() < dataSize) {
        status = joiner.finish();
    }
    settle(result, result.spare, m_options.method, status,
           status == lzh::Status::Ok && joiner.writtenSize() < dataSize);
}

PackedFile Packer::take(std::size_t index, const lzh::ProgressCallback &progress)
{
    handOverArrived();
    // Nothing of this item is done while a dropped one is waited for.
    const lzh::ProgressCallback nothingDone = [&](std::uint64_t) { return progress(0); };
    while (!m_dropped.empty() && *m_dropped.begin() < index) {
        const std::size_t dropped = *m_dropped.begin();
        m_dropped.erase(m_dropped.begin());
        if (!m_workers.empty()) { // without workers nothing was started for it
            recycle(takeOne(dropped, nothingDone));
        }
    }
    return takeOne(index, progress);
}

PackedFile Packer::takeOne(std::size_t index, const lzh::ProgressCallback &progress)
{
    std::unique_lock lock(m_mutex);
    const bool unwanted = keepReturned();
    Job &job = m_jobs[index];
    if (m_workers.empty()) {
        PackedFile result;
        result.packed = spareBuffer();
        takeSpareIfNone(m_ownBuffers.input);
        const FileToPack &item = m_items[index];
        lock.unlock();
        m_returned.clear(); // what the spares had no room for
        packFileAt(item.diskPath, m_followLinks, m_options.method, m_ownEncoder.get(), progress,
                   m_ownBuffers, result);
        keepInput(m_ownBuffers, result);
        return result;
    }
    PackedFile result;
    job.awaited = true;
    if (waitForJob(lock, job.finished,
                   [&] { return progress(job.doneSize.load(std::memory_order_relaxed)); })) {
        result = std::move(job.result);
    } else {
        cancelJob(index, lock);
        recycle(std::move(job.result));
        result.status = lzh::Status::Cancelled;
    }
    m_inFlightCost -= costOf(index);
    --m_inFlightCount;
    const bool wake = canStart() || unwanted;
    lock.unlock();
    m_returned.clear();
    if (wake) {
        m_workAvailable.notify_one();
    }
    return result;
}

void Packer::cancelJob(std::size_t index, std::unique_lock<std::mutex> &lock)
{
    Job &job = m_jobs[index];
    job.cancelled.store(true, std::memory_order_relaxed);
    // A job not started yet is next for the workers (those before it are taken), and its
    // waiting pieces they pass over.
    m_jobDone.wait(lock, [&] { return job.finished; });
}

void Packer::encodePiece(lzh::ChunkEncoder &encoder, Piece &piece,
                         const lzh::ProgressCallback &progress)
{
    // The dictionary ends where the data begins, so the encoder copies nothing.
    piece.status = encoder.encode(piece.dictionary, piece.data, piece.output, progress);
}

bool Packer::pieceWanted(const Piece &piece) const
{
    const std::atomic<bool> &cancelled =
        piece.job != nullptr ? piece.job->cancelled : m_stream.cancelled;
    return !cancelled.load(std::memory_order_relaxed);
}

std::unique_ptr<Packer::Piece> Packer::freePiece(std::size_t sequence)
{
    std::unique_ptr<Piece> piece;
    if (m_freePieces.empty()) {
        piece = std::make_unique<Piece>();
    } else {
        piece = std::move(m_freePieces.back());
        m_freePieces.pop_back();
    }
    piece->sequence = sequence;
    piece->offset = 0;
    piece->planned = 0;
    piece->crc = 0;
    piece->dictionary = {};
    piece->data = {};
    piece->status = lzh::Status::Ok;
    piece->finished = false;
    return piece;
}

void Packer::readStreamed(Piece &piece)
{
    // Sized before reading: the first touch of a new buffer (page faults) then keeps no
    // other reader waiting.
    growForRead(piece.input, lzh::encodeDictionarySize(m_options.method) + lzh::kEncodeChunkSize);
    if (m_stream.shared != nullptr) {
        readAtOffset(piece);
    } else {
        readInTurn(piece);
    }
    piece.crc = lzh::crc16Update(0, piece.data.data(), piece.data.size());
}

void Packer::readAtOffset(Piece &piece)
{
    // The dictionary is read again with the piece rather than waited for from the piece
    // before; joinStream checks that the two reads agree.
    const auto dictionarySize =
        static_cast<std::size_t>(std::min<std::uint64_t>(m_stream.window, piece.offset));
    std::size_t got = 0;
    piece.status = m_stream.shared->readConcurrently(
        piece.offset - dictionarySize, piece.input.data(), dictionarySize + piece.planned, got);
    const std::size_t dataSize =
        piece.status == lzh::Status::Ok && got > dictionarySize ? got - dictionarySize : 0;
    if (dataSize < piece.planned) {
        markEnded(); // the file ends in this piece (it shrank), or cannot be read
    }
    if (dataSize > 0) {
        piece.dictionary = std::span(piece.input).first(dictionarySize);
        piece.data = std::span(piece.input).subspan(dictionarySize, dataSize);
    }
}

void Packer::markEnded()
{
    const std::lock_guard lock(m_readMutex);
    m_stream.ended = true;
}

void Packer::readInTurn(Piece &piece)
{
    std::unique_lock lock(m_readMutex);
    m_readTurn.wait(lock, [&] { return m_stream.ended || m_stream.nextPiece == piece.sequence; });
    if (m_stream.ended) {
        return; // nothing of the file is left for it
    }
    std::vector<std::uint8_t> &tail = m_stream.tail;
    const std::size_t dictionarySize = tail.size();
    std::copy(tail.begin(), tail.end(), piece.input.begin());
    const std::size_t size = lzh::encodePieceSize(m_stream.readSize, m_stream.totalSize);
    piece.planned = size;
    std::size_t got = 0;
    piece.status = lzh::readFully(*m_stream.in, piece.input.data() + dictionarySize, size, got);
    if (piece.status != lzh::Status::Ok) {
        m_stream.ended = true;
        got = 0;
    } else {
        const std::uint8_t *data = piece.input.data() + dictionarySize;
        m_stream.readSize += got;
        m_stream.ended = got < size;
        const std::size_t keep = std::min(m_stream.window, dictionarySize + got);
        tail.assign(data + got - keep, data + got);
    }
    ++m_stream.nextPiece;
    lock.unlock();
    m_readTurn.notify_all();
    piece.dictionary = std::span(piece.input).first(dictionarySize);
    piece.data = std::span(piece.input).subspan(dictionarySize, got);
}

bool Packer::streamEnded() const
{
    return m_stream.ended.load(std::memory_order_acquire);
}

bool Packer::waitForPiece(Piece &piece, std::uint64_t doneSize,
                          const lzh::ProgressCallback &progress)
{
    const auto wanted = [&](std::uint64_t done) { return !progress || progress(doneSize + done); };
    if (m_workers.empty()) {
        readStreamed(piece);
        if (!piece.data.empty()) {
            encodePiece(*m_ownEncoder, piece, wanted);
        }
        return piece.status != lzh::Status::Cancelled;
    }
    std::unique_lock lock(m_mutex);
    return waitForJob(lock, piece.finished, [&] { return wanted(0); });
}

void Packer::dropPieces(std::deque<std::unique_ptr<Piece>> &inFlight)
{
    // Pieces being encoded stop within 64 KiB.
    m_stream.cancelled.store(true, std::memory_order_relaxed);
    {
        // Pieces waiting for their turn to read give up.
        const std::lock_guard lock(m_readMutex);
        m_stream.ended = true;
    }
    m_readTurn.notify_all();
    if (!m_workers.empty()) {
        std::unique_lock lock(m_mutex);
        // The waiting pieces of no file read whole are this call's: one large file is
        // streamed at a time.
        const auto streamed = [](const Piece *piece) { return piece->job == nullptr; };
        for (Piece *piece : m_piecesWaiting) {
            if (streamed(piece)) {
                piece->finished = true;
            }
        }
        std::erase_if(m_piecesWaiting, streamed);
        m_jobDone.wait(lock, [&] {
            return std::all_of(inFlight.begin(), inFlight.end(),
                               [](const auto &piece) { return piece->finished; });
        });
    }
    for (std::unique_ptr<Piece> &piece : inFlight) {
        m_freePieces.push_back(std::move(piece));
    }
    inFlight.clear();
}

void Packer::beginStream(lzh::ByteSource &in, std::size_t window, std::uint64_t totalSize)
{
    const std::lock_guard lock(m_readMutex);
    m_stream.in = &in;
    m_stream.shared = in.concurrent();
    m_stream.window = window;
    m_stream.totalSize = totalSize;
    m_stream.queued = 0;
    m_stream.tail.clear(); // its capacity stays for the next file
    m_stream.nextPiece = 0;
    m_stream.readSize = 0;
    m_stream.ended = m_stream.shared != nullptr && totalSize == 0;
    m_stream.cancelled.store(false, std::memory_order_relaxed);
}

void Packer::endStream()
{
    {
        const std::lock_guard lock(m_mutex);
        m_lastRound = false;
    }
    const std::lock_guard lock(m_readMutex);
    m_stream.in = nullptr;
    m_stream.shared = nullptr;
}

void Packer::planPiece(Piece &piece)
{
    const std::uint64_t total = m_stream.totalSize;
    piece.offset = m_stream.queued;
    piece.planned = lzh::encodePieceSize(piece.offset, total);
    if (total != lzh::kUnknownSize) {
        piece.planned =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.planned, total - piece.offset));
    }
    m_stream.queued += piece.planned;
    if (m_stream.queued >= total) {
        markEnded(); // queued to its end: the last piece reads what is left
    }
}

void Packer::queuePieces(std::deque<std::unique_ptr<Piece>> &inFlight, std::size_t &sequence)
{
    while (!streamEnded()) {
        // A worker is started for each of the first pieces, so that the first workers read
        // and encode while the later ones are still being started (about 0.3 ms each).
        if (m_workers.size() < m_workerLimit) {
            startWorker();
        }
        if (inFlight.size() >= std::max<std::size_t>(1, m_workers.size() * kPiecesPerWorker)) {
            return;
        }
        std::unique_ptr<Piece> piece = freePiece(sequence++);
        if (m_stream.shared != nullptr) {
            planPiece(*piece);
        }
        if (!m_workers.empty()) {
            {
                const std::lock_guard lock(m_mutex);
                m_piecesWaiting.push_back(piece.get());
            }
            m_workAvailable.notify_one();
        }
        inFlight.push_back(std::move(piece));
    }
}

void Packer::retireJoined(std::deque<std::unique_ptr<Piece>> &inFlight)
{
    m_freePieces.push_back(std::move(inFlight.front()));
    inFlight.pop_front();
    if (!streamEnded()) {
        return;
    }
    // Nothing more will be read: the buffers are freed by the workers that have no piece
    // left to encode, while the last pieces are encoded. Freeing them on this thread took
    // longer than those pieces when the workers were running (each unmapping interrupts
    // every one of them).
    if (!m_workers.empty()) {
        bool lastRoundBegins = false;
        {
            const std::lock_guard lock(m_mutex);
            lastRoundBegins = !m_lastRound;
            m_lastRound = true;
            for (const std::unique_ptr<Piece> &piece : m_freePieces) {
                m_unwanted.push_back(std::move(piece->input));
                m_unwanted.push_back(std::move(piece->output.bytes));
            }
        }
        // Every idle worker is woken once, to free its encoder; later pieces wake one.
        if (lastRoundBegins) {
            m_workAvailable.notify_all();
        } else {
            m_workAvailable.notify_one();
        }
    }
    m_freePieces.clear();
}

lzh::Status Packer::encodeAgainAfter(std::span<const std::uint8_t> tail, Piece &piece,
                                     const lzh::ProgressCallback &progress)
{
    // The piece's dictionary is as long as the tail (every piece before it was whole) and
    // ends where its data begins.
    std::copy(tail.begin(), tail.end(), piece.input.begin());
    std::unique_ptr<lzh::ChunkEncoder> ownEncoder;
    lzh::ChunkEncoder *encoder = m_ownEncoder.get();
    if (encoder == nullptr) {
        ownEncoder = makeEncoder();
        encoder = ownEncoder.get();
    }
    encodePiece(*encoder, piece, progress);
    return piece.status;
}

lzh::Status Packer::joinStream(const lzh::EncodeOptions &options,
                               std::deque<std::unique_ptr<Piece>> &inFlight,
                               lzh::ChunkJoiner &joiner, lzh::EncodeResult &result,
                               const lzh::ProgressCallback &progress)
{
    std::uint64_t joinedSize = 0; // input bytes whose pieces are in the joiner
    std::size_t sequence = 0;
    std::vector<std::uint8_t> tail; // read at offsets: the last window joined
    while (true) {
        queuePieces(inFlight, sequence);
        if (inFlight.empty()) {
            return joiner.finish();
        }
        Piece &piece = *inFlight.front();
        if (!waitForPiece(piece, joinedSize, progress)) {
            return lzh::Status::Cancelled;
        }
        if (piece.status != lzh::Status::Ok) {
            return piece.status;
        }
        const bool lastPiece = piece.data.size() < piece.planned;
        if (!piece.data.empty()) {
            if (m_stream.shared != nullptr &&
                !std::equal(tail.begin(), tail.end(), piece.dictionary.begin(),
                            piece.dictionary.end())) {
                const lzh::Status s = encodeAgainAfter(tail, piece, [&](std::uint64_t done) {
                    return !progress || progress(joinedSize + done);
                });
                if (s != lzh::Status::Ok) {
                    return s;
                }
            }
            if (const lzh::Status s = joiner.append(piece.output); s != lzh::Status::Ok) {
                return s;
            }
            result.crc = lzh::crc16Combine(result.crc, piece.crc, piece.data.size());
            if (m_stream.shared != nullptr) {
                const std::span<const std::uint8_t> read(
                    piece.dictionary.data(), piece.dictionary.size() + piece.data.size());
                tail.assign(read.end() - std::min(read.size(), m_stream.window), read.end());
            }
        }
        joinedSize += piece.data.size();
        result.readSize = joinedSize;
        retireJoined(inFlight);
        // The output only grows: once it reaches the input's size, storing is better.
        if (options.expectedSize != lzh::kUnknownSize &&
            joiner.writtenSize() >= options.expectedSize) {
            result.grew = true;
            return lzh::Status::Ok;
        }
        if (progress && !progress(joinedSize)) {
            return lzh::Status::Cancelled;
        }
        if (lastPiece) {
            return joiner.finish(); // the pieces after it (if any) hold nothing of the file
        }
    }
}

lzh::Status Packer::encodeLarge(const lzh::EncodeOptions &options, lzh::ByteSource &in,
                                lzh::ByteSink &out, lzh::EncodeResult &result,
                                const lzh::ProgressCallback &progress)
{
    const std::size_t window = lzh::encodeDictionarySize(options.method);
    if (options.method != m_options.method || options.level != m_options.level || window == 0 ||
        !lzh::methodEncodable(options.method)) {
        return lzh::encodeStream(options, in, out, result, true, progress);
    }
    result = lzh::EncodeResult{};
    beginStream(in, window, options.expectedSize);
    std::deque<std::unique_ptr<Piece>> inFlight;
    lzh::ChunkJoiner joiner(out);
    const lzh::Status status = joinStream(options, inFlight, joiner, result, progress);
    dropPieces(inFlight);
    endStream();
    if (status != lzh::Status::Ok || result.grew) {
        return status;
    }
    result.writtenSize = joiner.writtenSize();
    result.grew = result.readSize > 0 && result.writtenSize >= result.readSize;
    return lzh::Status::Ok;
}

} // namespace unlha
