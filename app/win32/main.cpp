// main.cpp - start-up of the Win32 window program: the common controls of version 6 (the
// manifest asks for them), COM for the shell's dialogs, the main window Form1, and the
// message loop until that window closes. The archiver library is not loaded here; each
// command loads it.
#include "Unit1.h"
#include "dialogs.h"

#include <commctrl.h>
#include <objbase.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show)
{
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    int result = 0;
    {
        app::ShellDialogs dialogs;
        TForm1 Form1(dialogs);
        ShowWindow(Form1.Handle, show);
        SetFocus(Form1.Memo1); // the first in the tab order
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            // Tab and the arrow keys move between the controls, as in a dialog.
            if (!IsDialogMessageW(Form1.Handle, &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        result = static_cast<int>(message.wParam);
    }
    CoUninitialize();
    return result;
}
