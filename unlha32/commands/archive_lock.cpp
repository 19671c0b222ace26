// archive_lock.cpp - lock the archive or its folder, then check that the lock still belongs
// to the archive at that path: a writer that waited may find the file it locked already
// replaced by the previous writer's rename.
#include "commands/archive_lock.h"

#include "lzhfs/file_io.h"

#include "platform/file_info.h"
#include "platform/folder.h"
#include "platform/interrupts.h"

#include <thread>

namespace unlha {

namespace {

constexpr std::chrono::milliseconds kRetryInterval{20};

// Errors that say the file system keeps no locks.
bool locksUnsupported(std::error_code error)
{
    return error == std::errc::no_lock_available || error == std::errc::operation_not_supported ||
           error == std::errc::function_not_supported || error == std::errc::bad_file_descriptor;
}

// What the lock is taken on: the archive when there is one, else its folder.
std::error_code openLockTarget(const std::string &path, platform::Handle &out, bool &isArchive)
{
    platform::File file;
    std::error_code error = platform::openForReading(path, true, file);
    isArchive = !error;
    if (isArchive) {
        out = std::move(file);
        return {};
    }
    if (error != std::errc::no_such_file_or_directory) {
        return error;
    }
    platform::Folder folder;
    error = platform::openFolder(lzhfs::folderOf(path), folder);
    out = std::move(folder);
    return error;
}

// Whether the locked `target` is still what `path` is: the same archive file, or, for a
// folder, still no archive.
bool stillCurrent(const platform::Handle &target, bool isArchive, const std::string &path)
{
    platform::FileInfo atPath;
    const std::error_code error = platform::fileInfo(path, true, atPath);
    if (!isArchive) {
        return error == std::errc::no_such_file_or_directory;
    }
    platform::FileInfo locked;
    return !error && !target.info(locked) && locked.identity == atPath.identity;
}

} // namespace

std::error_code ArchiveLock::tryFileLock(const std::string &path, bool &taken)
{
    taken = false;
    platform::Handle target;
    bool isArchive = false;
    if (const std::error_code error = openLockTarget(path, target, isArchive)) {
        // A folder that does not exist yet is made by this writer; nobody else writes there
        // yet.
        taken = error == std::errc::no_such_file_or_directory;
        return taken ? std::error_code() : error;
    }
    if (const std::error_code error = target.tryLock(taken)) {
        taken = locksUnsupported(error);
        return taken ? std::error_code() : error;
    }
    // A lock taken on what the path no longer names is worth nothing: try again.
    taken = taken && stillCurrent(target, isArchive, path);
    if (taken) {
        m_held = std::move(target);
    }
    return {};
}

std::error_code ArchiveLock::take(const std::string &path, std::chrono::milliseconds patience,
                                  const std::function<void()> &onWait)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    bool taken = false;
    std::error_code error = m_byPath.tryTake(path, taken);
    const bool byPath = error != std::errc::operation_not_supported;
    const auto tryOnce = [&] {
        return byPath ? m_byPath.tryTake(path, taken) : tryFileLock(path, taken);
    };
    if (!byPath) {
        error = tryOnce();
    }
    for (bool told = false; !error && !taken; error = tryOnce()) {
        if (!told) {
            onWait();
            told = true;
        }
        if (platform::interruptSignal() != 0) {
            return std::make_error_code(std::errc::interrupted);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::make_error_code(std::errc::timed_out);
        }
        std::this_thread::sleep_for(kRetryInterval);
    }
    return error;
}

} // namespace unlha
