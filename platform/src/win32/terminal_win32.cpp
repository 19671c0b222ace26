// terminal_win32.cpp - arguments, standard streams and consoles on Windows: the arguments
// from the UTF-16 command line, WriteConsoleW for a console and WriteFile for a pipe or a
// file (UTF-8 there, as it is), ReadFile for standard input, GetConsoleMode to tell a console
// and its window's width. The tool writes from one thread, so the bytes of a character split
// between two writes are kept per stream without a lock.
#include "platform/terminal.h"

#include "win32_support.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>

namespace platform {

namespace {

HANDLE handleOf(StandardStream stream)
{
    switch (stream) {
    case StandardStream::Input:
        return ::GetStdHandle(STD_INPUT_HANDLE);
    case StandardStream::Output:
        return ::GetStdHandle(STD_OUTPUT_HANDLE);
    case StandardStream::Error:
        break;
    }
    return ::GetStdHandle(STD_ERROR_HANDLE);
}

bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

using win32::lastError;

// How much of `text` is whole UTF-8 characters: all of it, unless it ends inside a sequence
// that the next write is to finish.
std::size_t wholeCharactersLength(std::string_view text)
{
    const std::size_t size = text.size();
    for (std::size_t back = 1; back <= std::min<std::size_t>(size, 4); ++back) {
        const auto byte = static_cast<unsigned char>(text[size - back]);
        if ((byte & 0xC0) == 0x80) {
            continue; // a continuation byte: the lead is further back
        }
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    return size;
}

// Sets the console to take "\r" and "\033[K" as the progress line uses them; consoles too old
// for that keep their mode.
void enableTerminalSequences(HANDLE console)
{
    DWORD mode = 0;
    if (::GetConsoleMode(console, &mode) && !(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
}

std::error_code writeConsole(HANDLE console, std::string &pending, std::string_view bytes)
{
    enableTerminalSequences(console);
    pending.append(bytes);
    const std::size_t whole = wholeCharactersLength(pending);
    if (whole == 0) {
        return {};
    }
    // Bytes that are not UTF-8 become U+FFFD.
    const std::wstring wide = win32::widen(std::string_view(pending).substr(0, whole));
    pending.erase(0, whole);
    // Consoles refuse very large single writes; a few thousand characters at a time.
    constexpr std::size_t kPiece = 8192;
    for (std::size_t done = 0; done < wide.size();) {
        const auto piece = static_cast<DWORD>(std::min(kPiece, wide.size() - done));
        DWORD written = 0;
        if (!::WriteConsoleW(console, wide.data() + done, piece, &written, nullptr)) {
            return lastError();
        }
        done += written;
    }
    return {};
}

std::error_code writeFile(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), piece, &written, nullptr)) {
            return lastError();
        }
        bytes.remove_prefix(written);
    }
    return {};
}

} // namespace

std::vector<std::string> programArguments(int argc, char **argv)
{
    int count = 0;
    wchar_t **wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        // Out of memory at start-up: the ANSI code page's arguments are all there is.
        return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc)
                        : std::vector<std::string>{};
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        arguments.push_back(win32::narrow(wide[i]));
    }
    ::LocalFree(wide);
    return arguments;
}

std::error_code writeStandard(StandardStream stream, std::string_view bytes)
{
    static std::string pendingOutput;
    static std::string pendingError;
    const HANDLE handle = handleOf(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    if (isConsole(handle)) {
        return writeConsole(handle, stream == StandardStream::Error ? pendingError : pendingOutput,
                            bytes);
    }
    return writeFile(handle, bytes);
}

std::error_code readStandardInput(char *buffer, std::size_t size, std::size_t &got)
{
    got = 0;
    DWORD read = 0;
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::ReadFile(handleOf(StandardStream::Input), buffer, piece, &read, nullptr)) {
        const DWORD error = ::GetLastError();
        // The writer of a pipe closed it: that is the end of the input, not a failure.
        return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? std::error_code{}
                                                                       : lastError();
    }
    got = read;
    return {};
}

bool isTerminal(StandardStream stream)
{
    return isConsole(handleOf(stream));
}

int terminalColumns(StandardStream stream)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(handleOf(stream), &info)) {
        return 0;
    }
    return info.srWindow.Right - info.srWindow.Left + 1;
}

} // namespace platform
