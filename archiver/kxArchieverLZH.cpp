// kxArchieverLZH.cpp - the archiver component: binding the library (construction and
// destruction), the command runner every archive command goes through, the version text,
// and the four archive operations that compose command lines from fixed option texts and
// quoted paths. Paths use the native style; the text rules live in path_rules.
#include "kxArchieverLZH.h"

#include "path_rules.h"

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/messages.h"

#include "unlha32.h"

#include <QLocale>
#include <QWidget>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

std::uint32_t ArcExtractMsg = 0;

namespace {

// The entry addresses follow the latest load that succeeded; every instance calls through
// them. Only the user-interface thread touches them, so they are not guarded.
UnlhaFunction UnlhaProc = nullptr;
UnlhaSetOwnerWindowFunction UnlhaSetOwnerWindowProc = nullptr;
UnlhaGetVersionFunction UnlhaGetVersionProc = nullptr;

constexpr char kLibraryName[] = "UNLHA32.DLL";
constexpr std::size_t kReportBufferSize = UNLHA_REPORT_BUFFER_SIZE;

// The fixed pieces of the command lines; the spaces at their ends are part of them.
const QString kPackHead = QStringLiteral("a -a1 -r2 -x1 -l1 -jp0 -n1 ");
const QString kExtractHead = QStringLiteral("e -a1 -r2 -x1 -jp0 -c1 -m1 -n1 ");
const QString kSfxHead = QStringLiteral("s -gx11 -gw4 ");
const QString kSfxOptions = QStringLiteral(" -x1 -r2 -gr");
const QString kAddHead = QStringLiteral("a ");
const QString kSeparator = QStringLiteral(" ");
const QString kAllFiles = QStringLiteral("*");
const QString kSfxExtension = QStringLiteral(".EXE");
const QString kAutoRunFileName = QStringLiteral("$");
const QString kAutoRunKey = QStringLiteral("$Command=");

std::string toAnsi(const QString &text)
{
    return platform::utf16ToAnsi(std::u16string_view(
        reinterpret_cast<const char16_t *>(text.utf16()), static_cast<std::size_t>(text.size())));
}

QString fromAnsi(std::string_view bytes)
{
    return QString::fromStdU16String(platform::ansiToUtf16(bytes));
}

template <typename Function>
Function resolve(void *library, const char *name)
{
    return reinterpret_cast<Function>(platform::resolveEntry(library, name));
}

// v / 100 in the pattern "#.##": up to two fraction digits, trailing zero digits dropped,
// no separator when none is left, no zero before the separator. Integer arithmetic keeps
// 291 from printing as 2.9099999.
QString formatHundredths(unsigned v)
{
    const unsigned whole = v / 100;
    QString fraction = QStringLiteral("%1").arg(v % 100, 2, 10, QLatin1Char('0'));
    while (fraction.endsWith(u'0')) {
        fraction.chop(1);
    }
    QString text = whole == 0 ? QString() : QString::number(whole);
    if (!fraction.isEmpty()) {
        text += QLocale().decimalPoint() + fraction;
    }
    return text;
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

void writeAutoRunFile(const QString &path, const QString &autoRunFile)
{
    const std::string nativePath = toAnsi(path);
    const std::string content = toAnsi(kAutoRunKey + archiver::QuotePath(autoRunFile)) + "\r\n";
    std::string reason;
    if (!platform::writeNewFile(nativePath, content, reason)) {
        throw std::runtime_error("Cannot create file \"" + nativePath + "\". " + reason);
    }
}

} // namespace

TkxArchieverLZH::TkxArchieverLZH(QWidget *AOwner) : QObject(AOwner)
{
    FDllHandle = platform::loadLibrary(kLibraryName);
    if (FDllHandle == nullptr) {
        return;
    }
    FHandle = AOwner != nullptr ? static_cast<std::uintptr_t>(AOwner->winId()) : 0;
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

TkxArchieverLZH::~TkxArchieverLZH()
{
    if (FDllHandle != nullptr) {
        platform::freeLibrary(FDllHandle);
    }
    FDllHandle = nullptr;
}

bool TkxArchieverLZH::RunCommand(const QString &CommandLine, QString &AMsg)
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

QString TkxArchieverLZH::GetVersion()
{
    QString result;
    if (FDllHandle != nullptr && UnlhaGetVersionProc != nullptr) {
        try {
            result = QStringLiteral("Ver. ") + formatHundredths(UnlhaGetVersionProc());
        } catch (...) {
            result.clear();
        }
    }
    return result;
}

QString TkxArchieverLZH::QuotePath(const QString &Text)
{
    return archiver::QuotePath(Text);
}

QString TkxArchieverLZH::GetBasePath(QStringList &List)
{
    return archiver::GetBasePath(List);
}

bool TkxArchieverLZH::PackFiles(QStringList &SrcPathList, const QString &DestFile, QString &AMsg)
{
    using namespace archiver;
    if (FDllHandle == nullptr) {
        return false;
    }
    QString base;
    QString files;
    if (SrcPathList.size() == 1) {
        const QString &entry = SrcPathList.first();
        if (platform::folderExists(toAnsi(StripDelimiter(entry)))) {
            base = AddDelimiter(entry);
            files = kAllFiles;
        } else {
            base = PathFolder(entry);
            files = QuotePath(PathName(entry));
        }
    } else {
        base = GetBasePath(SrcPathList);
        for (const QString &relative : SrcPathList) {
            files += QuotePath(StripDelimiter(relative)) + kSeparator;
        }
    }
    const QString command =
        kPackHead + QuotePath(DestFile) + kSeparator + QuotePath(base) + kSeparator + files;
    return RunCommand(command, AMsg);
}

bool TkxArchieverLZH::PackFiles(const QString &SrcPath, const QString &DestPath, QString &AMsg)
{
    QStringList list{SrcPath};
    return PackFiles(list, DestPath, AMsg);
}

bool TkxArchieverLZH::UnPackFiles(const QString &SrcPath, const QString &DestPath, QString &AMsg)
{
    using namespace archiver;
    if (FDllHandle == nullptr) {
        return false;
    }
    const QString command =
        kExtractHead + QuotePath(SrcPath) + kSeparator + QuotePath(AddDelimiter(DestPath));
    return RunCommand(command, AMsg);
}

bool TkxArchieverLZH::MakeSFX(const QString &SrcPath, const QString &DestPath,
                              const QString &AutoRunFile, QString &AMsg)
{
    using namespace archiver;
    if (FDllHandle == nullptr || !platform::fileExists(toAnsi(SrcPath))) {
        return false;
    }
    QString sfxName = PathName(DestPath);
    if (trimBlanks(sfxName).isEmpty()) {
        sfxName = ReplaceExt(PathName(SrcPath), kSfxExtension);
    }
    const QString sfxCommand = kSfxHead + QuotePath(SrcPath) + kSfxOptions + QuotePath(sfxName);

    bool ok = true;
    if (!AutoRunFile.isEmpty()) {
        const QString cfgPath = PathFolder(SrcPath) + kAutoRunFileName;
        const AutoRunFileRemover remover(toAnsi(cfgPath));
        writeAutoRunFile(cfgPath, AutoRunFile);
        const QString addCommand = kAddHead + QuotePath(SrcPath) + kSeparator + QuotePath(cfgPath);
        ok = RunCommand(addCommand, AMsg);
    }
    if (ok) {
        ok = RunCommand(sfxCommand, AMsg);
    }
    return ok;
}
