// process.h - running another program and waiting for it, starting a file as the user's
// desktop starts one that is opened, and where this process loads libraries from. Part of
// the platform layer's OS primitives.
#pragma once

#include "platform/file_info.h"

#include <string>
#include <system_error>
#include <vector>

namespace platform {

// Runs `program` with `arguments` (after the program's own name) in `workingFolder`,
// directly (no shell, nothing split or expanded), and waits for it. An error means it could
// not be started (the working folder or the program missing, not executable, ...);
// otherwise `exitStatus` is its exit status (128 + the signal's number when a signal ended it).
std::error_code runAndWait(const std::string &program, const std::vector<std::string> &arguments,
                           const std::string &workingFolder, int &exitStatus);

// The id of this process.
long currentProcessId();

// Whether a process with the id `id` runs on this system (as far as this process can see:
// a process of another user counts too).
bool processRunning(long id);

// Whether `path` is a regular file this process may run.
bool isExecutableFile(const std::string &path);

// What the user's desktop does with a file that is opened.
enum class DesktopAction : char {
    Run,  // runs it directly (POSIX: a file its owner may run)
    Open, // hands it to what the desktop has for its type. POSIX: xdg-open, from the first
          // absolute folder of PATH that holds it, while there is a display (DISPLAY or
          // WAYLAND_DISPLAY). Windows: the shell's default action, for every file.
    None, // nothing here would start it (POSIX: no display, or no xdg-open)
};

// The action for the regular file described by `info`.
DesktopAction desktopActionFor(const FileInfo &info);

// Starts `file`, a path relative to `workingFolder`, with `action` (Run or Open) in
// `workingFolder`, and waits for the process started for it: `exitStatus` is its exit status
// (0 when the desktop handed the file to a program that was already running). An error means
// it could not be started.
std::error_code startAsTheDesktopDoes(DesktopAction action, const std::string &file,
                                      const std::string &workingFolder, int &exitStatus);

// Narrows the folders this process loads libraries from to the system's own, never its own
// folder or the current one, where a downloaded program finds whatever was downloaded beside
// it. Windows: the system folder only, for every later load. POSIX: nothing to narrow (the
// dynamic loader's search was fixed when the program started); no error.
std::error_code restrictLibrarySearchToSystem();

} // namespace platform
