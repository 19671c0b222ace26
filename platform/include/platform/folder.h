// folder.h - folders: creating and listing them by path, and working inside an open folder
// by plain names (never following a link on the way), which is how a target folder is kept
// from being left through a link that appears under it. Paths and names are UTF-8; errors as
// file_info.h says. Part of the platform layer's OS primitives.
//
// Not std::filesystem for the work inside a folder: it resolves every path afresh from the
// top, so a link put in place of a folder between two calls would lead an extraction out of
// its target, and it has no exclusive creation. It serves canonicalPath and currentFolder.
#pragma once

#include "platform/file.h"

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

// An open folder. `name` arguments are single names inside it, never paths.
class Folder : public Handle {
public:
    using Handle::Handle;

    // Opens the folder `name` inside this one; a link there is refused.
    std::error_code openChild(const std::string &name, Folder &out) const;
    // Creates the folder `name` (file_exists when the name is taken).
    std::error_code createChild(const std::string &name) const;
    // Creates the file `name` for writing, exclusively (see createExclusive).
    std::error_code createFile(const std::string &name, unsigned permissions, File &out) const;
    // Creates a file without a name in this folder, as createUnnamed does.
    std::error_code createUnnamedFile(unsigned permissions, File &out) const;
    // Gives the file from createUnnamedFile the name `name` (file_exists when it is taken).
    std::error_code linkFile(const File &file, const std::string &name) const;
    // Whether a file created here (createFile, createUnnamedFile) gets the permission bits
    // asked for less the process's file creation mask (fileCreationMask), and nothing else
    // decides them: false where the folder has a default ACL, which does instead, or where
    // that cannot be told, and on Windows, which keeps no such bits.
    bool newFilesFollowTheCreationMask() const;
    // The names in this folder, without "." and "..".
    std::error_code listNames(std::vector<std::string> &names) const;
    // Creates the link `name` pointing at `target` (stored as given).
    std::error_code createLink(const std::string &name, const std::string &target) const;
    // Renames `from` over `to`, both in this folder, in one step.
    std::error_code rename(const std::string &from, const std::string &to) const;
    // Removes the file or link `name`.
    std::error_code remove(const std::string &name) const;
    // What is at `name`; a link is described itself.
    std::error_code entryInfo(const std::string &name, FileInfo &out) const;
    // Sets the modification time of `name`, of a link itself rather than its target.
    std::error_code setEntryModified(const std::string &name, std::int64_t seconds) const;
    std::error_code duplicate(Folder &out) const { return duplicateInto(out); }
};

// Opens the folder at `path` (links on the way and at the end are followed).
std::error_code openFolder(const std::string &path, Folder &out);

// Creates the folder at `path` (file_exists when the name is taken).
std::error_code createFolder(const std::string &path);

// The names in the folder at `path`, without "." and "..", in the order the system lists
// them. When the folder cannot be opened the result is that error and no names; when
// listing breaks off partway, `names` holds what was read and `incomplete` says why.
std::error_code listFolder(const std::string &path, std::vector<std::string> &names,
                           std::error_code &incomplete);

// The absolute path of what `path` names, links and "." / ".." resolved.
std::error_code canonicalPath(const std::string &path, std::string &out);

// The current folder as an absolute path.
std::error_code currentFolder(std::string &out);

} // namespace platform
