// system_posix.cpp - the system version from uname(2), raised to at least 6.0: the program
// asks for 6.0 to use the folder-picking file dialog, which every Linux desktop offers; the
// usable processors from the affinity mask and the cgroup's CPU quota.
#include "platform/system.h"

#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace platform {

namespace {

constexpr SystemVersion kLeastReported{6, 0};

bool below(SystemVersion a, SystemVersion b)
{
    return a.major < b.major || (a.major == b.major && a.minor < b.minor);
}

// Processors in this thread's affinity mask (a process may run on more than 1,024, so the mask
// grows until the call accepts it); 0 when it cannot be read.
unsigned affinityProcessorCount()
{
    for (int processors = 1024; processors <= (1 << 20); processors *= 2) {
        cpu_set_t *set = CPU_ALLOC(processors);
        if (set == nullptr) {
            return 0;
        }
        const std::size_t size = CPU_ALLOC_SIZE(processors);
        const int got = sched_getaffinity(0, size, set);
        const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (got == 0) {
            return static_cast<unsigned>(count);
        }
        if (errno != EINVAL) {
            return 0;
        }
    }
    return 0;
}

// The whole processors' worth of time a cgroup v2 quota allows this process ("max" or no
// quota: 0): the tightest cpu.max from its own cgroup up to the root, rounded up.
unsigned quotaProcessorCount()
{
    std::ifstream membership("/proc/self/cgroup");
    std::string line;
    std::string group;
    while (std::getline(membership, line)) {
        if (line.rfind("0::", 0) == 0) {
            group = line.substr(3);
        }
    }
    if (group.empty()) {
        return 0;
    }
    unsigned tightest = 0;
    while (true) {
        std::ifstream limit("/sys/fs/cgroup" + group + "/cpu.max");
        std::string quota;
        long long period = 0;
        char *end = nullptr;
        const long long microseconds =
            limit >> quota >> period ? std::strtoll(quota.c_str(), &end, 10) : 0;
        if (end != nullptr && *end == '\0' && microseconds > 0 && period > 0) {
            const auto processors =
                static_cast<unsigned>(std::max<long long>(1, (microseconds + period - 1) / period));
            tightest = tightest == 0 ? processors : std::min(tightest, processors);
        }
        if (group == "/" || group.empty()) {
            return tightest;
        }
        const std::size_t slash = group.rfind('/');
        group = slash == 0 ? "/" : group.substr(0, slash);
    }
}

} // namespace

unsigned usableProcessorCount()
{
    unsigned count = affinityProcessorCount();
    if (count == 0) {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        count = online > 0 ? static_cast<unsigned>(online) : 1;
    }
    const unsigned quota = quotaProcessorCount();
    return quota == 0 ? count : std::min(count, quota);
}

SystemVersion systemVersion()
{
    SystemVersion version;
    struct utsname name {};
    if (uname(&name) == 0) {
        std::sscanf(name.release, "%d.%d", &version.major, &version.minor);
    }
    return below(version, kLeastReported) ? kLeastReported : version;
}

} // namespace platform
