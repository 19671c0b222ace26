// process.h - running another program and waiting for it. Part of the platform layer's OS
// primitives.
#pragma once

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

// Whether `path` is a regular file this process may run.
bool isExecutableFile(const std::string &path);

} // namespace platform
