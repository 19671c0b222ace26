// terminal_posix.cpp - arguments, standard streams and terminals: argv as given, read and
// write on the descriptors, isatty and the TIOCGWINSZ request.
#include "platform/terminal.h"

#include <cerrno>

#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {

int descriptorOf(StandardStream stream)
{
    switch (stream) {
    case StandardStream::Input:
        return STDIN_FILENO;
    case StandardStream::Output:
        return STDOUT_FILENO;
    case StandardStream::Error:
        // Leaves the switch for the return below it, so a value outside the enumerators also ends
        // up at standard error.
        break;
    }
    return STDERR_FILENO;
}

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

} // namespace

std::vector<std::string> programArguments(int argc, char **argv)
{
    // Skips argv[0]. The check also covers argc 0, where argv + 1 would lie past the end of the
    // range.
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

std::error_code writeStandard(StandardStream stream, std::string_view bytes)
{
    const int fd = descriptorOf(stream);
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastError();
        }
        // write may take fewer bytes than offered: if 4096 of 10000 go out, the next round offers
        // the remaining 5904.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::error_code readStandardInput(char *buffer, std::size_t size, std::size_t &got)
{
    got = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, size);
        // End of input is a success with `got` at 0, so callers tell it from a failure by the
        // returned error, not by `got`.
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            return {};
        }
        if (errno != EINTR) {
            return lastError();
        }
    }
}

bool isTerminal(StandardStream stream)
{
    return ::isatty(descriptorOf(stream)) == 1;
}

int terminalColumns(StandardStream stream)
{
    winsize size{};
    // The request fails on a stream that is not a terminal, such as a pipe or file, and the width
    // is then 0.
    if (::ioctl(descriptorOf(stream), TIOCGWINSZ, &size) != 0) {
        return 0;
    }
    return size.ws_col;
}

} // namespace platform
