// clock_win32.cpp - the local zone through the system's zone rules
// (SystemTimeToTzSpecificLocalTime and back), which know the rules of past years.
#include "platform/clock.h"

#include "win32_support.h"

namespace platform {

namespace {

bool systemTimeOf(std::int64_t seconds, SYSTEMTIME &out)
{
    const FILETIME time = win32::fileTimeOf(seconds);
    // The limit is 1601-01-01 in Unix seconds, where FILETIME starts counting; earlier times are
    // refused.
    return seconds >= -11644473600LL && ::FileTimeToSystemTime(&time, &out);
}

bool secondsOf(const SYSTEMTIME &time, std::int64_t &out)
{
    FILETIME file{};
    if (!::SystemTimeToFileTime(&time, &file)) {
        return false;
    }
    out = win32::unixSecondsOf(file);
    return true;
}

} // namespace

// Reads the local wall clock back as if it were UTC and subtracts the real UTC: at UTC+9, 0
// becomes 32400, so the offset is 32400. Any failed step gives 0, as if local time were UTC.
std::int32_t localOffsetAt(std::int64_t utcSeconds)
{
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    std::int64_t localSeconds = 0;
    if (!systemTimeOf(utcSeconds, utc) ||
        !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ||
        !secondsOf(local, localSeconds)) {
        return 0;
    }
    return static_cast<std::int32_t>(localSeconds - utcSeconds);
}

// The reverse direction: `wallSeconds` counts the wall clock as if it were UTC, so 32400 at UTC+9
// gives 0. On failure the input comes back unchanged.
std::int64_t localWallTimeToUtc(std::int64_t wallSeconds)
{
    SYSTEMTIME wall{};
    SYSTEMTIME utc{};
    std::int64_t utcSeconds = 0;
    if (!systemTimeOf(wallSeconds, wall) ||
        !::TzSpecificLocalTimeToSystemTime(nullptr, &wall, &utc) || !secondsOf(utc, utcSeconds)) {
        return wallSeconds;
    }
    return utcSeconds;
}

} // namespace platform
