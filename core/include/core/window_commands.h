// window_commands.h - what the main window's five buttons do, and what the library's
// notifications do to its progress bar, apart from any toolkit. A face (the Qt window, the
// Win32 window) implements WindowFace to show the dialogs, the report and the message box,
// and calls the Button*Click handlers from its buttons. Each command asks for its input,
// runs one operation on an archiver instance that the window owns for that command alone,
// frees it, and shows the report text; the operations' Boolean results are not used.
#pragma once

#include "core/archiver.h"
#include "core/text.h"
#include "core/work_folder.h"

#include "platform/system.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct ExtractingInfo;

namespace core {

// One filter entry of a file-open dialog: the display name and its pattern.
struct FileFilter {
    Text name;
    Text pattern;
    bool operator==(const FileFilter &) const = default;
};

// The settings of the window's one file-open dialog, kept between its uses like a
// component's properties: each command sets what it needs and leaves the rest as the
// previous use left it.
//   multiSelect   several files may be chosen at once
//   initialFolder the folder the dialog opens in
//   filters       empty shows all files
//   defaultSuffix added to a typed name that has no extension; "" adds none
//   fileName      in: the name proposed in the dialog; out: the first chosen file
//   files         out: every chosen file with its full path, in the dialog's order
struct FileOpenSettings {
    bool multiSelect = false;
    Text initialFolder;
    std::vector<FileFilter> filters;
    Text defaultSuffix;
    Text fileName;
    TextList files;
};

// What the commands need from the window's toolkit. Dialogs block until the user answers.
class WindowFace {
public:
    virtual ~WindowFace() = default;

    // Shows the file-open dialog with `dialog`'s settings. On OK sets its files and
    // fileName and returns true; on cancel returns false and leaves them as they were.
    virtual bool showFileOpen(FileOpenSettings &dialog) = 0;
    // The folder-picking file dialog (folders only, file-system items, the folder must
    // exist), without owner, starting in `folder`; the chosen folder or nothing.
    virtual std::optional<Text> pickFolder(const Text &folder) = 0;
    // The browse-for-folder dialog of systems before version 6.0, titled `caption`, rooted at
    // the desktop, starting in `folder`; the chosen folder or nothing.
    virtual std::optional<Text> browseForFolder(TextView caption, const Text &folder) = 0;
    // The version of the running system; it decides which folder chooser is offered.
    virtual platform::SystemVersion systemVersion() = 0;
    // Paints the window now: the library is about to hold the thread, and the area a
    // closed dialog covered would otherwise stay as the dialog left it.
    virtual void repaintNow() = 0;
    // A new archiver instance owned by the window; freeing the pointer frees it.
    virtual std::shared_ptr<Archiver> createArchiver() = 0;
    // The common ending: clears the report box, then shows `report` in it.
    virtual void showReport(const Text &report) = 0;
    // A modal message box with `text` and an OK button, over the window.
    virtual void showMessage(const Text &text) = 0;
    // The user's decimal separator, for the version text.
    virtual Text decimalSeparator() = 0;
};

class WindowCommands {
public:
    using WorkFolderSource = std::function<WorkFolder()>;

    // `face` must outlive the commands. `workFolder` says where the fixed places are; it is
    // asked afresh by every command.
    explicit WindowCommands(WindowFace &face, WorkFolderSource workFolder = currentWorkFolder);

    void Button1Click(); // pack the chosen files into TEST_A/TestA.LZH
    void Button2Click(); // pack a chosen folder into TEST_B/TestB.LZH
    void Button3Click(); // extract a chosen archive into Temp
    void Button4Click(); // make ABC.EXE, self-extracting, from a chosen archive
    void Button5Click(); // show the library's version

    // The shared file-open dialog's settings (OpenDialog1).
    FileOpenSettings &openDialog() { return m_openDialog; }

private:
    std::optional<Text> chooseArchive(const WorkFolder &folder);
    // Runs `operation` on a new archiver and shows its report; when the library is not
    // there, says so in the report instead.
    void runOnArchiver(const WorkFolder &folder,
                       const std::function<void(Archiver &, Text &AMsg)> &operation);

    WindowFace &m_face;
    WorkFolderSource m_workFolder;
    FileOpenSettings m_openDialog;
    bool m_toldPerUserFolder = false; // the report said once where the places moved to
};

// The report's first line when the library cannot be loaded: why, in the window's language.
Text missingLibraryReport(const Text &reason);
// The line put before the first report that uses a per-user folder.
Text perUserFolderNote(const Text &programFolder, const Text &perUserFolder);

// The bar's new position after a notification the window received: `message` must be the
// registered notification (ArcExtractMsg, once it is registered) and `kind` done (0) or
// progress (WriteSize of FileSize as a whole percentage, truncated). Nothing for any other
// message or kind, and for progress of a size 0, which has no percentage.
std::optional<int> progressAfterMessage(std::uint32_t message, std::uintptr_t kind,
                                        const ExtractingInfo *info);
// Whether `message` is the library's notification (so its result is 0).
bool isArchiverNotification(std::uint32_t message);

} // namespace core
