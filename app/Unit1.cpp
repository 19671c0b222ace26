// Unit1.cpp - the main window: its layout (designed at 96 dpi, sizes in pixels), the
// progress display driven by WndProc, and the five commands. Each command asks for its
// input, runs one operation on an archiver instance it owns for that command alone, frees
// it, and shows the report text; the operations' Boolean results are not used.
#include "Unit1.h"

#include "application.h"
#include "dialogs.h"
#include "kxArchieverLZH.h"

#include "unlha32.h"

#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// The default handling of a message this window does not know: result 0.
void DefaultWndProc(TMessage &Message)
{
    Message.Result = 0;
}

QRect toQRect(const core::layout::Rect &place)
{
    return QRect(place.left, place.top, place.width, place.height);
}

// Tahoma at 11 pixels (8 points at 96 dpi). Where Tahoma is missing, the Japanese UI font
// takes its place for every character, as the platform's font linking supplies Tahoma's
// Japanese glyphs: the toolkit's own substitute (DejaVu Sans) is wide enough that the
// longest caption would touch its button's border.
QFont designedFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Noto Sans CJK JP")});
    font.setPixelSize(core::layout::kFontPixelSize);
    return font;
}

// The toolkit's name filter for a filter entry: "LZH (*.LZH)".
QStringList nameFilters(const std::vector<core::FileFilter> &filters)
{
    QStringList names;
    for (const core::FileFilter &filter : filters) {
        names << QStringLiteral("%1 (%2)").arg(toQString(filter.name), toQString(filter.pattern));
    }
    return names;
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
    setObjectName(toQString(core::layout::kCaption));
    setWindowTitle(toQString(core::layout::kCaption));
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

    resize(core::layout::kClientWidth, core::layout::kClientHeight);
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
    Panel1->setFixedHeight(core::layout::kTopPanelHeight);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameShape(QFrame::NoFrame);
    Panel2->setFixedHeight(core::layout::kBottomPanelHeight);
}

void TForm1::createButtons()
{
    const auto &buttons = core::layout::kButtons;
    Button1 = createButton(buttons[0], &TForm1::Button1Click);
    Button2 = createButton(buttons[1], &TForm1::Button2Click);
    Button3 = createButton(buttons[2], &TForm1::Button3Click);
    Button4 = createButton(buttons[3], &TForm1::Button4Click);
    Button5 = createButton(buttons[4], &TForm1::Button5Click);
}

// A button of the column in Panel1; it keeps its place when the window is resized. A click
// runs `handler`; what the handler throws goes to the error display.
QPushButton *TForm1::createButton(const core::layout::ButtonLayout &layout,
                                  void (TForm1::*handler)())
{
    auto *button = new QPushButton(toQString(layout.caption), Panel1);
    button->setObjectName(QString::fromLatin1(layout.name));
    button->setGeometry(toQRect(layout.place));
    connect(button, &QPushButton::clicked, this,
            [this, handler] { app::runShowingErrors([this, handler] { (this->*handler)(); }); });
    return button;
}

void TForm1::createReportBox()
{
    Memo1 = new QPlainTextEdit(toQString(core::layout::kMemoInitialText), this);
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
    ProgressBar1->setGeometry(toQRect(core::layout::kProgressBarPlace));
    ProgressBar1->setRange(0, core::layout::kProgressMaximum);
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
    if (!core::isArchiverNotification(Message.Msg)) {
        return;
    }
    if (const auto position =
            core::progressAfterMessage(Message.Msg, Message.WParam,
                                       reinterpret_cast<const ExtractingInfo *>(Message.LParam))) {
        setProgress(*position);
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

// OpenDialog1 shows the settings the commands keep; the chosen files come back from it.
bool TForm1::showFileOpen(core::FileOpenSettings &dialog)
{
    OpenDialog1->multiSelect = dialog.multiSelect;
    OpenDialog1->initialFolder = toQString(dialog.initialFolder);
    OpenDialog1->nameFilters = nameFilters(dialog.filters);
    OpenDialog1->defaultSuffix = toQString(dialog.defaultSuffix);
    OpenDialog1->fileName = toQString(dialog.fileName);
    if (!m_dialogs.execute(*OpenDialog1)) {
        return false;
    }
    dialog.files = toTextList(OpenDialog1->files);
    dialog.fileName = toText(OpenDialog1->fileName);
    return true;
}

std::optional<core::Text> TForm1::pickFolder(const core::Text &folder)
{
    const auto picker = std::make_unique<QFileDialog>(); // without owner
    picker->setFileMode(QFileDialog::Directory);         // picks folders; the folder must exist
    picker->setOptions(QFileDialog::ShowDirsOnly);
    picker->setDirectory(toQString(folder));
    if (const auto picked = m_dialogs.pickFolder(*picker)) {
        return toText(*picked);
    }
    return std::nullopt;
}

std::optional<core::Text> TForm1::browseForFolder(core::TextView caption, const core::Text &folder)
{
    if (const auto picked = m_dialogs.browseForFolder(toQString(caption), toQString(folder))) {
        return toText(*picked);
    }
    return std::nullopt;
}

platform::SystemVersion TForm1::systemVersion()
{
    return m_dialogs.systemVersion();
}

void TForm1::repaintNow()
{
    repaint();
}

// The window owns the instance as a child; the shared pointer frees it when the command
// lets it go.
std::shared_ptr<core::Archiver> TForm1::createArchiver()
{
    const auto archiver = std::make_shared<TkxArchieverLZH>(this);
    return std::shared_ptr<core::Archiver>(archiver, &archiver->core());
}

void TForm1::showReport(const core::Text &report)
{
    Memo1->clear();
    Memo1->setPlainText(toQString(report));
}

void TForm1::showMessage(const core::Text &text)
{
    m_dialogs.showMessage(this, toQString(text));
}

core::Text TForm1::decimalSeparator()
{
    return toText(QLocale().decimalPoint());
}
