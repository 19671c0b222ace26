// status.cpp - texts of the engine's status values, as they appear in reports.
#include "lzh/status.h"

namespace lzh {

// Each text is a string literal with static storage, so the pointer stays valid for the whole run
// and the caller must not free it.
const char *statusText(Status status)
{
    switch (status) {
    case Status::Ok:
        return "ok";
    case Status::Truncated:
        return "unexpected end of data";
    case Status::BadData:
        return "corrupt compressed data";
    case Status::BadHeader:
        return "corrupt member header";
    case Status::BadCrc:
        return "CRC mismatch";
    case Status::Unsupported:
        return "unsupported method";
    case Status::TooLarge:
        return "size out of range";
    case Status::IoError:
        return "read or write error";
    case Status::NoArchive:
        return "not an LZH archive";
    case Status::Cancelled:
        return "cancelled";
    }
    // Reached by a value without a case above; leaving out a default label lets compilers warn
    // about an unhandled enumerator.
    return "unknown error";
}

} // namespace lzh
