// program.h - what the self-extracting program does, from its arguments to its exit status:
// find the archive in its own file, list or extract it, then deal with the auto-run entry.
// main() only gathers the arguments and the program's path.
#pragma once

#include <string>
#include <vector>

namespace sfx {

inline constexpr int kExitOk = 0;         // everything was extracted (or listed)
inline constexpr int kExitIncomplete = 1; // some members were not extracted, or the user said no
inline constexpr int kExitFatal = 2;      // bad options, or no readable archive: nothing written

// `arguments` are argv[1...]; `programPath` is the file to read ("/proc/self/exe");
// `programName` is the program's own file name, which names the extraction folder and
// appears in messages. Writes to stdout (what was done) and stderr (problems, questions,
// progress); reads the answer to the question from stdin.
int runSelfExtractor(const std::vector<std::string> &arguments, const std::string &programPath,
                     const std::string &programName);

} // namespace sfx
