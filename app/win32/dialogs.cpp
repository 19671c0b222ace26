// dialogs.cpp - the real dialogs: the common item dialog (IFileOpenDialog) for files and for
// folders, the shell's browse-for-folder dialog for systems before it, and MessageBox. Each is
// made, shown modally and released within one call.
#include "dialogs.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <vector>

namespace app {

namespace {

// Caption shared by the message box and the error box; nothing else here shows it.
constexpr wchar_t kProgramTitle[] = L"lzhdemo";

// Releases a COM interface when the scope ends.
template <typename Interface>
class ComPointer {
public:
    // Starts empty and takes its one reference through out(), which overwrites the pointer without
    // releasing what it held. Call out() once, on an empty object. Copying is deleted because two
    // owners would each release the same reference.
    ComPointer() = default;
    ~ComPointer()
    {
        if (m_pointer != nullptr) {
            m_pointer->Release();
        }
    }
    ComPointer(const ComPointer &) = delete;
    ComPointer &operator=(const ComPointer &) = delete;

    Interface *operator->() const { return m_pointer; }
    Interface **out() { return &m_pointer; }
    Interface *get() const { return m_pointer; }

private:
    Interface *m_pointer = nullptr;
};

// The file-system path of a chosen item, or nothing.
std::optional<core::Text> pathOf(IShellItem *item)
{
    // The shell allocates this string and the caller owns it, so it is copied into core text
    // before CoTaskMemFree releases it. An item that has no file-system path makes the call fail,
    // and the result is then nothing.
    wchar_t *path = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        return std::nullopt;
    }
    core::Text text = fromWide(path);
    CoTaskMemFree(path);
    return text;
}

// Points the dialog at `folder`, when it exists.
void startIn(IFileDialog *dialog, const core::Text &folder, bool asDefault)
{
    // A folder that cannot be parsed into a shell item is skipped, and the dialog opens wherever
    // it would by itself. SetFolder forces the starting folder each time; SetDefaultFolder only
    // applies while the dialog has no recently used folder to return to.
    ComPointer<IShellItem> item;
    if (SUCCEEDED(SHCreateItemFromParsingName(toWide(folder).c_str(), nullptr,
                                              IID_PPV_ARGS(item.out())))) {
        asDefault ? dialog->SetDefaultFolder(item.get()) : dialog->SetFolder(item.get());
    }
}

// Needs COM initialised on the calling thread, which wWinMain does before it makes the window.
// Both callers turn a failure here into the same answer as a cancelled dialog.
HRESULT createFileOpenDialog(ComPointer<IFileOpenDialog> &dialog)
{
    return CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                            IID_PPV_ARGS(dialog.out()));
}

int CALLBACK startBrowsingIn(HWND window, UINT message, LPARAM, LPARAM folder)
{
    // The selection can be set only once the browse dialog exists, which this message announces.
    // TRUE says that the last argument is a path string and not an item ID list; it is the lParam
    // that browseForFolder put in BROWSEINFOW.
    if (message == BFFM_INITIALIZED) {
        SendMessageW(window, BFFM_SETSELECTIONW, TRUE, folder);
    }
    return 0;
}

} // namespace

std::wstring toWide(core::TextView text)
{
    // Copies unit by unit, so a character outside the basic plane stays the same surrogate pair.
    // fromWide does the reverse.
    return std::wstring(text.begin(), text.end());
}

core::Text fromWide(const wchar_t *text)
{
    // The length is found by scanning for the terminator, so the text must be non-null and
    // null-terminated.
    const std::wstring_view wide(text);
    return core::Text(wide.begin(), wide.end());
}

bool ShellDialogs::showFileOpen(HWND owner, core::FileOpenSettings &settings)
{
    ComPointer<IFileOpenDialog> dialog;
    if (FAILED(createFileOpenDialog(dialog))) {
        return false;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    // The new flags are added to the dialog's own defaults, which SetOptions would otherwise
    // replace.
    dialog->GetOptions(&options);
    options |= FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST;
    if (settings.multiSelect) {
        options |= FOS_ALLOWMULTISELECT;
    }
    dialog->SetOptions(options);
    startIn(dialog.get(), settings.initialFolder, false);
    std::vector<std::wstring> texts; // the filter entries point into these
    std::vector<COMDLG_FILTERSPEC> filters;
    for (const core::FileFilter &filter : settings.filters) {
        texts.push_back(toWide(filter.name));
        texts.push_back(toWide(filter.pattern));
    }
    // Pointers are taken only after every string is in place, since a growing vector moves its
    // strings and would leave earlier c_str() results dangling. Name and pattern alternate: two
    // filters give four texts, paired as 0 with 1 and 2 with 3.
    for (std::size_t i = 0; i < texts.size(); i += 2) {
        filters.push_back({texts[i].c_str(), texts[i + 1].c_str()});
    }
    if (!filters.empty()) {
        dialog->SetFileTypes(static_cast<UINT>(filters.size()), filters.data());
    }
    if (!settings.defaultSuffix.empty()) {
        dialog->SetDefaultExtension(toWide(settings.defaultSuffix).c_str());
    }
    dialog->SetFileName(toWide(settings.fileName).c_str());
    // Cancelling returns a failure code, so this one test covers both the user's refusal and a
    // dialog that could not be shown.
    if (dialog->Show(owner) != S_OK) {
        return false;
    }
    ComPointer<IShellItemArray> chosen;
    if (FAILED(dialog->GetResults(chosen.out()))) {
        return false;
    }
    DWORD count = 0;
    chosen->GetCount(&count);
    core::TextList files;
    for (DWORD i = 0; i < count; ++i) {
        // Declared inside the loop so that each item is released before the next is fetched. Items
        // without a file-system path are left out.
        ComPointer<IShellItem> item;
        if (SUCCEEDED(chosen->GetItemAt(i, item.out()))) {
            if (auto path = pathOf(item.get())) {
                files.push_back(std::move(*path));
            }
        }
    }
    // The settings are written only below this point, so every false return leaves the caller's
    // files and fileName unchanged. With several files chosen, fileName becomes the first one
    // kept.
    if (files.empty()) {
        return false;
    }
    settings.files = files;
    settings.fileName = files.front();
    return true;
}

std::optional<core::Text> ShellDialogs::pickFolder(const core::Text &folder)
{
    ComPointer<IFileOpenDialog> dialog;
    if (FAILED(createFileOpenDialog(dialog))) {
        return std::nullopt;
    }
    dialog->SetOptions(FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    startIn(dialog.get(), folder, true);
    if (dialog->Show(nullptr) != S_OK) {
        return std::nullopt;
    }
    ComPointer<IShellItem> item;
    if (FAILED(dialog->GetResult(item.out()))) {
        return std::nullopt;
    }
    return pathOf(item.get());
}

std::optional<core::Text> ShellDialogs::browseForFolder(core::TextView caption,
                                                        const core::Text &folder)
{
    // Both strings are named locals because BROWSEINFOW keeps bare pointers to them, and they must
    // live until SHBrowseForFolderW returns. The zeroed structure leaves the owner null and the
    // root at the desktop.
    const std::wstring title = toWide(caption);
    const std::wstring start = toWide(folder);
    BROWSEINFOW browse{};
    browse.lpszTitle = title.c_str();
    browse.lpfn = startBrowsingIn;
    browse.lParam = reinterpret_cast<LPARAM>(start.c_str());
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
    if (chosen == nullptr) {
        return std::nullopt;
    }
    // The ID list belongs to the caller and is freed before the result is tested, so neither
    // return leaks it. Virtual folders have no path, and choosing one gives nothing, just like
    // cancelling.
    wchar_t path[MAX_PATH] = L"";
    const bool named = SHGetPathFromIDListW(chosen, path);
    CoTaskMemFree(chosen);
    if (!named) {
        return std::nullopt;
    }
    return fromWide(path);
}

void ShellDialogs::showMessage(HWND owner, const core::Text &text)
{
    MessageBoxW(owner, toWide(text).c_str(), kProgramTitle, MB_OK);
}

void ShellDialogs::showError(HWND owner, const core::Text &text)
{
    MessageBoxW(owner, toWide(text).c_str(), kProgramTitle, MB_OK | MB_ICONERROR);
}

platform::SystemVersion ShellDialogs::systemVersion()
{
    return platform::systemVersion();
}

} // namespace app
