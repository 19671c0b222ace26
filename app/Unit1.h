// Unit1.h - TForm1, the program's one window, the Qt face of core::WindowCommands: five
// buttons that each run one archive command, the report box that shows the archiver
// library's report text, and the progress bar fed by the library's notifications. A command
// blocks the user-interface thread while the library works; the notifications arrive nested
// inside it, through WndProc.
#pragma once

#include "core/window_commands.h"
#include "core/window_layout.h"

#include "platform/messages.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QFrame;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TkxArchieverLZH;

namespace app {
class Dialogs;
class FileOpenDialog;
} // namespace app

// A message as a window procedure gets it: the id, its two parameters, and the result
// the procedure hands back to the sender.
struct TMessage {
    std::uint32_t Msg = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::intptr_t Result = 0;
};

class TForm1 : public QWidget, private core::WindowFace {
    Q_OBJECT
public:
    // `dialogs` shows every dialog the commands ask for; it must outlive the window.
    explicit TForm1(app::Dialogs &dialogs, QWidget *parent = nullptr);
    ~TForm1() override;

    // The components; the window owns them, each carries its name as its objectName.
    QFrame *Panel1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button4 = nullptr;
    QPushButton *Button5 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QFrame *Panel2 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    app::FileOpenDialog *OpenDialog1 = nullptr;

    // The window procedure: every message sent to this window's handle through the
    // platform layer. The archiver library's notifications move ProgressBar1 and get the
    // result 0; every other message keeps the default handling's result.
    virtual void WndProc(TMessage &Message);

public slots:
    void Button1Click(); // pack the chosen files into TEST_A/TestA.LZH
    void Button2Click(); // pack a chosen folder into TEST_B/TestB.LZH
    void Button3Click(); // extract a chosen archive into Temp
    void Button4Click(); // make ABC.EXE, self-extracting, from a chosen archive
    void Button5Click(); // show the library's version

protected:
    bool event(QEvent *event) override;

private:
    void setUpWindow();
    void createPanels();
    void createButtons();
    void createReportBox();
    void createProgressBar();
    void setUpTabOrder();
    void centreOnDesktop();
    QPushButton *createButton(const core::layout::ButtonLayout &layout, void (TForm1::*handler)());

    // Keeps the platform layer's procedure table pointing at the current native window.
    void registerWindowProcedure();
    static std::intptr_t dispatchMessage(void *form, platform::WindowHandle window,
                                         platform::MessageId message, std::uintptr_t wParam,
                                         std::intptr_t lParam);
    void setProgress(int percent);

    // core::WindowFace: the dialogs through m_dialogs, the report in Memo1.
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
    platform::WindowHandle m_registeredWindow = 0; // 0 while no procedure is registered
};
