// walk.h - turning the names of an adding command into the files, folders and links to store,
// each with the path it gets in the archive. Reads the file system, writes nothing.
//
// Stored paths: a name relative to the base folder (or, without one, to the current folder)
// is stored as written, with "." parts dropped and ".." resolved; an absolute name is stored
// relative to the base folder when it lies inside it, otherwise by its last component alone
// (so "/a/$" without a base folder is stored as "$"). A name whose ".." climbs above its
// starting folder is stored by its last component as well. Folders are walked in name
// order, so the result does not depend on the order the system lists them in.
#pragma once

#include "command_line.h"
#include "platform/file_info.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace unlha {

enum class ItemKind : char { File, Folder, Link };

struct DiskItem {
    std::string diskPath;   // where to read it
    std::string storedPath; // its path in the archive ('/'-separated, never empty)
    ItemKind kind = ItemKind::File;
    std::uint64_t size = 0;
    std::int64_t mtime = 0; // Unix seconds
    unsigned mode = 0;      // Unix mode, type bits included (of the target for followed links)
    unsigned uid = 0;
    unsigned gid = 0;
    std::string linkTarget; // links stored as links
};

struct WalkProblem {
    std::string path;
    std::string reason;
};

// What is left out on purpose (hidden files under -a0, folders under -r0) is a problem too,
// so that nothing is missing from an archive without a word.
struct WalkOptions {
    bool includeHidden = true;
    Recursion recursion = Recursion::FilesAndFolders;
    bool followLinks = false;
    bool keepPaths = true;
    // A file never to take (the archive being written), whatever name it is reached by.
    std::optional<platform::FileIdentity> exclude;
    // Threads that list folders and look at their entries ahead of the walk (none: the walk
    // reads each folder itself when it comes to it). The result is the same either way.
    unsigned lookAheadThreads = 0;
};

// Expands `names` (wildcards per component) under `base` and walks the folders they name as
// the options say. Everything that cannot be taken (missing, vanished, unreadable, a fifo,
// device or socket, a dangling or looping link, a folder under -r0, a hidden file under
// -a0) goes to `problems`.
// `listed`, when set, sees each item as soon as it is appended (work on it can then start
// while the walk goes on).
void walkInputs(const std::optional<std::string> &base, const std::vector<std::string> &names,
                const WalkOptions &options, std::vector<DiskItem> &items,
                std::vector<WalkProblem> &problems,
                const std::function<void(const DiskItem &)> &listed = {});

// The stored path of `name` given under `base` (see the top of this file); empty when it
// names the base folder itself.
std::string storedPathOf(const std::optional<std::string> &base, const std::string &name);

} // namespace unlha
