// system_posix.cpp - the system version from uname(2), raised to at least 6.0: the program
// asks for 6.0 to use the folder-picking file dialog, which every Linux desktop offers.
#include "platform/system.h"

#include <sys/utsname.h>

#include <cstdio>

namespace platform {

namespace {

constexpr SystemVersion kLeastReported{6, 0};

bool below(SystemVersion a, SystemVersion b)
{
    return a.major < b.major || (a.major == b.major && a.minor < b.minor);
}

} // namespace

SystemVersion systemVersion()
{
    SystemVersion version;
    struct utsname name {};
    if (uname(&name) == 0) {
        std::sscanf(name.release, "%d.%d", &version.major, &version.minor);
    }
    return below(version, kLeastReported) ? kLeastReported : version;
}

} // namespace platform
