// status.h - the result of every fallible engine call. The engine throws nothing on its
// hot paths; callers turn a Status into report text.
#pragma once

#include <cstdint>

namespace lzh {

enum class Status : std::uint8_t {
    Ok,
    Truncated,   // the input ended before the structure did
    BadData,     // the compressed stream is malformed
    BadHeader,   // a member header is malformed (sizes, checksums, ext chain)
    BadCrc,      // decoded data does not match the stored CRC-16
    Unsupported, // a method or feature the engine does not implement
    TooLarge,    // a size beyond what the engine accepts
    IoError,     // the byte source or sink failed
    NoArchive,   // no member header found
    Cancelled,   // a callback asked to stop
};

// A short English description, e.g. "CRC mismatch".
const char *statusText(Status status);

} // namespace lzh
