// worker_queue.h - the skeleton the packer and the extraction queue share: worker threads that
// take jobs in order under one mutex, and a calling thread that takes each job's outcome in the
// same order, passing on the job's bytes done a few times a second while it waits.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace unlha {

// Fields: m_mutex (guards the derived queue's jobs too), m_workAvailable (what workers wait
// on), m_jobDone (what the calling thread waits on, so that a finished job wakes one thread
// instead of every worker), m_stop (set once, under m_mutex: workers return), m_workers.
// The workers are std::thread joined by stopWorkers(), which the derived destructor calls
// while the members the workers use still exist; a std::jthread would join only when this
// base is destroyed, after them.
class WorkerQueue {
public:
    WorkerQueue(const WorkerQueue &) = delete;
    WorkerQueue &operator=(const WorkerQueue &) = delete;

protected:
    WorkerQueue() = default;
    ~WorkerQueue();

    // Starts a worker running `work`; false when the system refuses the thread, which leaves
    // the work to the workers started so far (or to the calling thread).
    template <class Work>
    bool startWorker(Work &&work)
    {
        try {
            m_workers.emplace_back(std::forward<Work>(work));
        } catch (const std::system_error &) {
            return false;
        }
        return true;
    }
    // Sets m_stop and wakes every worker: each returns once it is done with what it does.
    void releaseWorkers();
    // releaseWorkers(), then waits for them to return.
    void stopWorkers();
    // Waits, `lock` holding m_mutex, until `finished` (set under m_mutex, with m_jobDone
    // notified), calling `stillWanted` (without the lock: it passes the progress on) first
    // and about every 50 ms meanwhile. False, the job not finished, once that returns false.
    [[nodiscard]] bool waitForJob(std::unique_lock<std::mutex> &lock, const bool &finished,
                                  const std::function<bool()> &stillWanted);

    std::mutex m_mutex;
    std::condition_variable m_workAvailable;
    std::condition_variable m_jobDone;
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};

} // namespace unlha
