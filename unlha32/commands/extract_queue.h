// extract_queue.h - extracting the selected members of an archive on worker threads while the
// calling thread takes their outcomes in archive order (for the report and the notifications).
// Members whose paths overlap (the same path, or one on the way to the other) are never
// extracted at the same time: such a member waits until every member before it is done, so
// what ends up on disk is what extracting them one by one gives.
#pragma once

#include "commands/commands.h"
#include "commands/worker_queue.h"

#include "lzhfs/extract.h"
#include "platform/file.h"

#include "lzh/member.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace unlha {

// How the workers share the members: a member that waits for all before it (its path
// overlaps the path of a member since the last such one), and one that starts a group (the
// members a worker takes together: those of one folder that follow each other in the archive,
// up to a bound on their data).
struct ExtractPlan {
    bool waitsForAll = false;
    bool startsGroup = false;
};

// The plan of each of `members` (in archive order) as `extractor` would place them; no disk
// access. The first member always starts a group.
std::vector<ExtractPlan> planExtraction(const lzhfs::Extractor &extractor,
                                        const std::vector<const lzh::MemberHeader *> &members);

// Fields: m_extractor (opened, not owned), m_archive (open while this lives, not owned),
// m_members (the selected members in archive order), m_jobs (one per member: whether it
// waits for all before it and whether it starts a group, its state and outcome, guarded by
// m_mutex; doneSize is atomic), m_next (the next job no worker has taken), m_finishedCount
// (jobs finished); each worker reads the archive through its own handle and keeps its own
// lane.
// Invariants: workers take whole groups (a job that starts one and the jobs up to the next),
// in index order; a job that waits for all before it starts a group, which is taken only when
// m_finishedCount == its index; every job therefore gets to run. The workers, the mutex and
// the two condition variables are WorkerQueue's.
class ExtractQueue : private WorkerQueue {
public:
    // `workerCount` 0 or 1 means no threads: take() extracts on the calling thread.
    ExtractQueue(lzhfs::Extractor &extractor, const OpenedArchive &archive,
                 std::vector<const lzh::MemberHeader *> members, unsigned workerCount);
    ~ExtractQueue();

    // The outcome for member `index` (each index once, in increasing order). While it waits,
    // `progress` is called on this thread with the member's bytes done, a few times a second.
    lzhfs::ExtractResult take(std::size_t index,
                              const std::function<void(std::uint64_t)> &progress);

private:
    struct Job {
        std::atomic<std::uint64_t> doneSize{0};
        ExtractPlan plan;
        bool finished = false;
        lzhfs::ExtractResult result;
    };

    bool canStart() const; // m_mutex must be held
    void work(platform::File archive);

    lzhfs::Extractor &m_extractor;
    const OpenedArchive &m_archive;
    std::vector<const lzh::MemberHeader *> m_members;
    std::vector<Job> m_jobs;
    std::size_t m_next = 0;
    std::size_t m_finishedCount = 0;
};

} // namespace unlha
