// extract_queue.cpp - the workers that extract members ahead of the calling thread, and the
// rule that keeps members with overlapping paths apart.
#include "commands/extract_queue.h"

#include "lzhfs/file_io.h"

#include "lzh/archive_reader.h"

#include <algorithm>
#include <unordered_set>

namespace unlha {

namespace {

// A worker takes the members of one folder that follow each other in the archive together, up
// to this much data: files created in one folder at the same time wait for each other in the
// kernel (the folder is locked while a name is added), so eight workers creating files side
// by side in one folder were hardly faster than one. The bound keeps the decoding spread
// among the workers when one folder holds most of the data.
constexpr std::uint64_t kGroupDataSize = 8u << 20;

// A path as a key for overlaps: letters folded as Windows ignores their case, so that on a file
// system that does "A/x" and "a" still count as overlapping, and members that differ only in
// case are extracted in the archive's order (under Windows rules the first one wins). A few
// members wait needlessly where case matters; nothing else changes.
std::string overlapKey(const std::string &path)
{
    return lzhfs::caseFolded(path);
}

} // namespace

std::vector<ExtractPlan> planExtraction(const lzhfs::Extractor &extractor,
                                        const std::vector<const lzh::MemberHeader *> &members)
{
    std::vector<ExtractPlan> plans(members.size());
    if (!plans.empty()) {
        plans[0].startsGroup = true;
    }
    // Since the last member that waits for all before it: the paths of files and links, and
    // the folders (every folder on a path, and folder entries). A folder entry may share its
    // path with other folders; anything else overlaps when its path is taken or when a folder
    // on its way is a file or link.
    std::unordered_set<std::string> leaves;
    std::unordered_set<std::string> folders;
    std::vector<std::string> onTheWay;
    std::string groupFolder;
    std::uint64_t groupSize = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const lzh::MemberHeader &member = *members[i];
        lzhfs::SafePath path;
        lzhfs::ExtractResult ignored;
        if (!extractor.placeOf(member, path, ignored)) {
            continue; // put nowhere: touches nothing, and joins any group
        }
        const bool isFolder = member.isDirectory() && !member.isSymlink();
        onTheWay.clear();
        std::string prefix;
        for (std::size_t k = 0; k + 1 < path.components.size(); ++k) {
            prefix += (k == 0 ? "" : "/") + path.components[k];
            onTheWay.push_back(overlapKey(prefix));
        }
        const std::string full = overlapKey(path.joined());
        const bool overlaps = leaves.contains(full) || (!isFolder && folders.contains(full)) ||
                              std::any_of(onTheWay.begin(), onTheWay.end(),
                                          [&](const std::string &p) { return leaves.contains(p); });
        if (overlaps) {
            plans[i].waitsForAll = true;
            leaves.clear();
            folders.clear();
        }
        const std::string &folder = onTheWay.empty() ? std::string() : onTheWay.back();
        if (overlaps || folder != groupFolder || groupSize >= kGroupDataSize) {
            plans[i].startsGroup = true;
            groupFolder = folder;
            groupSize = 0;
        }
        groupSize += member.originalSize;
        folders.insert(onTheWay.begin(), onTheWay.end());
        (isFolder ? folders : leaves).insert(full);
    }
    return plans;
}

ExtractQueue::ExtractQueue(lzhfs::Extractor &extractor, const OpenedArchive &archive,
                           std::vector<const lzh::MemberHeader *> members, unsigned workerCount)
    : m_extractor(extractor), m_archive(archive), m_members(std::move(members)),
      m_jobs(m_members.size())
{
    workerCount = static_cast<unsigned>(std::min<std::size_t>(workerCount, m_members.size()));
    if (workerCount <= 1) {
        return;
    }
    const std::vector<ExtractPlan> plans = planExtraction(m_extractor, m_members);
    for (std::size_t i = 0; i < plans.size(); ++i) {
        m_jobs[i].plan = plans[i];
    }
    for (unsigned i = 0; i < workerCount; ++i) {
        // Each worker reads through its own handle (and read-ahead buffer), whose reads do
        // not wait for the others'. Without one (out of handles), or when the system refuses a
        // thread, the workers started so far do the work, or this thread does.
        platform::File file;
        if (m_archive.source->file().reopenForReading(file)) {
            break;
        }
        auto worker = [this, file = std::move(file)]() mutable { work(std::move(file)); };
        if (!startWorker(std::move(worker))) {
            break;
        }
    }
}

ExtractQueue::~ExtractQueue()
{
    stopWorkers();
}

bool ExtractQueue::canStart() const
{
    return m_next < m_jobs.size() &&
           (!m_jobs[m_next].plan.waitsForAll || m_finishedCount == m_next);
}

void ExtractQueue::work(platform::File archive)
{
    lzhfs::FileSource source(std::move(archive), m_archive.source->size());
    lzh::ArchiveReader reader(source);
    lzhfs::ExtractLane lane;
    std::unique_lock lock(m_mutex);
    while (true) {
        m_workAvailable.wait(lock, [this] { return m_stop || canStart(); });
        if (m_stop) {
            return;
        }
        const std::size_t first = m_next;
        do {
            ++m_next;
        } while (m_next < m_jobs.size() && !m_jobs[m_next].plan.startsGroup);
        const std::size_t end = m_next;
        if (canStart()) {
            m_workAvailable.notify_one(); // pass the chance on
        }
        for (std::size_t index = first; index < end; ++index) {
            lock.unlock();
            Job &job = m_jobs[index];
            lzhfs::ExtractResult result = m_extractor.extract(
                reader, *m_members[index], lane, index, [&](std::uint64_t done) {
                    job.doneSize.store(done, std::memory_order_relaxed);
                    return stillWanted();
                });
            lock.lock();
            job.result = std::move(result);
            job.finished = true;
            ++m_finishedCount;
            m_jobDone.notify_one(); // only the calling thread waits for this
        }
        if (canStart()) {
            m_workAvailable.notify_one(); // a member that waited for all before it may start
        }
    }
}

lzhfs::ExtractResult ExtractQueue::take(std::size_t index,
                                        const std::function<void(std::uint64_t)> &progress)
{
    if (m_workers.empty()) {
        return m_extractor.extract(*m_archive.reader, *m_members[index], [&](std::uint64_t done) {
            progress(done);
            return stillWanted();
        });
    }
    Job &job = m_jobs[index];
    std::unique_lock lock(m_mutex);
    // The workers see an interrupt themselves: waiting goes on until they stop.
    (void)waitForJob(lock, job.finished, [&] {
        progress(job.doneSize.load(std::memory_order_relaxed));
        return true;
    });
    return std::move(job.result);
}

} // namespace unlha
