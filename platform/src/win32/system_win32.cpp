// system_win32.cpp - the system version from RtlGetVersion (GetVersionExW reports what the
// program's manifest claims, not the system), the usable processors from the process's
// affinity mask.
#include "platform/system.h"

#include "win32_support.h"

#include <bit>

namespace platform {

SystemVersion systemVersion()
{
    using RtlGetVersionFunction = LONG(WINAPI *)(OSVERSIONINFOW *);
    SystemVersion version;
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    const auto getVersion =
        ntdll != nullptr ? reinterpret_cast<RtlGetVersionFunction>(
                               reinterpret_cast<void *>(::GetProcAddress(ntdll, "RtlGetVersion")))
                         : nullptr;
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (getVersion != nullptr && getVersion(&info) == 0) {
        version.major = static_cast<int>(info.dwMajorVersion);
        version.minor = static_cast<int>(info.dwMinorVersion);
    }
    return version;
}

unsigned usableProcessorCount()
{
    DWORD_PTR processMask = 0;
    DWORD_PTR systemMask = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &processMask, &systemMask) &&
        processMask != 0) {
        return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(processMask)));
    }
    const DWORD active = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return active > 0 ? active : 1;
}

} // namespace platform
