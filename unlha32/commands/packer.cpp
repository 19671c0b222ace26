// packer.cpp - in-memory compression of one file, the worker pool that runs it ahead of the
// writer within a memory budget, and the pieces of a large file encoded by the same workers.
#include "commands/packer.h"

#include "unlha/file_io.h"

#include "lzh/byte_io.h"
#include "lzh/crc16.h"

#include <algorithm>
#include <chrono>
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

// How often take() passes the bytes done on while it waits.
constexpr auto kProgressInterval = std::chrono::milliseconds(50);

// Reads the whole file into `data` (whose capacity may be reused), sized by what the file
// holds now rather than what it held when it was listed.
bool readWhole(FileSource &source, std::vector<std::uint8_t> &data, bool &tooLarge)
{
    std::size_t filled = 0;
    data.resize(static_cast<std::size_t>(std::min<std::uint64_t>(source.size(), kInMemoryLimit)) +
                1);
    while (true) {
        if (filled == data.size()) {
            if (filled > kInMemoryLimit) {
                tooLarge = true;
                return true;
            }
            data.resize(std::min<std::size_t>(kInMemoryLimit + 1, 2 * data.size()));
        }
        std::size_t got = 0;
        if (source.read(data.data() + filled, data.size() - filled, got) != lzh::Status::Ok) {
            return false;
        }
        if (got == 0) {
            data.resize(filled);
            return true;
        }
        filled += got;
    }
}

// Fills `dst` with up to `capacity` bytes of `in`, short only at its end.
lzh::Status readFully(lzh::ByteSource &in, std::uint8_t *dst, std::size_t capacity,
                      std::size_t &gotSize)
{
    gotSize = 0;
    while (gotSize < capacity) {
        std::size_t got = 0;
        if (const lzh::Status s = in.read(dst + gotSize, capacity - gotSize, got);
            s != lzh::Status::Ok) {
            return s;
        }
        if (got == 0) {
            break;
        }
        gotSize += got;
    }
    return lzh::Status::Ok;
}

// Appends to a vector the caller owns (and whose capacity it reuses).
class AppendSink final : public lzh::ByteSink {
public:
    explicit AppendSink(std::vector<std::uint8_t> &out) : m_out(out) {}
    [[nodiscard]] lzh::Status write(const std::uint8_t *data, std::size_t size) override
    {
        m_out.insert(m_out.end(), data, data + size);
        return lzh::Status::Ok;
    }

private:
    std::vector<std::uint8_t> &m_out;
};

// The whole of `data` compressed in pieces with `encoder`, exactly as encodeStream would
// compress it, but with the encoder (and its tables) kept from file to file, into `out`.
// `shrank` is false when the output reached the input's size, so that storing is better.
lzh::Status encodeWhole(lzh::ChunkEncoder &encoder, lzh::Method method,
                        std::span<const std::uint8_t> data, std::vector<std::uint8_t> &out,
                        bool &shrank, const std::function<void(std::uint64_t)> &progress)
{
    shrank = false;
    out.clear();
    out.reserve(data.size());
    AppendSink sink(out);
    lzh::ChunkJoiner joiner(sink);
    lzh::EncodedChunk chunk;
    const std::size_t window = lzh::encodeDictionarySize(method);
    for (std::size_t at = 0; at < data.size(); at += lzh::kEncodeChunkSize) {
        const std::size_t size = std::min(lzh::kEncodeChunkSize, data.size() - at);
        const std::size_t dictionaryStart = at > window ? at - window : 0;
        if (const lzh::Status s = encoder.encode(
                data.subspan(dictionaryStart, at - dictionaryStart), data.subspan(at, size), chunk);
            s != lzh::Status::Ok) {
            return s;
        }
        if (const lzh::Status s = joiner.append(chunk); s != lzh::Status::Ok) {
            return s;
        }
        if (joiner.writtenSize() >= data.size()) {
            return lzh::Status::Ok; // the output only grows: it cannot end up smaller
        }
        progress(at + size);
    }
    if (const lzh::Status s = joiner.finish(); s != lzh::Status::Ok) {
        return s;
    }
    shrank = joiner.writtenSize() < data.size();
    return lzh::Status::Ok;
}

} // namespace

PackedFile packFile(const DiskItem &item, bool followLinks, lzh::Method method,
                    lzh::ChunkEncoder *encoder, const std::function<void(std::uint64_t)> &progress,
                    std::vector<std::uint8_t> input, std::vector<std::uint8_t> output)
{
    PackedFile out;
    out.packed = std::move(output);
    out.spare = std::move(input);
    std::vector<std::uint8_t> &data = out.spare;
    std::unique_ptr<FileSource> source;
    if (!openFileSource(item.diskPath, !followLinks, source, out.error)) {
        return out;
    }
    if (!readWhole(*source, data, out.tooLarge)) {
        out.error = source->lastError();
        return out;
    }
    if (out.tooLarge) {
        return out;
    }
    out.originalSize = data.size();
    out.crc = lzh::crc16Update(0, data.data(), data.size());
    if (encoder != nullptr && !data.empty()) {
        bool shrank = false;
        out.status = encodeWhole(*encoder, method, data, out.packed, shrank, progress);
        if (out.status != lzh::Status::Ok || shrank) {
            out.method = method;
            return out;
        }
    }
    // Stored: the data did not shrink, or -o0 asked for it (an empty file is stored too).
    out.method = lzh::Method::Lh0;
    std::swap(out.packed, out.spare);
    return out;
}

Packer::Packer(std::vector<const DiskItem *> items, bool followLinks, lzh::EncodeOptions options,
               unsigned workerCount, bool largeFiles)
    : m_items(std::move(items)), m_followLinks(followLinks), m_options(options),
      m_jobs(m_items.size())
{
    if (workerCount <= 1) {
        m_ownEncoder = makeEncoder();
        return;
    }
    if (!largeFiles) {
        workerCount = static_cast<unsigned>(std::min<std::size_t>(workerCount, m_items.size()));
    }
    for (unsigned i = 0; i < workerCount; ++i) {
        // A thread the system refuses leaves the work to those started so far, or to this one.
        try {
            m_workers.emplace_back([this] { work(); });
        } catch (const std::system_error &) {
            break;
        }
    }
    if (m_workers.empty()) {
        m_ownEncoder = makeEncoder();
    }
}

Packer::~Packer()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_workAvailable.notify_all();
    for (std::thread &worker : m_workers) {
        worker.join();
    }
}

std::vector<std::uint8_t> Packer::spareBuffer()
{
    if (m_spares.empty()) {
        return {};
    }
    std::vector<std::uint8_t> buffer = std::move(m_spares.back());
    m_spares.pop_back();
    m_spareCapacity -= buffer.capacity();
    return buffer;
}

void Packer::recycle(PackedFile &&done)
{
    const std::lock_guard lock(m_mutex);
    for (std::vector<std::uint8_t> *buffer : {&done.packed, &done.spare}) {
        if (buffer->capacity() == 0 || m_spareCapacity + buffer->capacity() > kSpareCapacity) {
            continue;
        }
        buffer->clear();
        m_spareCapacity += buffer->capacity();
        m_spares.push_back(std::move(*buffer));
    }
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
    const std::unique_ptr<lzh::ChunkEncoder> encoder = makeEncoder();
    std::unique_lock lock(m_mutex);
    while (true) {
        m_workAvailable.wait(lock,
                             [this] { return m_stop || !m_piecesWaiting.empty() || canStart(); });
        if (m_stop) {
            return;
        }
        if (!m_piecesWaiting.empty()) {
            Piece *piece = m_piecesWaiting.front();
            m_piecesWaiting.pop_front();
            lock.unlock();
            encodePiece(*encoder, *piece);
            lock.lock();
            piece->finished = true;
            m_jobDone.notify_one();
            continue;
        }
        const std::size_t index = m_next++;
        m_inFlightCost += costOf(index);
        ++m_inFlightCount;
        std::vector<std::uint8_t> input = spareBuffer();
        std::vector<std::uint8_t> output = spareBuffer();
        if (canStart()) {
            m_workAvailable.notify_one(); // pass the chance on: the budget may hold more
        }
        lock.unlock();
        std::atomic<std::uint64_t> &doneSize = m_jobs[index].doneSize;
        PackedFile result = packFile(
            *m_items[index], m_followLinks, m_options.method, encoder.get(),
            [&](std::uint64_t done) { doneSize.store(done, std::memory_order_relaxed); },
            std::move(input), std::move(output));
        lock.lock();
        m_jobs[index].result = std::move(result);
        m_jobs[index].finished = true;
        m_jobDone.notify_one(); // only the writing thread waits for this
    }
}

PackedFile Packer::take(std::size_t index, const std::function<void(std::uint64_t)> &progress)
{
    Job &job = m_jobs[index];
    if (m_workers.empty()) {
        std::unique_lock lock(m_mutex);
        std::vector<std::uint8_t> input = spareBuffer();
        std::vector<std::uint8_t> output = spareBuffer();
        lock.unlock();
        return packFile(*m_items[index], m_followLinks, m_options.method, m_ownEncoder.get(),
                        progress, std::move(input), std::move(output));
    }
    std::unique_lock lock(m_mutex);
    while (!job.finished) {
        m_jobDone.wait_for(lock, kProgressInterval);
        lock.unlock();
        progress(job.doneSize.load(std::memory_order_relaxed));
        lock.lock();
    }
    PackedFile result = std::move(job.result);
    m_inFlightCost -= costOf(index);
    --m_inFlightCount;
    const bool wake = canStart();
    lock.unlock();
    if (wake) {
        m_workAvailable.notify_one();
    }
    return result;
}

void Packer::encodePiece(lzh::ChunkEncoder &encoder, Piece &piece)
{
    // The dictionary ends where the data begins, so the encoder copies nothing.
    const std::span<const std::uint8_t> input(piece.input);
    piece.status = encoder.encode(input.first(piece.dictionarySize),
                                  input.subspan(piece.dictionarySize), piece.output);
}

std::unique_ptr<Packer::Piece> Packer::readPiece(lzh::ByteSource &in,
                                                 std::vector<std::uint8_t> &tail,
                                                 std::size_t window, lzh::Status &status)
{
    std::unique_ptr<Piece> piece;
    if (m_freePieces.empty()) {
        piece = std::make_unique<Piece>();
    } else {
        piece = std::move(m_freePieces.back());
        m_freePieces.pop_back();
    }
    piece->input.resize(tail.size() + lzh::kEncodeChunkSize);
    std::copy(tail.begin(), tail.end(), piece->input.begin());
    std::size_t got = 0;
    status = readFully(in, piece->input.data() + tail.size(), lzh::kEncodeChunkSize, got);
    if (status != lzh::Status::Ok || got == 0) {
        m_freePieces.push_back(std::move(piece));
        return nullptr;
    }
    piece->input.resize(tail.size() + got);
    piece->dictionarySize = tail.size();
    piece->status = lzh::Status::Ok;
    piece->finished = false;
    const std::size_t keep = std::min(window, piece->input.size());
    tail.assign(piece->input.end() - static_cast<std::ptrdiff_t>(keep), piece->input.end());
    return piece;
}

void Packer::waitForPiece(Piece &piece)
{
    if (m_workers.empty()) {
        encodePiece(*m_ownEncoder, piece);
        return;
    }
    std::unique_lock lock(m_mutex);
    m_jobDone.wait(lock, [&] { return piece.finished; });
}

void Packer::dropPieces(std::deque<std::unique_ptr<Piece>> &inFlight)
{
    if (!m_workers.empty()) {
        std::unique_lock lock(m_mutex);
        // Every waiting piece is this call's: one large file is encoded at a time.
        for (Piece *piece : m_piecesWaiting) {
            piece->finished = true;
        }
        m_piecesWaiting.clear();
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
    const std::size_t inFlightLimit = std::max<std::size_t>(1, m_workers.size() * kPiecesPerWorker);
    std::deque<std::unique_ptr<Piece>> inFlight;
    std::vector<std::uint8_t> tail; // the input just before the next piece, at most a window
    lzh::ChunkJoiner joiner(out);
    std::uint64_t joinedSize = 0; // input bytes whose pieces are in the joiner
    bool atEnd = false;
    const auto fail = [&](lzh::Status status) {
        dropPieces(inFlight);
        return status;
    };
    while (true) {
        while (!atEnd && inFlight.size() < inFlightLimit) {
            lzh::Status status = lzh::Status::Ok;
            std::unique_ptr<Piece> piece = readPiece(in, tail, window, status);
            if (status != lzh::Status::Ok) {
                return fail(status);
            }
            if (!piece) {
                atEnd = true;
                break;
            }
            const std::size_t dataSize = piece->input.size() - piece->dictionarySize;
            result.crc =
                lzh::crc16Update(result.crc, piece->input.data() + piece->dictionarySize, dataSize);
            result.readSize += dataSize;
            atEnd = dataSize < lzh::kEncodeChunkSize;
            if (!m_workers.empty()) {
                {
                    const std::lock_guard lock(m_mutex);
                    m_piecesWaiting.push_back(piece.get());
                }
                m_workAvailable.notify_one();
            }
            inFlight.push_back(std::move(piece));
        }
        if (inFlight.empty()) {
            break;
        }
        Piece &piece = *inFlight.front();
        waitForPiece(piece);
        if (piece.status != lzh::Status::Ok) {
            return fail(piece.status);
        }
        if (const lzh::Status s = joiner.append(piece.output); s != lzh::Status::Ok) {
            return fail(s);
        }
        joinedSize += piece.input.size() - piece.dictionarySize;
        m_freePieces.push_back(std::move(inFlight.front()));
        inFlight.pop_front();
        // The output only grows: once it reaches the input's size, storing is better.
        if (options.expectedSize != lzh::kUnknownSize &&
            joiner.writtenSize() >= options.expectedSize) {
            result.grew = true;
            dropPieces(inFlight);
            return lzh::Status::Ok;
        }
        if (progress && !progress(joinedSize)) {
            return fail(lzh::Status::Cancelled);
        }
    }
    if (const lzh::Status s = joiner.finish(); s != lzh::Status::Ok) {
        return s;
    }
    result.writtenSize = joiner.writtenSize();
    result.grew = result.readSize > 0 && result.writtenSize >= result.readSize;
    return lzh::Status::Ok;
}

} // namespace unlha
