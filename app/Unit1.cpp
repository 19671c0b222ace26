// Unit1.cpp - the main window: its layout (designed at 96 dpi, sizes in pixels), the
// progress display driven by WndProc, and the five commands. Each command asks for its
// input, runs one operation on an archiver instance it owns for that command alone, frees
// it, and shows the report text; the operations' Boolean results are not used.
#include "Unit1.h"

#include "application.h"
#include "dialogs.h"
#include "kxArchieverLZH.h"
#include "path_rules.h"
#include "program_paths.h"

#include "unlha32.h"

#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

// The window as designed: client area, panel heights, the button column and the bar.
constexpr int kClientWidth = 334;
constexpr int kClientHeight = 294;
constexpr int kTopPanelHeight = 138;
constexpr int kBottomPanelHeight = 26;
constexpr int kButtonLeft = 40;
constexpr int kButtonWidth = 120;
constexpr int kButtonHeight = 25;
constexpr int kButtonPitch = 26;
constexpr int kFirstButtonTop = 4;
constexpr QRect kProgressBarGeometry(12, 4, 310, 17);
constexpr int kFontPixelSize = 11;

// The fixed names the commands use beside the program or the chosen archive.
const QString kSampleFolder = QStringLiteral("AAA");
const QString kFilesArchiveFolder = QStringLiteral("TEST_A");
const QString kFilesArchiveName = QStringLiteral("TestA.LZH");
const QString kFolderArchiveFolder = QStringLiteral("TEST_B");
const QString kFolderArchiveName = QStringLiteral("TestB.LZH");
const QString kExtractFolder = QStringLiteral("Temp");
const QString kSfxName = QStringLiteral("ABC.EXE");
const QString kAutoRunName = QStringLiteral("AA1.txt");
const QString kArchiveSuffix = QStringLiteral("LZH");
const QString kArchiveFilter = QStringLiteral("LZH (*.LZH)");
const QString kBrowseForFolderCaption = QStringLiteral("フォルダ指定");

// The default handling of a message this window does not know: result 0.
void DefaultWndProc(TMessage &Message)
{
    Message.Result = 0;
}

// WriteSize of FileSize as a whole percentage, truncated toward zero; computed in floating
// point so that sizes near 4 GiB do not overflow. More than all (a library that overshoots)
// shows as 100, as a native progress bar clamps a position beyond its range.
int percentDone(const ExtractingInfo &info)
{
    const double percent = static_cast<double>(info.WriteSize) / info.FileSize * 100.0;
    return static_cast<int>(std::min(percent, 100.0));
}

// Tahoma at 11 pixels (8 points at 96 dpi). Where Tahoma is missing, the Japanese UI font
// takes its place for every character, as the platform's font linking supplies Tahoma's
// Japanese glyphs: the toolkit's own substitute (DejaVu Sans) is wide enough that the
// longest caption would touch its button's border.
QFont designedFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Noto Sans CJK JP")});
    font.setPixelSize(kFontPixelSize);
    return font;
}

bool hasFolderPickingFileDialog(platform::SystemVersion version)
{
    return version.major >= 6;
}

} // namespace

TForm1::TForm1(app::Dialogs &dialogs, QWidget *parent) : QWidget(parent), m_dialogs(dialogs)
{
    setUpWindow();
    createPanels();
    createButtons();
    createReportBox();
    createProgressBar();
    setUpTabOrder();
    OpenDialog1 = new app::FileOpenDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    winId(); // the native window exists from now on, so its handle can take messages
    registerWindowProcedure();
    centreOnDesktop();
}

TForm1::~TForm1()
{
    if (m_registeredWindow != 0) {
        platform::unregisterWindowProcedure(m_registeredWindow);
    }
}

// --- layout ---

void TForm1::setUpWindow()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    // A title bar with the system menu and the close button, no minimise or maximise
    // button; the border stays sizeable. Set before the native window is made, so that it
    // is made with them.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    setFont(designedFont());

    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    setAutoFillBackground(true);

    resize(kClientWidth, kClientHeight);
}

// The whole window, frame included as far as the platform knows it yet, in the middle of
// the desktop's free area.
void TForm1::centreOnDesktop()
{
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    const QRect desktop = screen()->availableGeometry();
    move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size().grownBy(frame), desktop)
             .topLeft());
}

void TForm1::createPanels()
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setFixedHeight(kTopPanelHeight);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameShape(QFrame::NoFrame);
    Panel2->setFixedHeight(kBottomPanelHeight);
}

void TForm1::createButtons()
{
    Button1 =
        createButton("Button1", QStringLiteral("選択ファイル LZH 圧縮"), 0, &TForm1::Button1Click);
    Button2 =
        createButton("Button2", QStringLiteral("フォルダ LZH 圧縮"), 1, &TForm1::Button2Click);
    Button3 = createButton("Button3", QStringLiteral("LZH 解凍"), 2, &TForm1::Button3Click);
    Button4 = createButton("Button4", QStringLiteral("自己解凍書庫作成"), 3, &TForm1::Button4Click);
    Button5 = createButton("Button5", QStringLiteral("DLL のバージョン"), 4, &TForm1::Button5Click);
}

// A button of the column in Panel1, `row` places below the first; it keeps its place when
// the window is resized. A click runs `handler`; what the handler throws goes to the error
// display.
QPushButton *TForm1::createButton(const char *name, const QString &caption, int row,
                                  void (TForm1::*handler)())
{
    auto *button = new QPushButton(caption, Panel1);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(kButtonLeft, kFirstButtonTop + row * kButtonPitch, kButtonWidth,
                        kButtonHeight);
    connect(button, &QPushButton::clicked, this,
            [this, handler] { app::runShowingErrors([this, handler] { (this->*handler)(); }); });
    return button;
}

void TForm1::createReportBox()
{
    Memo1 = new QPlainTextEdit(QStringLiteral("Memo1"), this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setTabChangesFocus(true);
    // The toolkit gives plain-text boxes a fixed-pitch font of their own; the report box
    // uses the window's font.
    Memo1->setFont(font());

    // The panels keep their heights at the top and bottom edges; the report box takes the
    // rest.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(Panel1);
    column->addWidget(Memo1, 1);
    column->addWidget(Panel2);
}

void TForm1::createProgressBar()
{
    ProgressBar1 = new QProgressBar(Panel2);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(kProgressBarGeometry);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
}

// Tab order: the report box, then the buttons from top to bottom (the panels hold the
// buttons and the bar; the bar takes no focus).
void TForm1::setUpTabOrder()
{
    QWidget::setTabOrder(Memo1, Button1);
    QWidget::setTabOrder(Button1, Button2);
    QWidget::setTabOrder(Button2, Button3);
    QWidget::setTabOrder(Button3, Button4);
    QWidget::setTabOrder(Button4, Button5);
    Memo1->setFocus();
}

// --- window procedure and progress ---

bool TForm1::event(QEvent *event)
{
    if (event->type() == QEvent::WinIdChange) {
        registerWindowProcedure();
    }
    return QWidget::event(event);
}

// The toolkit may destroy the native window and make another (WinIdChange); the
// procedure moves with it, and is removed while there is none.
void TForm1::registerWindowProcedure()
{
    const auto window = static_cast<platform::WindowHandle>(internalWinId());
    if (window == m_registeredWindow) {
        return;
    }
    if (m_registeredWindow != 0) {
        platform::unregisterWindowProcedure(m_registeredWindow);
    }
    m_registeredWindow = window;
    if (window != 0) {
        platform::registerWindowProcedure(window, &TForm1::dispatchMessage, this);
    }
}

std::intptr_t TForm1::dispatchMessage(void *form, platform::WindowHandle,
                                      platform::MessageId message, std::uintptr_t wParam,
                                      std::intptr_t lParam)
{
    TMessage Message{message, wParam, lParam, 0};
    static_cast<TForm1 *>(form)->WndProc(Message);
    return Message.Result;
}

void TForm1::WndProc(TMessage &Message)
{
    DefaultWndProc(Message);
    if (ArcExtractMsg == 0 || Message.Msg != ArcExtractMsg) {
        return;
    }
    switch (Message.WParam) {
    case UNLHA_NOTIFY_DONE:
        setProgress(0);
        break;
    case UNLHA_NOTIFY_PROGRESS: {
        const auto *info = reinterpret_cast<const ExtractingInfo *>(Message.LParam);
        // A size of 0 has no percentage: the bar keeps what it shows.
        if (info != nullptr && info->FileSize != 0) {
            setProgress(percentDone(*info));
        }
        break;
    }
    default:
        break;
    }
    Message.Result = 0;
}

// The library holds the thread while it works, so no event loop would paint a scheduled
// update: the bar is painted at once.
void TForm1::setProgress(int percent)
{
    if (ProgressBar1->value() == percent) {
        return;
    }
    ProgressBar1->setValue(percent);
    ProgressBar1->repaint();
}

// --- commands ---

std::unique_ptr<TkxArchieverLZH> TForm1::createArchiver()
{
    return std::make_unique<TkxArchieverLZH>(this);
}

// The common ending of the archive commands, once the archiver is freed.
void TForm1::showReport(const QString &AMsg)
{
    Memo1->clear();
    Memo1->setPlainText(AMsg);
}

void TForm1::Button1Click()
{
    const QString ExePath = app::exePath();
    // Multi-select stays on for the rest of the run; the default suffix a previous archive
    // chooser left stays too.
    OpenDialog1->multiSelect = true;
    OpenDialog1->initialFolder = ExePath + kSampleFolder;
    OpenDialog1->nameFilters.clear();
    OpenDialog1->fileName.clear();
    if (!m_dialogs.execute(*OpenDialog1)) {
        return;
    }
    QString AMsg;
    {
        QStringList SrcPathList = OpenDialog1->files;
        const auto archiver = createArchiver();
        archiver->PackFiles(
            SrcPathList, ExePath + app::joinedName(kFilesArchiveFolder, kFilesArchiveName), AMsg);
    }
    showReport(AMsg);
}

void TForm1::Button2Click()
{
    const QString ExePath = app::exePath();
    QString Folder = ExePath + kSampleFolder;
    bool chosen = false;
    if (hasFolderPickingFileDialog(m_dialogs.systemVersion())) {
        const auto picker = std::make_unique<QFileDialog>(); // without owner
        picker->setFileMode(QFileDialog::Directory);         // picks folders; the folder must exist
        picker->setOptions(QFileDialog::ShowDirsOnly);
        picker->setDirectory(Folder);
        if (const auto picked = m_dialogs.pickFolder(*picker)) {
            repaint(); // the area the dialog covered, before the library holds the thread
            Folder = *picked;
            chosen = true;
        }
    } else if (const auto picked = m_dialogs.browseForFolder(kBrowseForFolderCaption, Folder)) {
        repaint();
        Folder = *picked;
        chosen = true;
    }
    if (!chosen) {
        return;
    }
    QString AMsg;
    {
        const auto archiver = createArchiver();
        archiver->PackFiles(
            Folder, ExePath + app::joinedName(kFolderArchiveFolder, kFolderArchiveName), AMsg);
    }
    showReport(AMsg);
}

// The archive chooser of Button3 and Button4; multi-select stays as Button1 left it.
void TForm1::prepareArchiveChooser(const QString &ExePath)
{
    OpenDialog1->initialFolder = app::withoutTrailingDelimiter(ExePath);
    OpenDialog1->defaultSuffix = kArchiveSuffix;
    OpenDialog1->nameFilters = QStringList{kArchiveFilter};
    OpenDialog1->fileName.clear();
}

void TForm1::Button3Click()
{
    const QString ExePath = app::exePath();
    prepareArchiveChooser(ExePath);
    if (!m_dialogs.execute(*OpenDialog1)) {
        return;
    }
    QString AMsg;
    {
        const auto archiver = createArchiver();
        archiver->UnPackFiles(OpenDialog1->fileName, ExePath + kExtractFolder, AMsg);
    }
    showReport(AMsg);
}

void TForm1::Button4Click()
{
    prepareArchiveChooser(app::exePath());
    if (!m_dialogs.execute(*OpenDialog1)) {
        return;
    }
    const QString archive = OpenDialog1->fileName;
    QString AMsg;
    {
        const auto archiver = createArchiver();
        archiver->MakeSFX(archive, archiver::PathFolder(archive) + kSfxName, kAutoRunName, AMsg);
    }
    showReport(AMsg);
}

void TForm1::Button5Click()
{
    const auto archiver = createArchiver();
    m_dialogs.showMessage(this, archiver->GetVersion());
}
