// Unit1.cpp - the Win32 main window: its layout (designed at 96 dpi and scaled to the
// monitor's density), the progress display driven by the registered notification message,
// and the five commands, whose logic is core::WindowCommands. Panel1 and Panel2 are areas of
// the client, not windows of their own: the buttons and the bar are children of Form1, so
// their clicks and the tab order need no forwarding.
#include "Unit1.h"

#include "core/window_layout.h"

#include "unlha32.h"

#include <commctrl.h>

#include <stdexcept>

namespace {

namespace layout = core::layout;

constexpr wchar_t kWindowClass[] = L"TForm1";
constexpr int kFirstButtonId = 101;

// The density of `window`'s monitor; user32 of Windows before 10 has no GetDpiForWindow,
// and there the system density holds for every window.
UINT densityOf(HWND window)
{
    using GetDpiForWindowFunction = UINT(WINAPI *)(HWND);
    static const auto getDpiForWindow =
        reinterpret_cast<GetDpiForWindowFunction>(reinterpret_cast<void *>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow != nullptr) {
        if (const UINT dpi = getDpiForWindow(window); dpi != 0) {
            return dpi;
        }
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

// The system's UI font (the message font's face) at the designed 8 points.
HFONT createUiFont(UINT dpi)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    LOGFONTW font{};
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        font = metrics.lfMessageFont;
    } else {
        wcscpy_s(font.lfFaceName, L"Tahoma");
    }
    font.lfHeight = -MulDiv(layout::kFontPixelSize, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
    font.lfWidth = 0;
    font.lfCharSet = DEFAULT_CHARSET;
    return CreateFontIndirectW(&font);
}

HWND createChild(HWND parent, const wchar_t *windowClass, core::TextView text, DWORD style,
                 DWORD extendedStyle, int id)
{
    return CreateWindowExW(extendedStyle, windowClass, app::toWide(text).c_str(),
                           WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
}

// The report as the edit control shows lines: every line break as CR LF.
std::wstring withCrLf(core::TextView text)
{
    std::wstring lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) {
            lines += L'\r';
        }
        lines += static_cast<wchar_t>(text[i]);
    }
    return lines;
}

// Memo1 lets Tab move on to the buttons, as a report box that takes no tabs should: a
// multi-line edit control otherwise asks for every key.
LRESULT CALLBACK passTabOn(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                           DWORD_PTR)
{
    LRESULT code = DefSubclassProc(window, message, wParam, lParam);
    if (message == WM_GETDLGCODE) {
        code &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB);
    }
    return code;
}

void registerWindowClass(WNDPROC procedure)
{
    static const bool registered = [procedure] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    if (!registered) {
        throw std::runtime_error("cannot register the window class of Form1");
    }
}

constexpr DWORD kFormStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;

} // namespace

TForm1::TForm1(app::Dialogs &dialogs) : m_dialogs(dialogs)
{
    registerWindowClass(&TForm1::windowProcedure);
    Handle =
        CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, app::toWide(layout::kCaption).c_str(),
                        kFormStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (Handle == nullptr) {
        throw std::runtime_error("cannot create Form1");
    }
    m_dpi = densityOf(Handle);
    createControls();
    applyFont();
    placeOnDesktop();
    layOut();
}

TForm1::~TForm1()
{
    if (Handle != nullptr) {
        // Destroyed by its owner, not closed by the user: the default handling ends it.
        SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
        DestroyWindow(Handle);
    }
    if (m_font != nullptr) {
        DeleteObject(m_font);
    }
}

int TForm1::scaled(int designed) const
{
    return MulDiv(designed, static_cast<int>(m_dpi), USER_DEFAULT_SCREEN_DPI);
}

// --- layout ---

// In tab order: the report box, then the buttons from top to bottom; the bar takes no focus.
void TForm1::createControls()
{
    Memo1 = createChild(Handle, L"EDIT", layout::kMemoInitialText,
                        WS_TABSTOP | WS_HSCROLL | WS_VSCROLL | ES_MULTILINE | ES_READONLY |
                            ES_AUTOHSCROLL | ES_AUTOVSCROLL,
                        WS_EX_CLIENTEDGE, 100);
    SetWindowSubclass(Memo1, passTabOn, 0, 0);
    for (std::size_t i = 0; i < Buttons.size(); ++i) {
        Buttons[i] =
            createChild(Handle, L"BUTTON", layout::kButtons[i].caption, WS_TABSTOP | BS_PUSHBUTTON,
                        0, kFirstButtonId + static_cast<int>(i));
    }
    ProgressBar1 = createChild(Handle, PROGRESS_CLASSW, u"", 0, 0, 200);
    SendMessageW(ProgressBar1, PBM_SETRANGE32, 0, layout::kProgressMaximum);
    SendMessageW(ProgressBar1, PBM_SETPOS, 0, 0);
}

void TForm1::applyFont()
{
    HFONT font = createUiFont(m_dpi);
    for (HWND control : {Memo1, ProgressBar1}) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    for (HWND button : Buttons) {
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    if (m_font != nullptr) {
        DeleteObject(m_font);
    }
    m_font = font;
}

// The panels keep their heights at the top and bottom edges, the report box takes the rest,
// the buttons and the bar keep their places in their panels.
void TForm1::layOut()
{
    if (Memo1 == nullptr) {
        return; // still inside CreateWindowEx: the controls come next
    }
    RECT client{};
    GetClientRect(Handle, &client);
    for (std::size_t i = 0; i < Buttons.size(); ++i) {
        const layout::Rect &place = layout::kButtons[i].place;
        MoveWindow(Buttons[i], scaled(place.left), scaled(place.top), scaled(place.width),
                   scaled(place.height), TRUE);
    }
    const int top = scaled(layout::kTopPanelHeight);
    const int bottomPanel = client.bottom - scaled(layout::kBottomPanelHeight);
    MoveWindow(Memo1, 0, top, client.right, std::max(0, bottomPanel - top), TRUE);
    const layout::Rect &bar = layout::kProgressBarPlace;
    MoveWindow(ProgressBar1, scaled(bar.left), bottomPanel + scaled(bar.top), scaled(bar.width),
               scaled(bar.height), TRUE);
}

// The designed client size, the frame around it, in the middle of the desktop's work area.
void TForm1::placeOnDesktop()
{
    RECT frame{0, 0, scaled(layout::kClientWidth), scaled(layout::kClientHeight)};
    AdjustWindowRectEx(&frame, kFormStyle, FALSE, WS_EX_CONTROLPARENT);
    RECT desktop{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &desktop, 0);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    SetWindowPos(Handle, nullptr, desktop.left + (desktop.right - desktop.left - width) / 2,
                 desktop.top + (desktop.bottom - desktop.top - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// --- window procedure and progress ---

// The form arrives with the first message and is kept in the window's user data.
LRESULT CALLBACK TForm1::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto *created = reinterpret_cast<TForm1 *>(
            reinterpret_cast<const CREATESTRUCTW *>(lParam)->lpCreateParams);
        created->Handle = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto *form = reinterpret_cast<TForm1 *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return form != nullptr ? form->WndProc(message, wParam, lParam)
                           : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TForm1::WndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (core::isArchiverNotification(message)) {
        if (const auto position = core::progressAfterMessage(
                message, wParam, reinterpret_cast<const ExtractingInfo *>(lParam))) {
            setProgress(*position);
        }
        return 0;
    }
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            static constexpr void (TForm1::*handlers[])() = {
                &TForm1::Button1Click, &TForm1::Button2Click, &TForm1::Button3Click,
                &TForm1::Button4Click, &TForm1::Button5Click};
            const int index = LOWORD(wParam) - kFirstButtonId;
            if (index >= 0 && index < static_cast<int>(std::size(handlers))) {
                runShowingErrors(handlers[index]);
                return 0;
            }
        }
        break;
    case WM_SIZE:
        layOut();
        return 0;
    case WM_DPICHANGED: {
        m_dpi = HIWORD(wParam);
        applyFont();
        const auto *suggested = reinterpret_cast<const RECT *>(lParam);
        SetWindowPos(Handle, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        layOut();
        return 0;
    }
    case WM_CTLCOLORSTATIC:
        // The read-only report box keeps the window colour of an edit control.
        if (reinterpret_cast<HWND>(lParam) == Memo1) {
            SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        }
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(Handle, message, wParam, lParam);
}

// The library holds the thread while it works, so no message loop would paint a scheduled
// update: the bar is painted at once.
void TForm1::setProgress(int position)
{
    if (SendMessageW(ProgressBar1, PBM_GETPOS, 0, 0) == position) {
        return;
    }
    SendMessageW(ProgressBar1, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    UpdateWindow(ProgressBar1);
}

// What a command throws (an auto-run file that cannot be created) is shown in the error
// display, and the window goes on.
void TForm1::runShowingErrors(void (TForm1::*handler)())
{
    try {
        (this->*handler)();
    } catch (const std::exception &error) {
        m_dialogs.showError(Handle, core::fromAnsi(error.what()));
    } catch (...) {
        m_dialogs.showError(Handle, u"Unknown exception.");
    }
}

// --- commands ---

void TForm1::Button1Click()
{
    m_commands.Button1Click();
}

void TForm1::Button2Click()
{
    m_commands.Button2Click();
}

void TForm1::Button3Click()
{
    m_commands.Button3Click();
}

void TForm1::Button4Click()
{
    m_commands.Button4Click();
}

void TForm1::Button5Click()
{
    m_commands.Button5Click();
}

// --- what the commands ask of the window ---

bool TForm1::showFileOpen(core::FileOpenSettings &dialog)
{
    return m_dialogs.showFileOpen(Handle, dialog);
}

std::optional<core::Text> TForm1::pickFolder(const core::Text &folder)
{
    return m_dialogs.pickFolder(folder);
}

std::optional<core::Text> TForm1::browseForFolder(core::TextView caption, const core::Text &folder)
{
    return m_dialogs.browseForFolder(caption, folder);
}

platform::SystemVersion TForm1::systemVersion()
{
    return m_dialogs.systemVersion();
}

void TForm1::repaintNow()
{
    RedrawWindow(Handle, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

std::shared_ptr<core::Archiver> TForm1::createArchiver()
{
    HWND owner = Handle;
    return std::make_shared<core::Archiver>(
        [owner] { return reinterpret_cast<std::uintptr_t>(owner); });
}

void TForm1::showReport(const core::Text &report)
{
    SetWindowTextW(Memo1, L"");
    SetWindowTextW(Memo1, withCrLf(report).c_str());
}

void TForm1::showMessage(const core::Text &text)
{
    m_dialogs.showMessage(Handle, text);
}

core::Text TForm1::decimalSeparator()
{
    wchar_t separator[8] = L".";
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator,
                   static_cast<int>(std::size(separator)));
    return app::fromWide(separator);
}
