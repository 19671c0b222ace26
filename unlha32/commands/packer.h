// packer.h - compressing the files of an adding command on worker threads: small files each
// whole in memory, a large file in pieces that the workers read and encode while the calling
// thread joins them in order into the archive. A file is compressed
// the same way whatever the number of workers (the same pieces, the same encoder), so the
// archive's bytes never depend on -jp.
#pragma once

#include "commands/worker_queue.h"
#include "walk.h"

#include "lzh/byte_buffer.h"
#include "lzh/codec.h"
#include "lzh/member.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <system_error>
#include <vector>

namespace unlha {

// Files up to this size are compressed in memory by the workers; larger ones are streamed
// into the archive by the calling thread (their pieces compressed by the workers), so no file
// is ever held whole when it is large.
inline constexpr std::uint64_t kInMemoryLimit = 16u << 20;

// Pieces of a large file in flight (read and not yet written) per worker: one being encoded
// and one waiting, so a worker finds the next piece ready when it finishes one. Each costs
// the piece, its dictionary and its output, about 2.2 MiB.
inline constexpr std::size_t kPiecesPerWorker = 2;

// The buffers a thread that packs files keeps from one file to the next: the file as read and
// the encoder's output for one piece. Reused, they stay in memory the thread has touched before;
// new ones for each of a tree's thousands of small files made most of the page faults (and the
// zero-filling of fresh pages) of packing on many threads.
struct PackBuffers {
    lzh::ByteBuffer input;
    lzh::EncodedChunk output;
};

// One file compressed in memory. `status` is the encoder's; `method` and `packed` describe
// what to store (the method asked for, or -lh0- when the data did not shrink).
struct PackedFile {
    std::error_code error; // why the file could not be read
    lzh::Status status = lzh::Status::Ok;
    bool tooLarge = false; // grew past kInMemoryLimit since it was listed
    lzh::Method method = lzh::Method::Lh0;
    std::uint64_t originalSize = 0;
    std::uint16_t crc = 0;
    lzh::ByteBuffer packed; // the member's data as stored
    lzh::ByteBuffer spare;  // a buffer that came with it, for Packer::recycle
};

// Compresses `item` (a regular file) whole in memory with `encoder` (made for `method`; null
// stores the file), giving the bytes encodeStream would give. `progress` sees the bytes done;
// returning false gives the file up (status Cancelled). `input` and `output` are buffers
// whose capacity is reused (their contents are not).
PackedFile packFile(const DiskItem &item, bool followLinks, lzh::Method method,
                    lzh::ChunkEncoder *encoder, const lzh::ProgressCallback &progress,
                    lzh::ByteBuffer input = {}, lzh::ByteBuffer output = {});

// Fields: m_items (the files' paths and sizes, in the order take() will ask for them; deques, so
// that add() leaves the elements where they are), m_jobs (one per item: state and result, guarded
// by m_mutex; doneSize is atomic), m_workerLimit (workers add() may start), m_next (the next job a
// worker starts), m_inFlightCost (memory held by started jobs not yet taken, counted as twice the
// file's size: input and output), m_spares (buffers handed back by recycle(), reused by later
// files), m_piecesWaiting (pieces no worker has started, oldest first: of the large file being
// streamed and of files read whole), m_freePieces (buffers of streamed pieces for reuse), m_arrived
// (files add() took but has not handed over yet: it collects a batch while no worker is idle),
// m_returned (buffers recycle() took, handed to m_spares by the next take()), m_unwanted (those the
// spares had no room for, freed by a worker), m_idleWorkers (workers waiting for work), m_lastRound
// (the large file being streamed is read to its end: a worker that finds nothing to do frees its
// encoder).
// Invariants: workers start jobs in index order, and a job starts only when its cost fits the
// budget or nothing else is held, so the job take() waits for always gets to run. A worker takes a
// waiting piece before any file: the calling thread may be blocked on its file. The workers, the
// mutex and the two condition variables are WorkerQueue's.
class Packer : private WorkerQueue {
public:
    // `workerCount` 0 or 1 means no threads: take() and encodeLarge() compress on the calling
    // thread. Fewer workers than files are started, unless `largeFiles` says that
    // encodeLarge() will be called, which keeps all of them busy (it starts them as it hands
    // out its first pieces).
    Packer(std::vector<const DiskItem *> items, bool followLinks, lzh::EncodeOptions options,
           unsigned workerCount, bool largeFiles = false);
    // A packer whose files come one by one through add(), so that compressing them can start
    // while the rest are still being found. Workers start as files arrive, up to `workerCount`.
    Packer(bool followLinks, lzh::EncodeOptions options, unsigned workerCount);
    ~Packer();

    // Lets workers start up to `workerCount` from now on (a packer fed while the walk goes on
    // is made with fewer, so that the walk keeps a processor). Not for a packer made without
    // threads, whose take() compresses.
    void allowWorkers(unsigned workerCount);
    // Appends a file (a regular file of at most kInMemoryLimit bytes) and returns its index.
    // Called by the thread that takes the results.
    std::size_t add(const DiskItem &item);
    // Moves the files add() collected to the workers' queue, starting workers for them (add()
    // hands them over in batches while every worker is busy; take() hands over the rest).
    void handOverArrived();
    // The result for item `index` (each index once, in increasing order, skipping those
    // dropped). While it waits, `progress` is called on this thread with the bytes done, a
    // few times a second; when it returns false the file is given up: what is being encoded
    // of it stops within 64 KiB, and the result is Cancelled.
    PackedFile take(std::size_t index, const lzh::ProgressCallback &progress);
    // Says that item `index` will never be taken: its result is thrown away once take() asks
    // for a later one (so that the memory it holds counts until then, in order).
    void drop(std::size_t index) { m_dropped.insert(index); }
    // Hands a result's buffers back once its member is written, for later files.
    void recycle(PackedFile &&done);
    // Says that nothing more will be asked of the packer: the workers end now, while the
    // caller goes on (finishing the archive and waiting for the disk), rather than one after
    // another when the packer is destroyed.
    void dismissWorkers() { releaseWorkers(); }

    // Compresses everything `in` yields into `out` with encodeStream's contract and bytes
    // (stopWhenGrowing set, options.expectedSize honoured), on the workers: they read the
    // pieces (all at once, each at its offset, where `in` has a concurrent view; then no
    // more than a known options.expectedSize is read; else in turn) with their CRCs and
    // encode them, this thread joins the encoded pieces in
    // order into `out` (the archive's sink writes them out on a thread of its own), calling
    // `progress` (on this thread) as they are joined and a few times a second while it
    // waits; false from it stops the pieces being encoded within 64 KiB and gives Cancelled.
    // Options of another method or level than the packer's are encoded here by encodeStream
    // itself. One call at a time.
    [[nodiscard]] lzh::Status encodeLarge(const lzh::EncodeOptions &options, lzh::ByteSource &in,
                                          lzh::ByteSink &out, lzh::EncodeResult &result,
                                          const lzh::ProgressCallback &progress);

private:
    // What the workers need of a file: copying whole items (stored path and all) for every
    // file of a tree, and freeing them at the end, is work for the thread that writes.
    struct FileToPack {
        std::string diskPath;
        std::uint64_t size = 0;
    };
    struct Job;
    // One piece to encode: dictionary and data (in `input` for a piece of a streamed file,
    // read there by the worker that encodes it; in its job's data for a file read whole), the
    // encoded piece and its state (finished guarded by m_mutex). `job` is the file read whole
    // it belongs to, null for a streamed one.
    struct Piece {
        std::size_t sequence = 0; // a streamed piece's place in its file (0 the first)
        std::uint64_t offset = 0; // where a streamed piece's data starts, when read at offsets
        std::size_t planned = 0;  // the bytes a streamed piece was to read: fewer end the file
        std::uint16_t crc = 0;    // a streamed piece's CRC of its data
        lzh::ByteBuffer input;
        std::span<const std::uint8_t> dictionary;
        std::span<const std::uint8_t> data;
        lzh::EncodedChunk output;
        lzh::Status status = lzh::Status::Ok;
        bool finished = false;
        Job *job = nullptr;
    };
    // A file read whole. One of more than one piece is encoded piece by piece by whichever
    // workers are free (`pieces`, `piecesLeft` of them not yet encoded), and joined by the
    // worker that finishes the last, so that one large file among small ones does not leave
    // the others waiting for one worker. `cancelled`: take() gave the file up, so what is
    // left of it is not done. `awaited`: the writing thread waits for it (it is the next it
    // takes), so finishing it wakes that thread.
    struct Job {
        std::atomic<std::uint64_t> doneSize{0};
        std::atomic<bool> cancelled{false};
        bool finished = false;
        bool awaited = false;
        PackedFile result;
        std::vector<Piece> pieces;
        std::size_t piecesLeft = 0;
    };

    // The large file being streamed, read by the workers that encode its pieces (so that
    // reading, its page faults and the CRC do not hold up the writing thread). A source that
    // can be read on several threads at once is read at each piece's offset, every piece
    // with the window before it as its dictionary, all at the same time; any other in the
    // order of the pieces' sequence numbers. Guarded by m_readMutex unless said otherwise.
    //   in          the source
    //   shared      its concurrent view, null when it is read in order (set before the
    //               first piece is queued; read by the workers without the lock)
    //   totalSize   what the source is expected to hold, which sets the pieces' sizes
    //   queued      read at offsets: where the next piece queued starts (the calling
    //               thread's only)
    //   tail        read in order: the input just before the next piece, at most one window
    //   nextPiece   read in order: the sequence number of the piece to read next
    //   readSize    read in order: the bytes read so far
    //   ended       no later piece will hold data: the file is read (or queued) to its end,
    //               failed, or is no longer wanted (set under m_readMutex; the joining
    //               thread reads it without)
    //   cancelled   the pieces in flight are no longer wanted (encodeLarge ends): they are
    //               not encoded, or stop (atomic, for the workers' encoders; not guarded)
    struct Stream {
        lzh::ByteSource *in = nullptr;
        lzh::ConcurrentSource *shared = nullptr;
        std::size_t window = 0;
        std::uint64_t totalSize = lzh::kUnknownSize;
        std::uint64_t queued = 0;
        std::vector<std::uint8_t> tail;
        std::size_t nextPiece = 0;
        std::uint64_t readSize = 0;
        std::atomic<bool> ended{false};
        std::atomic<bool> cancelled{false};
    };

    void work();
    // Packs file `index` with the worker's `encoder` and `buffers`, whole or by handing its
    // pieces to the workers; `lock` (held on entry and exit) is released meanwhile.
    void packJob(std::size_t index, lzh::ChunkEncoder *encoder, PackBuffers &buffers,
                 std::unique_lock<std::mutex> &lock);
    // Encodes the first waiting piece with `encoder`; `lock` is released meanwhile.
    void encodeWaitingPiece(lzh::ChunkEncoder &encoder, std::unique_lock<std::mutex> &lock);
    // Joins the encoded pieces of `job` into its result, once the last of them is encoded, and
    // hands their outputs to the spares; `lock` as for packJob.
    void finishPiecedJob(Job &job, std::unique_lock<std::mutex> &lock);
    // Joins the encoded pieces of `job` into its result.
    void joinPieces(Job &job) const;
    // Marks `job` finished, waking the writing thread if it waits for it; m_mutex must be held.
    void finishJob(Job &job);
    // Encodes `piece` with `encoder` (the worker's or this thread's), asking `progress`
    // whether to go on.
    static void encodePiece(lzh::ChunkEncoder &encoder, Piece &piece,
                            const lzh::ProgressCallback &progress);
    // Whether the file `piece` belongs to is still wanted.
    bool pieceWanted(const Piece &piece) const;
    // Reads streamed piece `piece` with its CRC (empty when the stream has ended).
    void readStreamed(Piece &piece);
    // readStreamed at the piece's offset, while other pieces are read.
    void readAtOffset(Piece &piece);
    // readStreamed once the pieces before it are read.
    void readInTurn(Piece &piece);
    // Says that no later piece will hold data.
    void markEnded();
    // Gives queued piece `piece` its offset and size, when the stream is read at offsets.
    void planPiece(Piece &piece);
    // Encodes `piece` again (on this thread) with `tail`, the input joined before it, as its
    // dictionary: the file changed in place between its read and the previous piece's.
    lzh::Status encodeAgainAfter(std::span<const std::uint8_t> tail, Piece &piece,
                                 const lzh::ProgressCallback &progress);
    // A piece buffer for the next streamed piece, numbered `sequence`.
    std::unique_ptr<Piece> freePiece(std::size_t sequence);
    // Whether the stream has ended (no later piece will hold data).
    bool streamEnded() const;
    // Waits for `piece` to be read and encoded (doing both here when there are no workers),
    // asking `progress` with `doneSize` meanwhile; false when it said to stop.
    bool waitForPiece(Piece &piece, std::uint64_t doneSize, const lzh::ProgressCallback &progress);
    // Drops pieces in flight after a failure or a cancel: unstarted ones are taken back from
    // the workers, started ones told to stop and waited for; all of them go back to
    // m_freePieces.
    void dropPieces(std::deque<std::unique_ptr<Piece>> &inFlight);
    // Sets m_stream up for reading `in` of `totalSize` bytes (lzh::kUnknownSize when not known),
    // whose pieces are primed with `window` bytes.
    void beginStream(lzh::ByteSource &in, std::size_t window, std::uint64_t totalSize);
    // Lets go of the source.
    void endStream();
    // Adds pieces numbered from `sequence` to `inFlight` (and the workers' queue) until
    // kPiecesPerWorker per worker are in flight or the stream has ended.
    void queuePieces(std::deque<std::unique_ptr<Piece>> &inFlight, std::size_t &sequence);
    // Takes the joined first piece off `inFlight`: kept for the next piece while the file has
    // more to read, freed (with the other kept pieces, by idle workers) once it has not.
    // Handing 30 pieces of about 2 MiB back page by page took 14 ms at 15 workers, all after
    // the archive was written, when the packer was destroyed.
    void retireJoined(std::deque<std::unique_ptr<Piece>> &inFlight);
    // Joins the streamed pieces into `joiner` in order as they are encoded, until the stream
    // ends (the joiner then finished), fails, is cancelled, or its output reaches
    // options.expectedSize (result.grew set).
    lzh::Status joinStream(const lzh::EncodeOptions &options,
                           std::deque<std::unique_ptr<Piece>> &inFlight, lzh::ChunkJoiner &joiner,
                           lzh::EncodeResult &result, const lzh::ProgressCallback &progress);
    // Whether the next job may start now; m_mutex must be held.
    bool canStart() const;
    // An encoder for m_options; null when the files are stored. Each worker keeps its own
    // from file to file: making one per file would allocate its tables 10,000 times for a
    // tree of 10,000 files.
    std::unique_ptr<lzh::ChunkEncoder> makeEncoder() const;
    // Moves the buffers recycle() collected to m_spares, as many as the spares may hold; of
    // the rest, the large ones go to m_unwanted, for a worker to free (true when there are
    // any), and the small ones (all of them without workers) stay in m_returned, to be freed
    // by this thread without the lock. m_mutex must be held.
    bool keepReturned();
    // Moves `buffer` to m_spares if they have room for it; m_mutex must be held.
    bool keepAsSpare(lzh::ByteBuffer &buffer);
    // Frees m_unwanted, `lock` (held on entry and exit) released meanwhile: on a worker, so
    // that the thread writing the archive does not spend its time handing memory back.
    void freeUnwanted(std::unique_lock<std::mutex> &lock);
    // Starts job m_next on this worker; `lock` as for packJob.
    void startNextJob(lzh::ChunkEncoder *encoder, PackBuffers &buffers,
                      std::unique_lock<std::mutex> &lock);
    // A buffer from m_spares (empty when there is none); m_mutex must be held.
    lzh::ByteBuffer spareBuffer();
    // Gives `buffer` a spare when it has no capacity (m_mutex held).
    void takeSpareIfNone(lzh::ByteBuffer &buffer);
    std::uint64_t costOf(std::size_t index) const { return 2 * m_items[index].size; }
    // The files added, handed over or not; the calling thread's only (it alone adds them).
    std::size_t itemCount() const { return m_items.size() + m_arrived.size(); }

    // Starts one more worker; false when the system refuses the thread.
    bool startWorker();
    // Starts workers, up to m_workerLimit, until there are `jobs` of them.
    void startWorkersFor(std::size_t jobs);
    // take() without the dropped items.
    PackedFile takeOne(std::size_t index, const lzh::ProgressCallback &progress);
    // Gives job `index` up and waits until what was started of it has stopped; `lock` holds
    // m_mutex.
    void cancelJob(std::size_t index, std::unique_lock<std::mutex> &lock);

    std::deque<FileToPack> m_items; // guarded by m_mutex
    bool m_followLinks;
    lzh::EncodeOptions m_options;
    std::deque<Job> m_jobs; // guarded by m_mutex
    unsigned m_workerLimit = 0;
    std::size_t m_next = 0;
    std::uint64_t m_inFlightCost = 0;
    std::size_t m_inFlightCount = 0;
    std::unique_ptr<lzh::ChunkEncoder> m_ownEncoder;  // without workers, take()'s encoder
    PackBuffers m_ownBuffers;                         // and its buffers
    std::vector<lzh::ByteBuffer> m_spares;            // guarded by m_mutex
    std::size_t m_spareCapacity = 0;                  // sum of the spares' capacities
    std::deque<Piece *> m_piecesWaiting;              // guarded by m_mutex
    std::vector<std::unique_ptr<Piece>> m_freePieces; // the calling thread's only
    std::set<std::size_t> m_dropped;                  // the calling thread's only
    std::vector<FileToPack> m_arrived;                // the calling thread's only
    std::vector<lzh::ByteBuffer> m_returned;          // the calling thread's only
    std::vector<lzh::ByteBuffer> m_unwanted;          // guarded by m_mutex
    std::atomic<unsigned> m_idleWorkers{0};           // waiting for work
    bool m_lastRound = false;                         // guarded by m_mutex
    std::mutex m_readMutex;
    std::condition_variable m_readTurn; // a piece was read: the next may be
    Stream m_stream;                    // guarded by m_readMutex
};

} // namespace unlha
