// window_commands.cpp - the five commands with their fixed names, and the progress rule.
#include "core/window_commands.h"

#include "core/path_rules.h"

#include "unlha32.h"

#include <algorithm>

namespace core {

namespace {

// The fixed names the commands use beside the program (or in the per-user folder) or
// beside the chosen archive.
constexpr TextView kSampleFolder = u"AAA";
constexpr TextView kFilesArchiveFolder = u"TEST_A";
constexpr TextView kFilesArchiveName = u"TestA.LZH";
constexpr TextView kFolderArchiveFolder = u"TEST_B";
constexpr TextView kFolderArchiveName = u"TestB.LZH";
constexpr TextView kExtractFolder = u"Temp";
constexpr TextView kSfxName = u"ABC.EXE";
constexpr TextView kAutoRunName = u"AA1.txt";
constexpr TextView kArchiveSuffix = u"LZH";
constexpr TextView kArchiveFilterName = u"LZH";
constexpr TextView kArchiveFilterPattern = u"*.LZH";
constexpr TextView kBrowseForFolderCaption = u"フォルダ指定";
constexpr TextView kLineEnd = u"\r\n";

bool hasFolderPickingFileDialog(platform::SystemVersion version)
{
    return version.major >= 6;
}

// WriteSize of FileSize as a whole percentage, truncated toward zero; computed in floating
// point so that sizes near 4 GiB do not overflow. More than all (a library that overshoots)
// shows as 100, as a native progress bar clamps a position beyond its range.
int percentDone(const ExtractingInfo &info)
{
    const double percent = static_cast<double>(info.WriteSize) / info.FileSize * 100.0;
    return static_cast<int>(std::min(percent, 100.0));
}

} // namespace

WindowCommands::WindowCommands(WindowFace &face, WorkFolderSource workFolder)
    : m_face(face), m_workFolder(std::move(workFolder))
{}

void WindowCommands::runOnArchiver(const WorkFolder &folder,
                                   const std::function<void(Archiver &, Text &AMsg)> &operation)
{
    Text AMsg;
    {
        const std::shared_ptr<Archiver> archiver = m_face.createArchiver();
        if (archiver->bound()) {
            operation(*archiver, AMsg);
        } else {
            AMsg = missingLibraryReport(archiver->loadError());
        }
    }
    if (folder.perUser && !m_toldPerUserFolder) {
        m_toldPerUserFolder = true;
        AMsg = perUserFolderNote(programFolderPath(), folder.path) + Text(kLineEnd) + AMsg;
    }
    m_face.showReport(AMsg);
}

void WindowCommands::Button1Click()
{
    const WorkFolder folder = m_workFolder();
    // Multi-select stays on for the rest of the run; the default suffix a previous archive
    // chooser left stays too.
    m_openDialog.multiSelect = true;
    m_openDialog.initialFolder = folder.path + Text(kSampleFolder);
    m_openDialog.filters.clear();
    m_openDialog.fileName.clear();
    if (!m_face.showFileOpen(m_openDialog)) {
        return;
    }
    m_face.repaintNow();
    TextList SrcPathList = m_openDialog.files;
    const Text archive = folder.path + joinedName(kFilesArchiveFolder, kFilesArchiveName);
    runOnArchiver(folder, [&](Archiver &archiver, Text &AMsg) {
        archiver.PackFiles(SrcPathList, archive, AMsg);
    });
}

void WindowCommands::Button2Click()
{
    const WorkFolder folder = m_workFolder();
    Text Folder = folder.path + Text(kSampleFolder);
    const std::optional<Text> picked =
        hasFolderPickingFileDialog(m_face.systemVersion())
            ? m_face.pickFolder(Folder)
            : m_face.browseForFolder(kBrowseForFolderCaption, Folder);
    if (!picked) {
        return;
    }
    m_face.repaintNow();
    Folder = *picked;
    const Text archive = folder.path + joinedName(kFolderArchiveFolder, kFolderArchiveName);
    runOnArchiver(folder, [&](Archiver &archiver, Text &AMsg) {
        archiver.PackFiles(TextView(Folder), archive, AMsg);
    });
}

// The archive chooser of Button3 and Button4 (multi-select stays as Button1 left it); the
// chosen archive, or nothing when the user cancels.
std::optional<Text> WindowCommands::chooseArchive(const WorkFolder &folder)
{
    m_openDialog.initialFolder = withoutTrailingDelimiter(folder.path);
    m_openDialog.defaultSuffix = kArchiveSuffix;
    m_openDialog.filters = {FileFilter{Text(kArchiveFilterName), Text(kArchiveFilterPattern)}};
    m_openDialog.fileName.clear();
    if (!m_face.showFileOpen(m_openDialog)) {
        return std::nullopt;
    }
    m_face.repaintNow();
    return m_openDialog.fileName;
}

void WindowCommands::Button3Click()
{
    const WorkFolder folder = m_workFolder();
    const std::optional<Text> archive = chooseArchive(folder);
    if (!archive) {
        return;
    }
    const Text target = folder.path + Text(kExtractFolder);
    runOnArchiver(folder, [&](Archiver &archiver, Text &AMsg) {
        archiver.UnPackFiles(*archive, target, AMsg);
    });
}

void WindowCommands::Button4Click()
{
    const WorkFolder folder = m_workFolder();
    const std::optional<Text> archive = chooseArchive(folder);
    if (!archive) {
        return;
    }
    runOnArchiver(folder, [&](Archiver &archiver, Text &AMsg) {
        archiver.MakeSFX(*archive, PathFolder(*archive) + Text(kSfxName), kAutoRunName, AMsg);
    });
}

void WindowCommands::Button5Click()
{
    const std::shared_ptr<Archiver> archiver = m_face.createArchiver();
    m_face.showMessage(archiver->GetVersion(m_face.decimalSeparator()));
}

Text missingLibraryReport(const Text &reason)
{
    return u"UNLHA32.DLL を読み込めないため、何もしていません。" + Text(kLineEnd) + reason;
}

Text perUserFolderNote(const Text &programFolder, const Text &perUserFolder)
{
    return u"プログラムのフォルダ " + programFolder + u" には作業用のフォルダを置けないため、" +
           Text(kSampleFolder) + u"、" + Text(kFilesArchiveFolder) + u"、" +
           Text(kFolderArchiveFolder) + u"、" + Text(kExtractFolder) + u" は " + perUserFolder +
           u" に置きます。";
}

bool isArchiverNotification(std::uint32_t message)
{
    return ArcExtractMsg != 0 && message == ArcExtractMsg;
}

std::optional<int> progressAfterMessage(std::uint32_t message, std::uintptr_t kind,
                                        const ExtractingInfo *info)
{
    if (!isArchiverNotification(message)) {
        return std::nullopt;
    }
    switch (kind) {
    case UNLHA_NOTIFY_DONE:
        return 0;
    case UNLHA_NOTIFY_PROGRESS:
        // A size of 0 has no percentage: the bar keeps what it shows.
        if (info != nullptr && info->FileSize != 0) {
            return percentDone(*info);
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace core
