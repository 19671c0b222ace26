// unbound_test.cpp - the window when no archiver library can be loaded (this program's
// folder holds none): the archive commands say so in Memo1, with the loader's reason,
// instead of leaving it empty; the version command shows an empty message, and before any archiver has registered the notification message
// nothing sent to the window moves the bar.
#include "Unit1.h"
#include "kxArchieverLZH.h"

#include "core/window_commands.h"
#include "temp_folder.h"
#include "window_test_support.h"

#include "platform/library.h"
#include "platform/messages.h"

#include "unlha32.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QtTest>

class UnboundTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void messagesBeforeRegistrationPassUntouched_data();
    void messagesBeforeRegistrationPassUntouched();
    void archiveCommandsSayTheLibraryIsMissing_data();
    void archiveCommandsSayTheLibraryIsMissing();
    void versionIsAnEmptyMessage();
};

void UnboundTest::initTestCase()
{
    platform::LibraryHandle library = platform::loadLibrary("UNLHA32.DLL");
    platform::freeLibrary(library);
    QVERIFY2(library == nullptr, "a library is reachable from here; these tests need none");
}

void UnboundTest::messagesBeforeRegistrationPassUntouched_data()
{
    QTest::addColumn<uint>("message");
    QTest::addColumn<int>("kind");
    // Id 0 is what ArcExtractMsg holds until registration: it must not count as ours.
    QTest::newRow("id 0, progress") << 0u << int(UNLHA_NOTIFY_PROGRESS);
    QTest::newRow("id 0, done") << 0u << int(UNLHA_NOTIFY_DONE);
    QTest::newRow("the notification's name, done")
        << platform::registerWindowMessage(UNLHA_NOTIFY_MESSAGE_NAME) << int(UNLHA_NOTIFY_DONE);
}

void UnboundTest::messagesBeforeRegistrationPassUntouched()
{
    QFETCH(uint, message);
    QFETCH(int, kind);
    QCOMPARE(ArcExtractMsg, 0u);
    apptest::ScriptedDialogs dialogs;
    TForm1 form(dialogs);
    form.ProgressBar1->setValue(40);
    ExtractingInfo info{};
    info.FileSize = 2;
    info.WriteSize = 1;
    const std::intptr_t result = platform::sendMessage(
        static_cast<platform::WindowHandle>(form.winId()), message,
        static_cast<std::uintptr_t>(kind), reinterpret_cast<std::intptr_t>(&info));
    QCOMPARE(result, std::intptr_t{0});
    QCOMPARE(form.ProgressBar1->value(), 40);
}

void UnboundTest::archiveCommandsSayTheLibraryIsMissing_data()
{
    QTest::addColumn<int>("button");
    for (int button = 1; button <= 4; ++button) {
        QTest::newRow(qPrintable(QStringLiteral("Button%1").arg(button))) << button;
    }
}

void UnboundTest::archiveCommandsSayTheLibraryIsMissing()
{
    QFETCH(int, button);
    testsupport::TempFolder temp;
    // Button4 would make the auto-run file only with a library; the archive exists.
    const QString archive = QString::fromStdString(temp.writeFile("x.lzh", "-lh5-"));
    apptest::ScriptedDialogs dialogs;
    dialogs.filesAnswer = QStringList{archive};
    dialogs.folderAnswer = QString::fromStdString(temp.path().string());
    TForm1 form(dialogs);
    const QList<void (TForm1::*)()> handlers{&TForm1::Button1Click, &TForm1::Button2Click,
                                             &TForm1::Button3Click, &TForm1::Button4Click};
    (form.*handlers[button - 1])();

    const core::Text reason = core::Archiver([] { return std::uintptr_t{0}; }).loadError();
    QVERIFY(!reason.empty());
    QCOMPARE(form.Memo1->toPlainText(),
             toQString(core::missingLibraryReport(reason)).replace("\r\n", "\n"));
    QVERIFY(form.Memo1->toPlainText().startsWith("UNLHA32.DLL"));
    QVERIFY(!QFile::exists(QString::fromStdString(temp.at("$"))));
    QVERIFY(form.findChildren<TkxArchieverLZH *>().isEmpty());
}

void UnboundTest::versionIsAnEmptyMessage()
{
    apptest::ScriptedDialogs dialogs;
    TForm1 form(dialogs);
    form.Button5Click();
    QCOMPARE(dialogs.messages, QStringList{QString()});
    QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("Memo1"));
}

QTEST_MAIN(UnboundTest)
#include "unbound_test.moc"
