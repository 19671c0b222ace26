// system.h - the version of the running system.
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

} // namespace platform
