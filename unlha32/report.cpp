// report.cpp - collecting report lines and cutting them into the caller's buffer.
#include "report.h"

#include "platform/path.h"

#include <algorithm>
#include <cstring>

namespace unlha {

namespace {

// Length of the valid UTF-8 sequence starting at text[at], or 0 when none starts there.
// Overlong forms, surrogates and values above U+10FFFF are not valid.
std::size_t utf8SequenceSize(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t size = 0;
    std::uint32_t low = 0; // smallest code point this length may encode
    std::uint32_t value = 0;
    if ((lead & 0xE0) == 0xC0) {
        size = 2, low = 0x80, value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        size = 3, low = 0x800, value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        size = 4, low = 0x10000, value = lead & 0x07;
    } else {
        return 0;
    }
    if (at + size > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < size; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    if (value < low || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    return size;
}

// `text` with invalid UTF-8 and control characters replaced by '?': `text` itself when it has
// none (nearly every line), else the line made in `scratch`.
std::string_view sanitized(std::string_view text, std::string &scratch)
{
    bool changed = false;
    // Good characters are copied a run at a time.
    std::size_t runStart = 0;
    for (std::size_t next = 0; next < text.size();) {
        const std::size_t size = utf8SequenceSize(text, next);
        const auto c = static_cast<unsigned char>(text[next]);
        if (size == 0 || (size == 1 && (c < 0x20 || c == 0x7F))) {
            if (!changed) {
                scratch.clear();
                changed = true;
            }
            scratch.append(text.substr(runStart, next - runStart));
            scratch += '?';
            runStart = ++next;
        } else {
            next += size;
        }
    }
    if (!changed) {
        return text;
    }
    scratch.append(text.substr(runStart));
    return scratch;
}

} // namespace

std::string toAnsi(std::string_view utf8)
{
    std::string ansi;
    platform::utf8ToAnsi(utf8, ansi); // what the code page lacks is '?' either way
    return ansi;
}

std::string sanitizeLine(std::string_view text)
{
    std::string scratch;
    return std::string(sanitized(text, scratch));
}

Report::Report(std::size_t keepCapacity, LineSink sink)
    : m_keepCapacity(keepCapacity), m_sink(std::move(sink))
{}

void Report::add(std::string_view text, bool isProblem)
{
    ++m_lineCount;
    const bool keep = m_text.size() < m_keepCapacity; // else it could not be shown anyway
    if (!keep && !m_sink) {
        return;
    }
    // What the code page lacks is '?' either way.
    platform::utf8ToAnsi(sanitized(text, m_scratch), m_line);
    if (m_sink) {
        m_sink(isProblem, m_line);
    }
    if (keep) {
        m_text += m_line;
        m_text += kLineEnd;
        ++m_keptLineCount;
    }
}

void Report::line(std::string_view text)
{
    add(text, false);
}

void Report::problemLine(std::string_view text)
{
    add(text, true);
}

void Report::problem(std::string_view path, std::string_view reason)
{
    std::string text = platform::nativePath(path);
    text += ": ";
    text += reason;
    add(text, true);
}

void Report::render(char *out, std::size_t outCapacity) const
{
    if (out == nullptr || outCapacity == 0) {
        return;
    }
    const std::size_t room = outCapacity - 1; // the zero byte
    if (m_lineCount == m_keptLineCount && m_text.size() <= room) {
        std::memcpy(out, m_text.data(), m_text.size());
        out[m_text.size()] = '\0';
        return;
    }
    const auto notice = [](std::uint64_t cutLineCount) {
        return "(report cut here: " + std::to_string(cutLineCount) + " more line" +
               (cutLineCount == 1 ? "" : "s") + " not shown)" + std::string(kLineEnd);
    };
    // The notice is never longer than with the largest count it can carry.
    const std::size_t noticeCapacity = notice(m_lineCount).size();
    if (noticeCapacity + kLineEnd.size() >= room) {
        const std::string text = notice(m_lineCount); // ASCII: any cut is a character boundary
        const std::size_t size = std::min(room, text.size());
        std::memcpy(out, text.data(), size);
        out[size] = '\0';
        return;
    }
    const std::size_t headRoom = room - noticeCapacity;
    std::string head;
    std::uint64_t shownLineCount = 0;
    const std::size_t lastLineEnd = m_text.rfind(kLineEnd, headRoom - kLineEnd.size());
    if (lastLineEnd != std::string::npos) {
        head = m_text.substr(0, lastLineEnd + kLineEnd.size());
        shownLineCount =
            static_cast<std::uint64_t>(std::count(head.begin(), head.end(), kLineEnd.back()));
    } else {
        // One line longer than the buffer: show its start and count it as cut.
        head =
            m_text.substr(0, platform::ansiCharacterBoundary(m_text, headRoom - kLineEnd.size()));
        head += kLineEnd;
    }
    head += notice(m_lineCount - shownLineCount);
    std::memcpy(out, head.data(), head.size());
    out[head.size()] = '\0';
}

} // namespace unlha
