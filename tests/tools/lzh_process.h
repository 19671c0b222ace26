// lzh_process.h - `lzh` run as a process by the tests: started with arguments in a folder,
// with bytes on its standard input and its standard output and error read through pipes (or
// sent to a file), watched for a line, signalled, and waited for.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace lzhtest {

struct Result {
    int code = -1; // the exit status, or 128 + the number of the signal that ended it
    std::string out;
    std::string err;
};

// How a run is set up: `input` is written to standard input (closed after it); a non-empty
// `outputFile` or `errorFile` receives that stream instead of a pipe; `environment` entries
// ("NAME=value") are added to the test's own.
struct Setup {
    std::string input{};
    std::string outputFile{};
    std::string errorFile{};
    std::vector<std::string> environment{};
};

// One running `lzh` (build/bin/lzh, beside the test program).
// Fields: m_pid, m_outFd and m_errFd (the read ends, -1 once closed), m_feeder (writes the
// input), m_result (what was read so far; the code once waited for).
class LzhProcess {
public:
    LzhProcess(const std::vector<std::string> &args, const std::filesystem::path &folder,
               const Setup &setup = {});
    LzhProcess(const LzhProcess &) = delete;
    LzhProcess &operator=(const LzhProcess &) = delete;
    ~LzhProcess();

    pid_t pid() const { return m_pid; }
    // Reads the output until `text` has appeared on standard output or error; false when
    // both streams ended without it.
    bool waitForText(std::string_view text);
    void signal(int number) const;
    // Reads everything left, waits for the end and returns what the process did.
    Result finish();

private:
    bool readSome();

    pid_t m_pid = -1;
    int m_outFd = -1;
    int m_errFd = -1;
    std::thread m_feeder;
    Result m_result;
    bool m_finished = false;
};

// Runs `lzh` to its end.
Result runLzh(const std::vector<std::string> &args, const std::filesystem::path &folder,
              const Setup &setup = {});

} // namespace lzhtest
