// report.h - the report text a command leaves in the caller's buffer: one line per member,
// errors that name the file and the reason, a summary. Lines are kept only up to the size of
// the caller's buffer (the rest is counted, not stored), so a command over millions of
// members does not grow the report without bound.
#pragma once

#include "platform/codepage.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace unlha {

// The line end of this platform's text files.
inline constexpr std::string_view kLineEnd = platform::kLineEnd;

// Receives every line as it is added (sanitized, without the line end): `problem` says it
// reports something skipped, damaged or refused rather than work done.
using LineSink = std::function<void(bool problem, std::string_view line)>;

// Fields: m_text (kept lines, each ending with kLineEnd; never longer than m_keepCapacity
// plus one line), m_keepCapacity (bytes worth keeping: the caller's buffer size),
// m_lineCount (every line added, kept or not), m_keptLineCount (lines in m_text), m_sink
// (may be empty), m_scratch and m_line (the line being added, sanitized and in the code page:
// kept from line to line, so that a line costs no allocation on the thread that writes an
// archive of thousands of members).
class Report {
public:
    explicit Report(std::size_t keepCapacity, LineSink sink = {});

    // Adds one line (UTF-8). Bytes that are not valid UTF-8 and control characters (a file
    // name may hold a line feed) become '?', so every line stays one line of valid text; it
    // is kept, and given to the sink, in the ANSI code page (where a character it lacks
    // becomes '?').
    void line(std::string_view text);
    // Adds one line that reports a problem ("bad command line: ...", "nothing could be
    // added; ...").
    void problemLine(std::string_view text);
    // "<path>: <reason>", the form of every problem with one file or member. Here, as in
    // every line that names a file or member, the path is shown with the system's
    // separators (platform::nativePath: '\' on Windows), whatever the archive stores.
    void problem(std::string_view path, std::string_view reason);

    const std::string &text() const { return m_text; }
    std::uint64_t lineCount() const { return m_lineCount; }

    // Copies the report into `out` (capacity `outCapacity`), always ending it with a zero
    // byte inside the buffer. When it does not fit, it is cut after the last whole line that
    // leaves room for a final line saying how many lines were cut (a single line too long
    // for the buffer is cut at a character boundary). A null buffer or a capacity of 0
    // receives nothing.
    void render(char *out, std::size_t outCapacity) const;

private:
    void add(std::string_view text, bool isProblem);

    std::string m_text;
    std::size_t m_keepCapacity;
    std::uint64_t m_lineCount = 0;
    std::uint64_t m_keptLineCount = 0;
    LineSink m_sink;
    std::string m_scratch;
    std::string m_line;
};

// `utf8` in the ANSI code page, where a character it lacks becomes '?'.
std::string toAnsi(std::string_view utf8);

// `text` with invalid UTF-8 and control characters replaced by '?'.
std::string sanitizeLine(std::string_view text);

} // namespace unlha
