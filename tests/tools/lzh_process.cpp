// lzh_process.cpp - starting `lzh` with posix_spawn and reading its two streams with poll.
#include "lzh_process.h"

#include "platform/library.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Runs `lzh` as a child process and gathers what it writes and how it ends. The constructor makes
// the pipes, spawns the program and starts a thread that feeds its standard input. Output is read
// only when asked for: waitForText and finish both loop over readSome, which appends to the shared
// result, so text seen while waiting is still in the final one. finish also joins the feeder and
// collects the exit status, and the destructor kills and finishes a run nobody finished.
extern char **environ;

namespace lzhtest {

namespace {

// The pointers refer to the buffers inside `texts`, so the vector must stay alive and unchanged
// until posix_spawn has returned.
std::vector<char *> pointersTo(std::vector<std::string> &texts)
{
    std::vector<char *> pointers;
    for (std::string &text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

LzhProcess::LzhProcess(const std::vector<std::string> &args, const std::filesystem::path &folder,
                       const Setup &setup)
{
    const std::string program = platform::programFolder() + "/lzh";
    std::vector<std::string> argvText{program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<std::string> envText;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        envText.emplace_back(*entry);
    }
    envText.insert(envText.end(), setup.environment.begin(), setup.environment.end());
    int in[2], out[2], err[2];
    // Close-on-exec keeps the child from inheriting the test's pipe ends; the copies dup2 makes on
    // 0, 1 and 2 lack the flag and survive. Otherwise `lzh` would hold the write end of its own
    // input and never see it end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("no pipes for lzh");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    if (setup.outputFile.empty()) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, setup.outputFile.c_str(), O_WRONLY, 0);
    }
    if (setup.errorFile.empty()) {
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, setup.errorFile.c_str(), O_WRONLY, 0);
    }
    // The actions run in order, so a relative outputFile or errorFile is opened from the test's
    // current folder, before the child changes to `folder`.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char *> argv = pointersTo(argvText);
    std::vector<char *> envp = pointersTo(envText);
    const int spawned =
        ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    m_outFd = out[0];
    m_errFd = err[0];
    if (spawned != 0) {
        ::close(in[1]);
        throw std::runtime_error("cannot start " + program);
    }
    // Feeding from a thread lets the test read meanwhile; with large input and output, both
    // processes could otherwise block on full pipes. The input is copied because `setup` may be a
    // temporary.
    m_feeder = std::thread([fd = in[1], input = setup.input] {
        std::size_t sent = 0;
        while (sent < input.size()) {
            const ssize_t n = ::write(fd, input.data() + sent, input.size() - sent);
            if (n <= 0) {
                break;
            }
            sent += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
}

LzhProcess::~LzhProcess()
{
    if (!m_finished) {
        signal(SIGKILL);
        finish();
    }
}

bool LzhProcess::readSome()
{
    pollfd fds[2] = {{m_outFd, POLLIN, 0}, {m_errFd, POLLIN, 0}};
    int *owners[2] = {&m_outFd, &m_errFd};
    std::string *sinks[2] = {&m_result.out, &m_result.err};
    if (m_outFd < 0 && m_errFd < 0) {
        return false;
    }
    if (::poll(fds, 2, -1) <= 0) {
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        // A hang-up sets revents although only POLLIN was asked for; the read then returns 0 and
        // the stream is closed. poll ignores entries whose descriptor is -1.
        if (fds[i].fd < 0 || fds[i].revents == 0) {
            continue;
        }
        char buffer[65536];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
            sinks[i]->append(buffer, static_cast<std::size_t>(n));
        } else {
            ::close(fds[i].fd);
            *owners[i] = -1;
        }
    }
    return true;
}

bool LzhProcess::waitForText(std::string_view text)
{
    while (m_result.out.find(text) == std::string::npos &&
           m_result.err.find(text) == std::string::npos) {
        if (!readSome()) {
            return false;
        }
    }
    return true;
}

void LzhProcess::signal(int number) const
{
    ::kill(m_pid, number);
}

Result LzhProcess::finish()
{
    // The streams are drained before waitpid, since a child blocked on a full pipe would never
    // exit.
    while (readSome()) {
    }
    if (m_feeder.joinable()) {
        m_feeder.join();
    }
    if (!m_finished) {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        // A run ended by SIGKILL (9) gives 137, as a shell reports it.
        m_result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        m_finished = true;
    }
    return m_result;
}

Result runLzh(const std::vector<std::string> &args, const std::filesystem::path &folder,
              const Setup &setup)
{
    LzhProcess process(args, folder, setup);
    return process.finish();
}

} // namespace lzhtest
