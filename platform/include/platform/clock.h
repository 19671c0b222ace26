// clock.h - the local time zone, for the MS-DOS times of archive headers, which are local
// wall-clock times without a zone. Part of the platform layer's OS primitives.
#pragma once

#include <cstdint>

namespace platform {

// The local zone's offset east of UTC, in seconds, at the instant `utcSeconds`.
std::int32_t localOffsetAt(std::int64_t utcSeconds);

// The instant (Unix seconds) at which the local wall clock shows the time that `wallSeconds`
// denotes when read as UTC; `wallSeconds` itself when the zone cannot tell.
std::int64_t localWallTimeToUtc(std::int64_t wallSeconds);

} // namespace platform
