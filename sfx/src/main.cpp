// main.cpp - start-up of the self-extracting program: it reads its own file through the
// system's name for the running program, so it works whatever it is called and wherever it
// was moved. Before anything else it stops loading libraries from its own folder or the
// current one: a downloaded program sits among other downloads.
#include "sfx/program.h"

#include "lzhfs/file_io.h"
#include "platform/module.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/terminal.h"

#include <string>

namespace {

// The program's file name as the system knows it, or argv[0]'s last part when the system
// cannot say.
std::string ownFileName(const char *argv0)
{
    std::string path = platform::runningProgramPath();
    if (path.empty()) {
        path = argv0 != nullptr ? argv0 : "";
    }
    return lzhfs::nameOf(platform::genericPath(path));
}

} // namespace

int main(int argc, char **argv)
{
    if (const std::error_code error = platform::restrictLibrarySearchToSystem()) {
        platform::writeStandard(platform::StandardStream::Error,
                                "cannot limit where libraries are loaded from: " + error.message() +
                                    "\n");
        return sfx::kExitFatal;
    }
    return sfx::runSelfExtractor(platform::programArguments(argc, argv),
                                 platform::runningProgramFile(),
                                 ownFileName(argc > 0 ? argv[0] : nullptr));
}
