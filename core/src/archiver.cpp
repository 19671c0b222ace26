// archiver.cpp - binding the library (construction and destruction), the command runner
// every archive command goes through, the version text, and the four archive operations
// that compose command lines from fixed option texts and quoted paths. Paths use the native
// style.
#include "core/archiver.h"

#include "core/path_rules.h"
#include "core/version_text.h"

#include "platform/files.h"
#include "platform/library.h"
#include "platform/messages.h"

#include "unlha32.h"

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

std::uint32_t ArcExtractMsg = 0;

namespace core {

namespace {

// The entry addresses follow the latest load that succeeded; every instance calls through
// them. Only the user-interface thread touches them, so they are not guarded.
UnlhaFunction UnlhaProc = nullptr;
UnlhaSetOwnerWindowFunction UnlhaSetOwnerWindowProc = nullptr;
UnlhaGetVersionFunction UnlhaGetVersionProc = nullptr;

constexpr char kLibraryName[] = "UNLHA32.DLL";
constexpr std::size_t kReportBufferSize = UNLHA_REPORT_BUFFER_SIZE;

// The fixed pieces of the command lines; the spaces at their ends are part of them.
constexpr TextView kPackHead = u"a -a1 -r2 -x1 -l1 -jp0 -n1 ";
constexpr TextView kExtractHead = u"e -a1 -r2 -x1 -jp0 -c1 -m1 -n1 ";
constexpr TextView kSfxHead = u"s -gx11 -gw4 ";
constexpr TextView kSfxOptions = u" -x1 -r2 -gr";
constexpr TextView kAddHead = u"a ";
constexpr TextView kSeparator = u" ";
constexpr TextView kAllFiles = u"*";
constexpr TextView kSfxExtension = u".EXE";
constexpr TextView kAutoRunFileName = u"$";
constexpr TextView kAutoRunKey = u"$Command=";

template <typename Function>
Function resolve(void *library, const char *name)
{
    return reinterpret_cast<Function>(platform::resolveEntry(library, name));
}

// Deletes the auto-run file when the scope ends, however it ends.
class AutoRunFileRemover {
public:
    explicit AutoRunFileRemover(std::string path) : m_path(std::move(path)) {}
    ~AutoRunFileRemover() { platform::deleteFile(m_path); } // a failed deletion is ignored
    AutoRunFileRemover(const AutoRunFileRemover &) = delete;
    AutoRunFileRemover &operator=(const AutoRunFileRemover &) = delete;

private:
    std::string m_path;
};

void writeAutoRunFile(const std::string &path, TextView autoRunFile)
{
    const std::string content = toAnsi(Text(kAutoRunKey) + QuotePath(autoRunFile)) + "\r\n";
    if (const platform::Failure failure = platform::writeNewFile(path, content)) {
        throw std::runtime_error("Cannot create file \"" + path + "\". " + failure.why());
    }
}

Text concat(std::initializer_list<TextView> pieces)
{
    Text text;
    for (const TextView piece : pieces) {
        text += piece;
    }
    return text;
}

} // namespace

Archiver::Archiver(const std::function<std::uintptr_t()> &ownerWindow)
{
    FDllHandle = platform::loadLibrary(kLibraryName);
    if (FDllHandle == nullptr) {
        m_loadError = fromAnsi(platform::lastLibraryError());
        return;
    }
    FHandle = ownerWindow ? ownerWindow() : 0;
    if (ArcExtractMsg == 0) {
        ArcExtractMsg = platform::registerWindowMessage(UNLHA_NOTIFY_MESSAGE_NAME);
    }
    UnlhaProc = resolve<UnlhaFunction>(FDllHandle, "Unlha");
    UnlhaSetOwnerWindowProc =
        resolve<UnlhaSetOwnerWindowFunction>(FDllHandle, "UnlhaSetOwnerWindow");
    UnlhaGetVersionProc = resolve<UnlhaGetVersionFunction>(FDllHandle, "UnlhaGetVersion");
    if (UnlhaSetOwnerWindowProc != nullptr) {
        UnlhaSetOwnerWindowProc(FHandle);
    }
}

Archiver::~Archiver()
{
    if (FDllHandle != nullptr) {
        platform::freeLibrary(FDllHandle);
    }
    FDllHandle = nullptr;
}

bool Archiver::RunCommand(TextView CommandLine, Text &AMsg)
{
    std::array<char, kReportBufferSize> report{};
    const std::string command = toAnsi(CommandLine);
    bool result = false;
    if (UnlhaProc != nullptr) {
        // The library is foreign code: whatever escapes it only makes this command fail.
        try {
            UnlhaProc(FHandle, command.c_str(), report.data(), kReportBufferSize);
            result = true;
        } catch (...) {
            result = false;
        }
    }
    // The report ends at its first zero byte, or fills the whole buffer when it has none.
    AMsg = fromAnsi(std::string_view(report.data(), strnlen(report.data(), report.size())));
    return result;
}

Text Archiver::GetVersion(TextView decimalSeparator) const
{
    Text result;
    if (FDllHandle != nullptr && UnlhaGetVersionProc != nullptr) {
        try {
            result = versionText(UnlhaGetVersionProc(), decimalSeparator);
        } catch (...) {
            result.clear();
        }
    }
    return result;
}

bool Archiver::PackFiles(TextList &SrcPathList, TextView DestFile, Text &AMsg)
{
    if (FDllHandle == nullptr) {
        return false;
    }
    Text base;
    Text files;
    if (SrcPathList.size() == 1) {
        const Text &entry = SrcPathList.front();
        if (platform::folderExists(toAnsi(StripDelimiter(entry)))) {
            base = AddDelimiter(entry);
            files = kAllFiles;
        } else {
            base = PathFolder(entry);
            files = QuotePath(PathName(entry));
        }
    } else {
        base = GetBasePath(SrcPathList);
        for (const Text &relative : SrcPathList) {
            files += QuotePath(StripDelimiter(relative)) + Text(kSeparator);
        }
    }
    const Text command =
        concat({kPackHead, QuotePath(DestFile), kSeparator, QuotePath(base), kSeparator, files});
    return RunCommand(command, AMsg);
}

bool Archiver::PackFiles(TextView SrcPath, TextView DestPath, Text &AMsg)
{
    TextList list{Text(SrcPath)};
    return PackFiles(list, DestPath, AMsg);
}

bool Archiver::UnPackFiles(TextView SrcPath, TextView DestPath, Text &AMsg)
{
    if (FDllHandle == nullptr) {
        return false;
    }
    const Text command =
        concat({kExtractHead, QuotePath(SrcPath), kSeparator, QuotePath(AddDelimiter(DestPath))});
    return RunCommand(command, AMsg);
}

bool Archiver::MakeSFX(TextView SrcPath, TextView DestPath, TextView AutoRunFile, Text &AMsg)
{
    if (FDllHandle == nullptr || !platform::fileExists(toAnsi(SrcPath))) {
        return false;
    }
    Text sfxName = PathName(DestPath);
    if (trimBlanks(sfxName).empty()) {
        sfxName = ReplaceExt(PathName(SrcPath), kSfxExtension);
    }
    const Text sfxCommand = concat({kSfxHead, QuotePath(SrcPath), kSfxOptions, QuotePath(sfxName)});

    bool ok = true;
    if (!AutoRunFile.empty()) {
        const Text cfgPath = PathFolder(SrcPath) + Text(kAutoRunFileName);
        const std::string nativeCfgPath = toAnsi(cfgPath);
        const AutoRunFileRemover remover(nativeCfgPath);
        writeAutoRunFile(nativeCfgPath, AutoRunFile);
        ok = RunCommand(concat({kAddHead, QuotePath(SrcPath), kSeparator, QuotePath(cfgPath)}),
                        AMsg);
    }
    if (ok) {
        ok = RunCommand(sfxCommand, AMsg);
    }
    return ok;
}

} // namespace core
