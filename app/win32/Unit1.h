// Unit1.h - TForm1, the program's one window, the Win32 face of core::WindowCommands: five
// buttons that each run one archive command, the read-only report box Memo1 and the progress
// bar fed by the library's notifications, which arrive as the registered message at the
// window procedure while a command holds the thread inside the library.
#pragma once

#include "dialogs.h"

#include "core/window_commands.h"

#include <windows.h>

#include <array>

class TForm1 : private core::WindowFace {
public:
    // Creates the window (not shown yet) with its controls; `dialogs` shows every dialog the
    // commands ask for and must outlive the window. Throws std::runtime_error when the
    // window cannot be created.
    explicit TForm1(app::Dialogs &dialogs);
    ~TForm1() override;
    TForm1(const TForm1 &) = delete;
    TForm1 &operator=(const TForm1 &) = delete;

    HWND Handle = nullptr;         // Form1
    std::array<HWND, 5> Buttons{}; // Button1..Button5
    HWND Memo1 = nullptr;
    HWND ProgressBar1 = nullptr;

    void Button1Click(); // pack the chosen files into TEST_A\TestA.LZH
    void Button2Click(); // pack a chosen folder into TEST_B\TestB.LZH
    void Button3Click(); // extract a chosen archive into Temp
    void Button4Click(); // make ABC.EXE, self-extracting, from a chosen archive
    void Button5Click(); // show the library's version

    // The window procedure of Form1.
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);

    // The pixels of `designed` (a length at 96 dpi) at the window's density.
    int scaled(int designed) const;

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    void createControls();
    void applyFont();
    void layOut();
    void placeOnDesktop();
    void runShowingErrors(void (TForm1::*handler)());
    void setProgress(int position);

    // core::WindowFace
    bool showFileOpen(core::FileOpenSettings &dialog) override;
    std::optional<core::Text> pickFolder(const core::Text &folder) override;
    std::optional<core::Text> browseForFolder(core::TextView caption,
                                              const core::Text &folder) override;
    platform::SystemVersion systemVersion() override;
    void repaintNow() override;
    std::shared_ptr<core::Archiver> createArchiver() override;
    void showReport(const core::Text &report) override;
    void showMessage(const core::Text &text) override;
    core::Text decimalSeparator() override;

    app::Dialogs &m_dialogs;
    core::WindowCommands m_commands{*this};
    UINT m_dpi = USER_DEFAULT_SCREEN_DPI;
    HFONT m_font = nullptr;
};
