// clock_posix.cpp - the local zone through localtime_r, gmtime_r and mktime (the C library's
// zone rules, TZ included). Not std::chrono::current_zone: the standard library of the
// compilers this builds with (GCC 12) has no time zone database yet.
#include "platform/clock.h"

#include <ctime>

namespace platform {

std::int32_t localOffsetAt(std::int64_t utcSeconds)
{
    const time_t t = static_cast<time_t>(utcSeconds);
    struct tm local {};
    return localtime_r(&t, &local) ? static_cast<std::int32_t>(local.tm_gmtoff) : 0;
}

std::int64_t localWallTimeToUtc(std::int64_t wallSeconds)
{
    // Take the wall-clock time apart as if it were UTC and read the parts in the local zone.
    const time_t asUtc = static_cast<time_t>(wallSeconds);
    struct tm wall {};
    if (gmtime_r(&asUtc, &wall) == nullptr) {
        return wallSeconds;
    }
    wall.tm_isdst = -1;
    const time_t local = mktime(&wall);
    return local == static_cast<time_t>(-1) ? wallSeconds : static_cast<std::int64_t>(local);
}

} // namespace platform
