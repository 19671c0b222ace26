// archive_lock.h - one writer per archive: a, u and d hold this lock from before they read
// the old archive until the new one is in place, so that two writers of one archive take
// turns instead of one losing the other's members. A killed process gives the lock up by
// itself. Where a file can be renamed over while open, the lock is the system's advisory
// lock (platform::Handle::tryLock) on the archive file; while there is no archive yet, on
// its folder, so that two writers that both find no archive do not both create one. Where
// it cannot (Windows), a handle held on the archive would have to be closed before the
// rename, and a waiting writer could read the old archive in that moment: there the lock
// is the archive's path lock (platform::PathLock), which no file holds.
#pragma once

#include "platform/file.h"

#include <chrono>
#include <functional>
#include <string>
#include <system_error>

namespace unlha {

// How long a writer waits for another before it gives up.
inline constexpr std::chrono::seconds kArchiveLockPatience{60};

// Fields: m_byPath (the path lock, where there is one), m_held (else the open archive or
// folder whose lock is held; none before take()).
class ArchiveLock {
public:
    // Takes the lock for the archive at `path` (no link at its end). When another process
    // holds it, `onWait` is called once and the lock is tried again every few milliseconds
    // for `patience`; then timed_out. An interrupt (platform/interrupts.h) ends the wait
    // with `interrupted`. Where the file system has no locks, nothing is held and nothing
    // is said: the write goes on as it did before locks.
    std::error_code take(const std::string &path, std::chrono::milliseconds patience,
                         const std::function<void()> &onWait);

private:
    // One try at the lock on the archive or its folder; `taken` also when there is nothing
    // to lock (no locks on this file system, the folder is yet to be made).
    std::error_code tryFileLock(const std::string &path, bool &taken);

    platform::PathLock m_byPath;
    platform::Handle m_held;
};

} // namespace unlha
