// archive_lock.h - one writer per archive: a, u and d hold this lock from before they read
// the old archive until the new one is in place, so that two writers of one archive take
// turns instead of one losing the other's members. The lock is the system's advisory lock
// (platform::Handle::tryLock), which a killed process gives up by itself, on the archive
// file; while there is no archive yet, on its folder, so that two writers that both find no
// archive do not both create one.
#pragma once

#include "platform/file.h"

#include <chrono>
#include <functional>
#include <string>
#include <system_error>

namespace unlha {

// How long a writer waits for another before it gives up.
inline constexpr std::chrono::seconds kArchiveLockPatience{60};

// Fields: m_held (the open archive or folder whose lock is held; none before take()).
class ArchiveLock {
public:
    // Takes the lock for the archive at `path` (no link at its end). When another process
    // holds it, `onWait` is called once and the lock is tried again every few milliseconds
    // for `patience`; then timed_out. An interrupt (platform/interrupts.h) ends the wait
    // with `interrupted`. Where the file system has no locks, nothing is held and nothing
    // is said: the write goes on as it did before locks.
    std::error_code take(const std::string &path, std::chrono::milliseconds patience,
                         const std::function<void()> &onWait);
    // Called just before the new archive is renamed over the old one. Where an open file
    // cannot be replaced (Windows) the lock's handle is closed here, which leaves a moment
    // between this and the rename in which another writer may take the lock and still read
    // the old archive; elsewhere the lock is kept until it is destroyed.
    void beforeReplacing();

private:
    platform::Handle m_held;
};

} // namespace unlha
