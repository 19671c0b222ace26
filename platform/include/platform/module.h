// module.h - where the running program lives: its own file. (The file a library was loaded
// from is in library.h.) Part of the platform layer's OS primitives.
#pragma once

#include <string>

namespace platform {

// A path that opens the running program's own file even after it was moved or renamed
// ("/proc/self/exe" on Linux).
std::string runningProgramFile();

// The running program's path as the system knows it; empty when it cannot say.
std::string runningProgramPath();

// The folder a program the user started works in when told nothing else: the current folder
// (".") on POSIX systems; on Windows the folder of the program's own file, where the shell
// starts a program that is opened (from a command prompt the current folder may be another).
std::string defaultWorkingFolder();

} // namespace platform
