// dialogs.h - the dialogs the Win32 window's commands show: the shared file-open dialog, the
// two folder choosers, the message box and the error display. The commands decide what to ask
// and what to do with the answer; a Dialogs object only shows and answers, so tests can answer
// in its place. ShellDialogs is the real one (the common item dialog, the shell's folder
// browser, MessageBox); each call blocks in a modal dialog until the user answers.
#pragma once

#include "core/window_commands.h"

#include "platform/system.h"

#include <windows.h>

#include <optional>

namespace app {

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The file-open dialog over `owner` with `dialog`'s settings. On OK sets its files and
    // fileName and returns true; on cancel returns false and leaves them as they were.
    virtual bool showFileOpen(HWND owner, core::FileOpenSettings &dialog) = 0;
    // The folder-picking file dialog, without owner, starting in `folder`.
    virtual std::optional<core::Text> pickFolder(const core::Text &folder) = 0;
    // The browse-for-folder dialog, titled `caption`, rooted at the desktop, starting in
    // `folder`, without owner.
    virtual std::optional<core::Text> browseForFolder(core::TextView caption,
                                                      const core::Text &folder) = 0;
    // A modal message box over `owner` showing `text` with an OK button.
    virtual void showMessage(HWND owner, const core::Text &text) = 0;
    // The error display: a modal message box with an error icon and an OK button.
    virtual void showError(HWND owner, const core::Text &text) = 0;
    // The version of the running system; it decides which folder chooser is offered.
    virtual platform::SystemVersion systemVersion() = 0;
};

class ShellDialogs : public Dialogs {
public:
    bool showFileOpen(HWND owner, core::FileOpenSettings &dialog) override;
    std::optional<core::Text> pickFolder(const core::Text &folder) override;
    std::optional<core::Text> browseForFolder(core::TextView caption,
                                              const core::Text &folder) override;
    void showMessage(HWND owner, const core::Text &text) override;
    void showError(HWND owner, const core::Text &text) override;
    platform::SystemVersion systemVersion() override;
};

// UTF-16 text as the wide Win32 calls take it, and back; wchar_t is 16 bits here.
std::wstring toWide(core::TextView text);
core::Text fromWide(const wchar_t *text);

} // namespace app
