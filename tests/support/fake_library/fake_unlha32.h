// fake_unlha32.h - the state of the fake archiver library the component tests load in place
// of the real one. Tests script it (replies, version, notifications) and read back what the
// component sent, through the extra entry FakeLibraryControl. Both sides are built by the
// same compiler, so the state is plain C++.
//
// Invariants: `calls` holds one record per Unlha call, in order; `replies` is consumed from
// the front, one per call, and an empty queue gives the default reply (report "ok").
#pragma once

#include "unlha32.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace fakeunlha {

// One notification the fake sends to the owner window while a command runs.
struct Notification {
    std::uintptr_t kind = 0; // wParam: UNLHA_NOTIFY_*
    std::uint32_t fileSize = 0;
    std::uint32_t writeSize = 0;
};

// How the fake answers one Unlha call.
struct Reply {
    std::string report = "ok";     // bytes copied into the report buffer (cut at its size)
    bool terminate = true;         // write a zero byte after the report when there is room
    bool throwAfterReport = false; // throw std::runtime_error once the report is written
    int result = UNLHA_OK;
    std::vector<Notification> notifications{};
};

// What the component handed to one Unlha call.
struct Call {
    UnlhaWindow window = 0;
    std::string commandLine; // the bytes, as sent
    std::uint32_t outputSize = 0;
    bool outputWasZeroed = false;        // every byte of the report buffer was 0 on entry
    std::optional<std::string> snapshot; // content of State::snapshotPath during the call
};

struct State {
    std::uint16_t version = 291;
    bool throwFromVersion = false;
    std::deque<Reply> replies;
    std::string snapshotPath; // when set, each call records this file's content (if any)
    std::vector<Call> calls;
    std::vector<UnlhaWindow> ownerWindows; // every UnlhaSetOwnerWindow argument, in order
};

// The name under which the fake exports `State *FakeLibraryControl()`.
inline constexpr char kControlEntry[] = "FakeLibraryControl";
using ControlFunction = State *(*)();

} // namespace fakeunlha
