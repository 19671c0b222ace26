// main.cpp - start-up of the self-extracting program: its own file is /proc/self/exe, so it
// works whatever it is called and wherever it was moved.
#include "sfx/program.h"

#include <climits>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The program's file name as the system knows it, or argv[0]'s last part when /proc is
// not there to ask.
std::string ownFileName(const char *argv0)
{
    char buffer[PATH_MAX];
    const ssize_t size = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string path = size > 0 ? std::string(buffer, static_cast<std::size_t>(size))
                                : std::string(argv0 != nullptr ? argv0 : "");
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return sfx::runSelfExtractor(arguments, "/proc/self/exe",
                                 ownFileName(argc > 0 ? argv[0] : nullptr));
}
