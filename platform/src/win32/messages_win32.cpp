// messages_win32.cpp - registered messages are the system's (RegisterWindowMessageW, whose
// names compare without regard to case, the same in every process); sending is SendMessageW,
// which runs the window's procedure on this thread when the window belongs to it. A procedure
// installed here sees the registered messages (from kFirstRegisteredMessage up) of its window;
// every other message goes on to the window's own procedure (classic subclassing through
// GWLP_WNDPROC and a window property: user32 alone).
#include "platform/messages.h"

#include "win32_support.h"

namespace platform {

namespace {

// The window property under which a window's installed procedure is kept.
constexpr const wchar_t *kProperty = L"platform.WindowProcedure";

struct Installed {
    WindowProcedure procedure;
    void *context;
    WNDPROC previous; // the window's own procedure, which gets every other message
};

Installed *installedOf(HWND window)
{
    return static_cast<Installed *>(::GetPropW(window, kProperty));
}

LRESULT CALLBACK dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Puts the window's own procedure back (when nothing subclassed it after us) and forgets ours.
void uninstall(HWND window, Installed *installed)
{
    if (reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(window, GWLP_WNDPROC)) == &dispatch) {
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(installed->previous));
    }
    ::RemovePropW(window, kProperty);
    delete installed;
}

LRESULT CALLBACK dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Installed *installed = installedOf(window);
    if (installed == nullptr) {
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    if (message >= kFirstRegisteredMessage && message <= 0xFFFF) {
        return installed->procedure(installed->context, reinterpret_cast<WindowHandle>(window),
                                    message, wParam, lParam);
    }
    const WNDPROC previous = installed->previous;
    if (message == WM_NCDESTROY) {
        uninstall(window, installed);
    }
    return ::CallWindowProcW(previous, window, message, wParam, lParam);
}

} // namespace

MessageId registerWindowMessage(std::string_view name)
{
    if (name.empty()) {
        return 0;
    }
    return ::RegisterWindowMessageW(win32::widen(name).c_str());
}

void registerWindowProcedure(WindowHandle window, WindowProcedure procedure, void *context)
{
    const auto hwnd = reinterpret_cast<HWND>(window);
    if (window == 0 || procedure == nullptr) {
        return;
    }
    if (Installed *installed = installedOf(hwnd)) {
        installed->procedure = procedure;
        installed->context = context;
        return;
    }
    auto *installed = new Installed{procedure, context, nullptr};
    if (!::SetPropW(hwnd, kProperty, installed)) {
        delete installed;
        return;
    }
    installed->previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&dispatch)));
}

void unregisterWindowProcedure(WindowHandle window)
{
    const auto hwnd = reinterpret_cast<HWND>(window);
    if (window == 0) {
        return;
    }
    if (Installed *installed = installedOf(hwnd)) {
        uninstall(hwnd, installed);
    }
}

std::intptr_t sendMessage(WindowHandle window, MessageId message, std::uintptr_t wParam,
                          std::intptr_t lParam)
{
    if (window == 0) {
        return 0;
    }
    return ::SendMessageW(reinterpret_cast<HWND>(window), message, wParam, lParam);
}

} // namespace platform
