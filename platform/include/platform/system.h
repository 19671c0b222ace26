// system.h - the version of the running system, and the processors this process may use.
#pragma once

#include "platform/export.h"

namespace platform {

struct SystemVersion {
    int major = 0;
    int minor = 0;
};

// The system's version; on Linux it is at least 6.0, the level whose facilities (the
// folder-picking file dialog among them) the program may use.
PLATFORM_API SystemVersion systemVersion();

// The number of processors this process may run on: those of its CPU affinity mask, fewer when
// a CPU quota (a cgroup's cpu.max) allows less time than that; at least 1. Worker pools size
// themselves by it, so that a process confined to 5 of 15 cores starts 5 workers, not 15.
PLATFORM_API unsigned usableProcessorCount();

} // namespace platform
