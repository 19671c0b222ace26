// main.cpp - start-up of the self-extracting program: it reads its own file through the
// system's name for the running program, so it works whatever it is called and wherever it
// was moved.
#include "sfx/program.h"

#include "lzhfs/file_io.h"
#include "platform/module.h"

#include <string>
#include <vector>

namespace {

// The program's file name as the system knows it, or argv[0]'s last part when the system
// cannot say.
std::string ownFileName(const char *argv0)
{
    std::string path = platform::runningProgramPath();
    if (path.empty()) {
        path = argv0 != nullptr ? argv0 : "";
    }
    return lzhfs::nameOf(path);
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return sfx::runSelfExtractor(arguments, platform::runningProgramFile(),
                                 ownFileName(argc > 0 ? argv[0] : nullptr));
}
