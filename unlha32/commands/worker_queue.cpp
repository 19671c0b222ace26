// worker_queue.cpp - starting, stopping and waiting on the workers of a queue.
#include "commands/worker_queue.h"

#include <chrono>

namespace unlha {

namespace {

// How often a waiting take passes the bytes done on.
constexpr auto kProgressInterval = std::chrono::milliseconds(50);

} // namespace

WorkerQueue::~WorkerQueue()
{
    stopWorkers(); // nothing left to join when the derived destructor did it
}

void WorkerQueue::releaseWorkers()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_workAvailable.notify_all();
}

void WorkerQueue::stopWorkers()
{
    releaseWorkers();
    for (std::thread &worker : m_workers) {
        worker.join();
    }
    m_workers.clear();
}

bool WorkerQueue::waitForJob(std::unique_lock<std::mutex> &lock, const bool &finished,
                             const std::function<bool()> &stillWanted)
{
    while (!finished) {
        lock.unlock();
        const bool wanted = stillWanted();
        lock.lock();
        if (!wanted) {
            return false;
        }
        m_jobDone.wait_for(lock, kProgressInterval, [&] { return finished; });
    }
    return true;
}

} // namespace unlha
