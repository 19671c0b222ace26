// work_folder.cpp - the writability probe, the per-user folder and the copy of the sample.
#include "core/work_folder.h"

#include "core/path_rules.h"

#include "platform/files.h"
#include "platform/library.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace core {

namespace fs = std::filesystem;

namespace {

constexpr TextView kSampleFolder = u"AAA";
constexpr char16_t kProgramName[] = u"lzhdemo";

// Where an installed program's sample folder lies, relative to the program's folder.
Text installedSampleFolder(const Text &programFolder)
{
    return programFolder + joinedName(joinedName(u"..", u"share"), kProgramName) +
           folderDelimiter(kNativePathStyle) + Text(kSampleFolder);
}

void copySampleFolder(const Text &programFolder, const Text &workFolder)
{
    const fs::path target = fs::path(workFolder + Text(kSampleFolder));
    std::error_code error;
    if (fs::exists(target, error)) {
        return;
    }
    for (const Text &source :
         {programFolder + Text(kSampleFolder), installedSampleFolder(programFolder)}) {
        if (fs::is_directory(fs::path(source), error)) {
            // A failed copy leaves the choosers to open wherever the system puts them.
            fs::copy(fs::path(source), target, fs::copy_options::recursive, error);
            return;
        }
    }
}

// An installed program has its sample folder under ../share/lzhdemo/ and none beside it. Its
// folder is a system one (/usr/bin) even when the user may write there, as root may.
bool isInstalledLayout(const Text &programFolder)
{
    std::error_code error;
    return !fs::exists(fs::path(programFolder + Text(kSampleFolder)), error) &&
           fs::is_directory(fs::path(installedSampleFolder(programFolder)), error);
}

} // namespace

bool folderIsWritable(const Text &folder)
{
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string probe =
        toAnsi(folder + ascii(".lzhdemo-write-probe-" + std::to_string(stamp)));
    if (platform::writeNewFile(probe, {})) {
        return false;
    }
    platform::deleteFile(probe);
    return true;
}

Text programFolderPath()
{
    return AddDelimiter(fromAnsi(platform::programFolder()));
}

#if !defined(_WIN32)
Text xdgDataFolder(const char *xdgDataHome, const char *home)
{
    const auto set = [](const char *value) { return value != nullptr && *value != '\0'; };
    // A relative XDG_DATA_HOME is invalid and is ignored, as the XDG rules say.
    if (set(xdgDataHome) && xdgDataHome[0] == '/') {
        return AddDelimiter(joinedName(fromAnsi(xdgDataHome), kProgramName, PathStyle::Posix),
                            PathStyle::Posix);
    }
    if (set(home)) {
        return AddDelimiter(fromAnsi(std::string(home) + "/.local/share/lzhdemo"),
                            PathStyle::Posix);
    }
    return {};
}
#endif

Text perUserDataFolder()
{
#if defined(_WIN32)
    const wchar_t *localAppData = _wgetenv(L"LOCALAPPDATA");
    if (localAppData == nullptr || *localAppData == L'\0') {
        return {};
    }
    const std::wstring folder(localAppData);
    return AddDelimiter(joinedName(Text(folder.begin(), folder.end()), kProgramName));
#else
    return xdgDataFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
#endif
}

WorkFolder resolveWorkFolder(const Text &programFolder, const Text &perUserFolder,
                             const WritableProbe &writable)
{
    if (perUserFolder.empty() || (!isInstalledLayout(programFolder) && writable(programFolder))) {
        return {programFolder, false};
    }
    std::error_code error;
    fs::create_directories(fs::path(perUserFolder), error);
    copySampleFolder(programFolder, perUserFolder);
    return {perUserFolder, true};
}

WorkFolder currentWorkFolder()
{
    return resolveWorkFolder(programFolderPath(), perUserDataFolder(), folderIsWritable);
}

} // namespace core
