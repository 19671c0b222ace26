// error_display_test.cpp - the application object as the default error display. Button4
// on an archive whose folder cannot take the auto-run file "$" (a folder of that name is
// in the way): the component's exception leaves the click handler, the application shows
// its message in a modal message box, Memo1 stays as it was, no archiver is left, and the
// window goes on working. Runs under the program's own application object.
#include "Unit1.h"
#include "application.h"
#include "fake_library_client.h"
#include "kxArchieverLZH.h"
#include "window_test_support.h"
#include "temp_folder.h"

#include <QDir>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <filesystem>
#include <memory>

namespace {

// What the message box showed; it is closed with its OK button.
struct SeenBox {
    bool shown = false;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

void answerMessageBox(SeenBox &seen)
{
    apptest::whenModalOpens([&seen](QWidget *modal) {
        seen.shown = true;
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (box == nullptr) {
            modal->close();
            return;
        }
        seen.text = box->text();
        seen.icon = box->icon();
        box->button(QMessageBox::Ok) != nullptr ? box->button(QMessageBox::Ok)->click()
                                                : box->reject();
    });
}

} // namespace

class ErrorDisplayTest : public QObject {
    Q_OBJECT
private slots:
    void uncreatableAutoRunFileIsShownAndTheWindowGoesOn();
    void exceptionOfAnyKindIsShown();
};

void ErrorDisplayTest::uncreatableAutoRunFileIsShownAndTheWindowGoesOn()
{
    fakeunlha::Client fake;
    testsupport::TempFolder temp;
    const QString archive = QString::fromStdString(temp.writeFile("x.lzh", "-lh5-"));
    std::filesystem::create_directory(temp.at("$"));
    apptest::ScriptedDialogs dialogs;
    TForm1 form(dialogs);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    SeenBox seen;
    answerMessageBox(seen);
    dialogs.filesAnswer = QStringList{archive};
    QTest::mouseClick(form.Button4, Qt::LeftButton);

    QVERIFY(seen.shown);
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QVERIFY2(seen.text.contains(QString::fromStdString(temp.at("$"))), qPrintable(seen.text));
    QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("Memo1"));
    QVERIFY(fake.state().calls.empty());
    QVERIFY(form.findChildren<TkxArchieverLZH *>().isEmpty());

    // The program goes on: the next commands run as usual.
    fake.state().replies.emplace_back().report = "extracted";
    dialogs.filesAnswer = QStringList{archive};
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("extracted"));
    QTest::mouseClick(form.Button5, Qt::LeftButton);
    QCOMPARE(dialogs.messages, QStringList{"Ver. 2.91"});
}

// Whatever escapes an event handler is shown, not only standard exceptions.
void ErrorDisplayTest::exceptionOfAnyKindIsShown()
{
    QPushButton button;
    connect(&button, &QPushButton::clicked, [] { throw 42; });
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    SeenBox seen;
    answerMessageBox(seen);
    QTest::mouseClick(&button, Qt::LeftButton);
    QVERIFY(seen.shown);
    QVERIFY(!seen.text.isEmpty());
}

int main(int argc, char **argv)
{
    app::Application application(argc, argv);
    ErrorDisplayTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "error_display_test.moc"
