// window_test.cpp - the main window without its commands: the components found by name,
// their geometry at the designed size and after a resize, captions, window settings, tab
// order and initial state; and WndProc, reached through the platform layer the way the
// archiver library reaches it, as a table of notifications and the bar they leave.
#include "Unit1.h"
#include "fake_library_client.h"
#include "kxArchieverLZH.h"
#include "window_test_support.h"

#include "platform/messages.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(QRect)

namespace {

constexpr QSize kDesignedSize(334, 294);
// Larger than the designed size in both directions, by 166 and 106 pixels, so a component that
// follows only one of them is found out.
constexpr QSize kResizedSize(500, 400);

} // namespace

// The fake library lasts for the whole run, because the notification message is registered once at
// the start. The form is made anew for each test and each row of a table, so no row sees a bar or
// size left by another.
class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void componentGeometry_data();
    void componentGeometry();
    void captions_data();
    void captions();
    void windowSettings();
    void initialState();
    void tabOrderRunsFromTheReportThroughTheButtons();

    void notifications_data();
    void notifications();
    void procedureFollowsTheNativeWindow();

private:
    std::intptr_t send(std::uint32_t message, std::uintptr_t kind, const ExtractingInfo *info);

    std::unique_ptr<fakeunlha::Client> m_fake;
    apptest::ScriptedDialogs m_dialogs;
    // Declared after m_dialogs, which it uses by reference, so it is destroyed first even when
    // cleanup() has not run.
    std::unique_ptr<TForm1> m_form;
};

void WindowTest::initTestCase()
{
    // The first archiver that loads the library registers the notification message.
    m_fake = std::make_unique<fakeunlha::Client>();
    // `owner` must come before the archiver: locals are destroyed in reverse, so the archiver
    // leaves its parent first. The other way round, the parent would delete an object that lives
    // on the stack.
    QWidget owner;
    TkxArchieverLZH registering(&owner);
    // ArcExtractMsg stays set after this archiver is gone, and the WndProc tests below depend on
    // it.
    QVERIFY(ArcExtractMsg >= platform::kFirstRegisteredMessage);
}

void WindowTest::init()
{
    m_form = std::make_unique<TForm1>(m_dialogs);
}

void WindowTest::cleanup()
{
    m_form.reset();
}

// --- layout ---

void WindowTest::componentGeometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("designed");
    QTest::addColumn<QRect>("resized"); // at 500 x 400

    QTest::newRow("Panel1 keeps its height at the top")
        << "Panel1"
        << "Form1" << QRect(0, 0, 334, 138) << QRect(0, 0, 500, 138);
    // The height is what the two panels leave: 294 - 138 - 26 = 130 as designed and 400 - 138 - 26
    // = 236 after the resize.
    QTest::newRow("Memo1 takes the rest")
        << "Memo1"
        << "Form1" << QRect(0, 138, 334, 130) << QRect(0, 138, 500, 236);
    // The top edge follows the window's lower edge: 294 - 26 = 268, then 400 - 26 = 374.
    QTest::newRow("Panel2 keeps its height at the bottom")
        << "Panel2"
        << "Form1" << QRect(0, 268, 334, 26) << QRect(0, 374, 500, 26);
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("Button%1").arg(i + 1);
        // Buttons 25 high at steps of 26 leave one pixel between them. The fifth starts at 4 + 26
        // * 4 = 108 and ends at 133, inside the panel's 138.
        const QRect place(40, 4 + 26 * i, 120, 25);
        QTest::newRow(qPrintable(name + " keeps its place")) << name << "Panel1" << place << place;
    }
    // The bar keeps its width of 310 even when the panel around it grows to 500.
    QTest::newRow("ProgressBar1 keeps its place")
        << "ProgressBar1"
        << "Panel2" << QRect(12, 4, 310, 17) << QRect(12, 4, 310, 17);
}

void WindowTest::componentGeometry()
{
    QFETCH(QString, name);
    QFETCH(QString, parentName);
    QFETCH(QRect, designed);
    QFETCH(QRect, resized);

    // The window is shown first so that the layouts have placed the children. Their geometry is
    // relative to the parent, which is why the parent's name is checked as well.
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    auto *component = m_form->findChild<QWidget *>(name);
    QVERIFY(component != nullptr);
    QCOMPARE(component->parentWidget()->objectName(), parentName);
    QCOMPARE(m_form->size(), kDesignedSize);
    QCOMPARE(component->geometry(), designed);

    m_form->resize(kResizedSize);
    // A layout may settle only when events are processed, so this comparison is repeated until it
    // holds or times out.
    QTRY_COMPARE(component->geometry(), resized);
}

void WindowTest::captions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Button1") << "Button1" << QStringLiteral("選択ファイル LZH 圧縮");
    QTest::newRow("Button2") << "Button2" << QStringLiteral("フォルダ LZH 圧縮");
    QTest::newRow("Button3") << "Button3" << QStringLiteral("LZH 解凍");
    QTest::newRow("Button4") << "Button4" << QStringLiteral("自己解凍書庫作成");
    QTest::newRow("Button5") << "Button5" << QStringLiteral("DLL のバージョン");
}

void WindowTest::captions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    // Looked up by object name rather than through the form's member, so a missing or misspelt
    // name fails here too.
    auto *button = m_form->findChild<QPushButton *>(name);
    QVERIFY(button != nullptr);
    QCOMPARE(button->text(), caption);
    // The caption must fit inside the button's frame in the font the window got.
    QVERIFY2(button->fontMetrics().horizontalAdvance(caption) < button->width() - 4,
             qPrintable(QStringLiteral("%1 px wide in %2")
                            .arg(button->fontMetrics().horizontalAdvance(caption))
                            .arg(QFontInfo(button->font()).family())));
}

void WindowTest::windowSettings()
{
    QCOMPARE(m_form->objectName(), QStringLiteral("Form1"));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Form1"));
    const Qt::WindowFlags flags = m_form->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // A window of fixed size has equal minimum and maximum sizes.
    QVERIFY2(m_form->minimumSize() != m_form->maximumSize(), "the border must stay sizeable");

    // This is the family asked for, not the one the system found, so the check also holds where
    // Tahoma is not installed. value(0) gives an empty string for an empty list instead of
    // failing.
    QCOMPARE(m_form->font().families().value(0), QStringLiteral("Tahoma"));
    // pixelSize() is -1 for a font set in points, so this also shows that the size was given in
    // pixels.
    QCOMPARE(m_form->font().pixelSize(), 11);
    QCOMPARE(m_form->Memo1->font().pixelSize(), 11);
    QCOMPARE(m_form->palette().color(QPalette::Window), m_form->palette().color(QPalette::Button));

    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // The available area leaves out task bars and the like, so the centre meant here can differ
    // from that of the full screen.
    const QPoint desktopCentre = m_form->screen()->availableGeometry().center();
    const QPoint offCentre = m_form->frameGeometry().center() - desktopCentre;
    // The sum of both distances may reach 2 pixels, which leaves room for rounding when the sizes
    // are halved.
    QVERIFY2(offCentre.manhattanLength() <= 2,
             qPrintable(
                 QStringLiteral("off the centre by %1, %2").arg(offCentre.x()).arg(offCentre.y())));
}

void WindowTest::initialState()
{
    QPlainTextEdit *memo = m_form->findChild<QPlainTextEdit *>("Memo1");
    QVERIFY(memo != nullptr);
    QCOMPARE(memo->toPlainText(), QStringLiteral("Memo1"));
    QVERIFY(memo->isReadOnly());
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    QProgressBar *bar = m_form->findChild<QProgressBar *>("ProgressBar1");
    QVERIFY(bar != nullptr);
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 0);

    QObject *dialog = m_form->findChild<QObject *>("OpenDialog1");
    QVERIFY(dialog != nullptr);
    // The member and the object found by name must be the same one, not two dialogs.
    QCOMPARE(dialog, m_form->OpenDialog1);
}

void WindowTest::tabOrderRunsFromTheReportThroughTheButtons()
{
    m_form->show();
    // Keyboard focus exists only in the active window, so the window is activated and waited for
    // before any key is sent.
    QApplication::setActiveWindow(m_form.get());
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QCOMPARE(QApplication::focusWidget(), m_form->Memo1);
    // Memo1 has the focus at the start and is listed last, so six Tabs go once round the whole
    // ring.
    const QList<QWidget *> order{m_form->Button1, m_form->Button2, m_form->Button3,
                                 m_form->Button4, m_form->Button5, m_form->Memo1};
    for (QWidget *next : order) {
        // The key goes to whatever has the focus now. A report box that kept Tab for itself would
        // fail at the first step.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

// --- WndProc ---

std::intptr_t WindowTest::send(std::uint32_t message, std::uintptr_t kind,
                               const ExtractingInfo *info)
{
    // winId() creates the native window if there is none yet, so this works although init() never
    // shows the form.
    return platform::sendMessage(static_cast<platform::WindowHandle>(m_form->winId()), message,
                                 kind, reinterpret_cast<std::intptr_t>(info));
}

void WindowTest::notifications_data()
{
    QTest::addColumn<bool>("ours"); // the registered notification message, or another one
    QTest::addColumn<int>("kind");
    QTest::addColumn<uint>("fileSize");
    QTest::addColumn<uint>("writeSize");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");

    QTest::newRow("1 of 3 truncates to 33") << true << 1 << 3u << 1u << 0 << 33;
    QTest::newRow("2 of 3 truncates to 66") << true << 1 << 3u << 2u << 0 << 66;
    // 99.9 is cut, not rounded, so the bar is full only when everything has been written.
    QTest::newRow("999 of 1000 is 99, not 100") << true << 1 << 1000u << 999u << 0 << 99;
    QTest::newRow("all of it is 100") << true << 1 << 200u << 200u << 0 << 100;
    // Starts at 50, so that 0 has to be set and is not just the value left from before.
    QTest::newRow("0 of some is 0") << true << 1 << 7u << 0u << 50 << 0;
    // 0x7FFFFFFF * 100 is about 2.1e11 and does not fit in 32 bits. Computed in a wider type, the
    // quotient is 49.99 and is cut to 49.
    QTest::newRow("sizes near 4 GiB do not overflow")
        << true << 1 << 0xFFFFFFFFu << 0x7FFFFFFFu << 0 << 49;
    // 5 * 100 / 3 is 166, which must be limited to the bar's maximum.
    QTest::newRow("more than all shows as full") << true << 1 << 3u << 5u << 0 << 100;
    // There is no percentage of a size of 0; the bar must stay where it is and no division may
    // take place.
    QTest::newRow("size 0 keeps the bar") << true << 1 << 0u << 0u << 40 << 40;
    QTest::newRow("size 0 with some written keeps the bar") << true << 1 << 0u << 9u << 40 << 40;
    // Read as progress, 2 of 4 would give 50, so a kind handled wrongly shows up against the 40 it
    // started with.
    QTest::newRow("kind 0 leaves the bar") << true << 0 << 4u << 2u << 40 << 40;
    QTest::newRow("kind 2 leaves the bar") << true << 2 << 4u << 2u << 40 << 40;
    QTest::newRow("an unknown kind leaves the bar") << true << 7 << 4u << 2u << 40 << 40;
    QTest::newRow("kind 3 empties the bar") << true << 3 << 4u << 2u << 40 << 0;
    // Uses the kind that would empty the bar, which proves that the message id is tested before
    // the kind.
    QTest::newRow("another message passes untouched") << false << 3 << 4u << 2u << 40 << 40;
    QTest::newRow("another message, progress kind") << false << 1 << 4u << 2u << 40 << 40;
}

void WindowTest::notifications()
{
    QFETCH(bool, ours);
    QFETCH(int, kind);
    QFETCH(uint, fileSize);
    QFETCH(uint, writeSize);
    QFETCH(int, before);
    QFETCH(int, after);

    m_form->ProgressBar1->setValue(before);
    ExtractingInfo info{};
    info.FileSize = fileSize;
    info.WriteSize = writeSize;
    // Another registered name gets an id of its own, so the foreign message differs from ours only
    // in its id.
    const std::uint32_t message =
        ours ? ArcExtractMsg : platform::registerWindowMessage("some other message");
    // The result is 0 whether the window handled the message or not; only the bar tells the two
    // apart.
    QCOMPARE(send(message, static_cast<std::uintptr_t>(kind), &info), std::intptr_t{0});
    QCOMPARE(m_form->ProgressBar1->value(), after);
}

// The procedure is registered under the window's current native handle, follows it when
// the toolkit makes a new native window, and goes with the form.
void WindowTest::procedureFollowsTheNativeWindow()
{
    // destroy() and create() are protected in QWidget, so only a derived class can replace the
    // native window while the form object lives on.
    struct RecreatedForm : TForm1 {
        using TForm1::TForm1;
        void recreateNativeWindow()
        {
            destroy();
            create();
        }
    };
    auto form = std::make_unique<RecreatedForm>(m_dialogs);
    const auto first = static_cast<platform::WindowHandle>(form->winId());
    form->ProgressBar1->setValue(40);
    form->recreateNativeWindow();
    const auto second = static_cast<platform::WindowHandle>(form->winId());
    // With equal handles the messages below would prove nothing.
    QVERIFY(second != first);

    // The old handle no longer leads to the form, so the bar keeps its 40. A done notification
    // needs no sizes, hence the 0 in place of an info pointer.
    platform::sendMessage(first, ArcExtractMsg, UNLHA_NOTIFY_DONE, 0);
    QCOMPARE(form->ProgressBar1->value(), 40);
    platform::sendMessage(second, ArcExtractMsg, UNLHA_NOTIFY_DONE, 0);
    QCOMPARE(form->ProgressBar1->value(), 0);

    form.reset();
    ExtractingInfo info{};
    info.FileSize = 2;
    info.WriteSize = 1;
    // With the form gone the message must find no procedure and return 0. A procedure left
    // registered would run on a destroyed form.
    QCOMPARE(platform::sendMessage(second, ArcExtractMsg, UNLHA_NOTIFY_PROGRESS,
                                   reinterpret_cast<std::intptr_t>(&info)),
             std::intptr_t{0});
}

// Widgets need a full application object with a GUI, which this main creates.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
