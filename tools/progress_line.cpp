// progress_line.cpp - formatting and drawing the terminal's progress line.
#include "progress_line.h"

#include "platform/codepage.h"
#include "platform/terminal.h"

#include <cstdio>

namespace lzhtool {

namespace {

// Turns progress notifications into one line redrawn in place on standard error. notify copies the
// counters into m_state and, at most once every 100 ms, has draw lay out the line through
// progressLineText for the terminal's width and write it. The line starts with "\r" and ends by
// erasing to the end of the line, so a redraw covers the one before. clear, also called on
// UNLHA_NOTIFY_DONE, removes it, and m_drawn tells whether there is anything to remove.
std::string rateText(double bytesPerSecond)
{
    static constexpr const char *kUnits[] = {"B/s", "kB/s", "MB/s", "GB/s"};
    std::size_t unit = 0;
    // The second test stops at the last unit, so huge rates stay in GB/s; 1500 becomes "1.5 kB/s".
    while (bytesPerSecond >= 1000 && unit + 1 < std::size(kUnits)) {
        bytesPerSecond /= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", bytesPerSecond, kUnits[unit]);
    return text;
}

std::string durationText(double seconds)
{
    // Adding 0.5 before the cut rounds to the nearest second: 65.4 gives "1:05", 3725 gives
    // "1:02:05".
    const auto whole = static_cast<unsigned long long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%llu:%02llu", whole / 60, whole % 60);
    }
    return text;
}

// The first `size` bytes of `text`, shortened to the start of a UTF-8 character so that no
// character is cut in half.
std::string_view wholeCharacters(std::string_view text, std::size_t size)
{
    if (size >= text.size()) {
        return text;
    }
    // text[size] is the first byte left out. While it is a continuation byte (10xxxxxx) the cut
    // lies inside a character and moves back: for the bytes 61 C3 A9 and size 2 it ends at 1,
    // keeping only "a".
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) {
        --size;
    }
    return text.substr(0, size);
}

} // namespace

std::string progressLineText(const ProgressState &state, int columns)
{
    constexpr int kBarWidth = 20;
    const bool overall = state.totalSize > 0;
    const std::uint64_t size = overall ? state.totalSize : state.itemSize;
    const std::uint64_t done = overall ? state.doneSize : state.itemDone;
    const double fraction = size == 0 ? 0.0 : static_cast<double>(done) / static_cast<double>(size);
    const int percent = static_cast<int>(fraction * 100);
    const int filled = static_cast<int>(fraction * kBarWidth);
    char head[16];
    std::snprintf(head, sizeof head, "%3d%% ", percent);
    std::string line = "\r" + std::string(head) + "[" +
                       std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') + "] ";
    // Requiring both also keeps the rate above zero, as it divides the remaining bytes below.
    if (state.seconds >= 0.2 && done > 0) {
        const double rate = static_cast<double>(done) / state.seconds;
        line += rateText(rate) + " ";
        if (overall) {
            line += durationText(static_cast<double>(size - done) / rate) + " left ";
        }
    }
    // The "\r" takes no column; one column stays free so that the cursor never wraps.
    const std::size_t room = columns > 0 ? static_cast<std::size_t>(columns) : 80;
    const std::size_t used = line.size() - 1;
    // With 80 columns and 50 used, the name gets at most 29 bytes.
    if (used + 1 < room) {
        line += wholeCharacters(state.name, room - used - 1);
    } else {
        line.resize(room); // "\r" plus room - 1 columns
    }
    return line + "\033[K";
}

ProgressLine::ProgressLine(bool enabled)
    : m_enabled(enabled && platform::isTerminal(platform::StandardStream::Error)),
      m_start(std::chrono::steady_clock::now())
{}

void ProgressLine::notify(int kind, const ExtractingInfo &info)
{
    if (!m_enabled) {
        return;
    }
    if (kind == UNLHA_NOTIFY_DONE) {
        clear();
        return;
    }
    m_state.totalSize = info.TotalSize64;
    m_state.doneSize = info.TotalDone64;
    m_state.itemSize = info.FileSize64;
    m_state.itemDone = info.WriteSize64;
    if (kind == UNLHA_NOTIFY_ITEM_BEGIN) {
        // Taken even when the redraw below is skipped, so the next one shows the current item.
        m_state.name = platform::ansiToUtf8(info.ItemName);
    }
    // Ten redraws a second are enough to read; more (one per member of a large archive)
    // would only cost the terminal time.
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastDraw >= std::chrono::milliseconds(100)) {
        m_lastDraw = now;
        m_state.seconds = std::chrono::duration<double>(now - m_start).count();
        draw();
    }
}

void ProgressLine::clear()
{
    if (m_drawn) {
        platform::writeStandard(platform::StandardStream::Error, "\r\033[K");
        m_drawn = false;
    }
}

void ProgressLine::draw()
{
    const std::string line =
        progressLineText(m_state, platform::terminalColumns(platform::StandardStream::Error));
    platform::writeStandard(platform::StandardStream::Error, line);
    m_drawn = true;
}

} // namespace lzhtool
