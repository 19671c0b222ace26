// progress_line.h - the progress line `lzh` draws on a terminal's standard error: the
// operation's percentage, a bar, the rate, the time left and the current item's name.
#pragma once

#include "unlha32.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace lzhtool {

struct ProgressState {
    std::uint64_t totalSize = 0; // 0: not known, the current item's share is shown instead
    std::uint64_t doneSize = 0;
    std::uint64_t itemSize = 0;
    std::uint64_t itemDone = 0;
    double seconds = 0; // since the operation began
    std::string name;
};

// "\r 42% [############                ] 12.3 MB/s 0:07 left name", cut to `columns` (the
// name by bytes, so the line never wraps), followed by "clear to end of line". Rate and time
// left appear once a fifth of a second has passed and something is done.
std::string progressLineText(const ProgressState &state, int columns);

// Fields: m_enabled (standard error is a terminal and the line was asked for), m_start, m_state,
// m_lastDraw, m_drawn (a line is on the screen and must be cleared before other output).
class ProgressLine {
public:
    explicit ProgressLine(bool enabled);

    void notify(int kind, const ExtractingInfo &info);
    // Removes the line from the screen, before other output or at the end.
    void clear();

private:
    void draw();

    bool m_enabled;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDraw{};
    ProgressState m_state;
    bool m_drawn = false;
};

} // namespace lzhtool
