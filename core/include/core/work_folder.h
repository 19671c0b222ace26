// work_folder.h - where the window's fixed places live: the sample folder AAA, TEST_A,
// TEST_B and Temp sit in the program's own folder wherever that can be written. Installed
// under a system prefix it cannot (and should not be, even for root), and they move to a
// per-user data folder, into which the sample folder is copied once.
#pragma once

#include "core/text.h"

#include <functional>

namespace core {

struct WorkFolder {
    Text path;            // ends with the folder delimiter; the fixed places are inside it
    bool perUser = false; // true: the program's folder could not be written
};

// Whether a file can be created in `folder`: tried for real (a probe file made and removed
// again), so read-only mounts and access rules count as well as the mode bits.
using WritableProbe = std::function<bool(const Text &folder)>;
bool folderIsWritable(const Text &folder);

// The program's folder with its trailing delimiter (ExePath), worked out afresh.
Text programFolderPath();

// The per-user data folder of the program with its trailing delimiter: on Windows
// %LOCALAPPDATA%\lzhdemo\; elsewhere $XDG_DATA_HOME/lzhdemo/ when XDG_DATA_HOME is an
// absolute path, else $HOME/.local/share/lzhdemo/. "" when none of them is set.
Text perUserDataFolder();
#if !defined(_WIN32)
// The rule for the XDG variables, given their values (null when unset).
Text xdgDataFolder(const char *xdgDataHome, const char *home);
#endif

// The folder for the fixed places, given the program's folder and the per-user folder (both
// with their trailing delimiter). The program's folder when `writable` says so and the
// program is not installed (an installed one has its sample folder in ../share/lzhdemo/ and
// none beside it), or when no per-user folder is known; otherwise the per-user folder,
// created, with a copy of the sample folder (from the program's folder, else from
// ../share/lzhdemo/ beside it) unless it has one already.
WorkFolder resolveWorkFolder(const Text &programFolder, const Text &perUserFolder,
                             const WritableProbe &writable);

// resolveWorkFolder for this process: its own folder, its user's data folder, the real probe.
WorkFolder currentWorkFolder();

} // namespace core
