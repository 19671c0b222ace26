// error_display_test.cpp - the default error display. Button4 on an archive whose folder
// cannot take the auto-run file "$" (a folder of that name is in the way): the component's
// exception leaves the click handler, its message is shown in a modal message box, Memo1
// stays as it was, no archiver is left, and the window goes on working. And the application
// object shows what escapes any event handler. Runs under the program's own application
// object.
#include "Unit1.h"
#include "application.h"
#include "fake_library_client.h"
#include "kxArchieverLZH.h"
#include "temp_folder.h"
#include "window_test_support.h"

#include <QDir>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <filesystem>
#include <memory>
#include <stdexcept>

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
    void exceptionFromAnEventHandlerIsShown_data();
    void exceptionFromAnEventHandlerIsShown();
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

// What escapes an event handler reaches the application object, which shows it.
void ErrorDisplayTest::exceptionFromAnEventHandlerIsShown_data()
{
    QTest::addColumn<bool>("standard");
    QTest::addColumn<QString>("text");
    QTest::newRow("a standard exception shows its message") << true << "disk full: /x/$";
    QTest::newRow("any other shows that it happened") << false << "Unknown exception.";
}

void ErrorDisplayTest::exceptionFromAnEventHandlerIsShown()
{
    QFETCH(bool, standard);
    QFETCH(QString, text);
    struct ThrowingWidget : QWidget {
        bool standard = true;
        bool event(QEvent *event) override
        {
            if (event->type() == QEvent::User) {
                standard ? throw std::runtime_error("disk full: /x/$") : throw 42;
            }
            return QWidget::event(event);
        }
    } widget;
    widget.standard = standard;
    SeenBox seen;
    answerMessageBox(seen);
    QEvent event(QEvent::User);
    QCOMPARE(QCoreApplication::sendEvent(&widget, &event), false);
    QVERIFY(seen.shown);
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.icon, QMessageBox::Critical);
}

int main(int argc, char **argv)
{
    app::Application application(argc, argv);
    ErrorDisplayTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "error_display_test.moc"
