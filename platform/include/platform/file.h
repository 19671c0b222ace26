// file.h - open files and the operations on whole paths: opening for reading, exclusive
// creation, reading and writing at an offset, replacing a file by renaming over it, removing,
// links, times and permission bits. Paths are UTF-8. Errors are std::error_code values as
// file_info.h says. Part of the platform layer's OS primitives (static: the self-extracting
// program links it too).
//
// Not std::fstream: it can neither create a file only when nothing (a link included) is at
// the name, nor refuse a link when opening, nor read at an offset without a shared position,
// which the workers that read one archive side by side need. std::filesystem does the
// renames, but not on an open folder (folder.h).
#pragma once

#include "platform/file_info.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace platform {

// The system's handle of an open file or folder, opaque above the platform layer; kNoHandle
// is none.
using NativeHandle = std::intptr_t;
inline constexpr NativeHandle kNoHandle = -1;

// An owned handle, closed on destruction; what File and Folder have in common.
class Handle {
public:
    Handle() = default;
    explicit Handle(NativeHandle handle) : m_handle(handle) {}
    Handle(Handle &&other) noexcept : m_handle(other.release()) {}
    Handle &operator=(Handle &&other) noexcept;
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle();

    bool isOpen() const { return m_handle != kNoHandle; }
    NativeHandle native() const { return m_handle; }
    NativeHandle release();
    std::error_code close();

    std::error_code info(FileInfo &out) const;
    // Sets the permission bits exactly (no umask); where there are none, only the owner's
    // write bit counts (read-only or not).
    std::error_code setPermissions(unsigned permissions) const;
    // Sets the DOS attribute bits (kDosAttributeMask) where the system keeps them, replacing
    // the ones there; does nothing where it keeps none.
    std::error_code setAttributes(std::uint8_t attributes) const;
    // Sets the modification time (Unix seconds); the access time is left alone.
    std::error_code setModified(std::int64_t seconds) const;
    // Puts what was written on the disk (for a folder: the names in it).
    std::error_code sync() const;
    // Tries to take the exclusive lock of this file or folder without waiting; `taken` says
    // whether it was free. The lock is advisory (only those who ask for it wait), is held
    // until the handle closes, and the system releases it when the process ends, however it
    // ends. POSIX: flock(2). Windows: LockFileEx on files.
    std::error_code tryLock(bool &taken) const;

protected:
    std::error_code duplicateInto(Handle &out) const;

private:
    NativeHandle m_handle = kNoHandle;
};

class File : public Handle {
public:
    using Handle::Handle;

    // Reads up to `size` bytes at `offset`; fewer (`got`) only at the end of the file.
    std::error_code readAt(std::uint64_t offset, void *dst, std::size_t size,
                           std::size_t &got) const;
    // Writes all `size` bytes at `offset`.
    std::error_code writeAt(std::uint64_t offset, const void *data, std::size_t size) const;
    // Cuts or extends the file to `size` bytes.
    std::error_code resize(std::uint64_t size) const;
    // Asks the system to start writing `size` bytes at `offset` out to the disk, without
    // waiting for it: only a hint, so that a later sync() has little left to do. Does
    // nothing where the system has no such request.
    void startWriteBack(std::uint64_t offset, std::uint64_t size) const;
    // A second handle of the same open file for reading, whose reads do not wait for this
    // one's: Windows runs the reads of one handle (and of its duplicates) one after another.
    // POSIX: a duplicate.
    std::error_code reopenForReading(File &out) const;
    // A second handle of the same open file for readConcurrently. Windows runs the reads of
    // one ordinary handle one after another, whatever their offsets and threads; those of
    // this one at once. POSIX: a duplicate.
    std::error_code reopenForConcurrentReads(File &out) const;
    // readAt through a handle from reopenForConcurrentReads, on any number of threads at once.
    std::error_code readConcurrently(std::uint64_t offset, void *dst, std::size_t size,
                                     std::size_t &got) const;
};

// Opens `path` for reading; with `followLinks` false a link is refused (too_many_symbolic_
// link_levels). Never waits on a fifo put in a file's place.
std::error_code openForReading(const std::string &path, bool followLinks, File &out);

// Creates `path` for reading and writing; fails with file_exists when anything, a link
// included, is there already, so nothing existing is ever opened or truncated. `permissions`
// as by the process's file creation mask.
std::error_code createExclusive(const std::string &path, unsigned permissions, File &out);

// The process's file creation mask, read without changing it (umask(2) can only set a new
// one, which other threads creating files at that moment would get); none where the system
// does not say (Linux before 4.7, Windows).
std::optional<unsigned> fileCreationMask();

// Creates a file without a name in the folder `folder`, for reading and writing: it
// vanishes when closed, or when the process dies in any way, unless linkUnnamed gives it a
// name first. Fails with operation_not_supported where the file system has no such files
// (and when the environment sets LZH_NAMED_TEMPORARIES, which makes tests and diagnosis
// take the path of those file systems); callers then create a named temporary file instead.
std::error_code createUnnamed(const std::string &folder, unsigned permissions, File &out);

// Gives the file from createUnnamed the name `path` (in its folder); fails with file_exists
// when the name is taken.
std::error_code linkUnnamed(const File &file, const std::string &path);

// A lock named by a file's path instead of held on the open file, for a file that is
// replaced while locked where a file cannot be renamed over while a handle of it is open
// (Windows): it needs no handle of the file, and no file at all, so it also covers the
// creation of one that is not there yet. Exclusive among all processes of the session and
// all threads; the system gives it up when its holder ends, however it ends. Windows: a
// named mutex whose name derives from the full path, case-folded (two spellings of one
// path, relative or absolute, either separator, name one lock). Elsewhere tryTake fails
// with operation_not_supported: a file open there can be renamed over, so Handle::tryLock
// on the file serves.
// Fields: m_mutex (the held mutex; kNoHandle while none is held).
class PathLock {
public:
    PathLock() = default;
    PathLock(const PathLock &) = delete;
    PathLock &operator=(const PathLock &) = delete;
    ~PathLock();

    // Tries to take the lock of `path` without waiting; `taken` says whether it was free.
    // Taking it again while held releases the one held first. The thread that takes it must
    // be the one that releases it (or destroys this).
    std::error_code tryTake(const std::string &path, bool &taken);
    void release();

private:
    NativeHandle m_mutex = kNoHandle;
};

// Renames `from` over `to` in one step: `to` is either the old file or the new one, never
// missing. Both must be on one volume.
std::error_code replaceFile(const std::string &from, const std::string &to);

// Removes the file or link at `path` (not a folder).
std::error_code removeFile(const std::string &path);

// The target of the link at `path`, as stored.
std::error_code readLink(const std::string &path, std::string &target);

// 64 random bits from the system, for names of temporary files: they need only differ, so
// when the system has no entropy yet the clock and process id stand in.
std::uint64_t randomBits();

} // namespace platform
