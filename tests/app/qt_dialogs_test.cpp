// qt_dialogs_test.cpp - the commands with the real dialogs (the toolkit's own, not the
// platform's native ones): the test finds the modal dialog a button opened, types a path
// into it as a user would, accepts or cancels, and checks what the command then did.
#include "Unit1.h"
#include "dialogs.h"
#include "fake_library_client.h"
#include "temp_folder.h"
#include "window_test_support.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

using apptest::exePath;
using apptest::quoted;

// What the test saw of the dialog it answered.
struct Seen {
    bool answered = false;
    QString className;
    QString title;
    QString directory;
    QStringList nameFilters;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    bool showDirsOnly = false;
    QWidget *parent = nullptr;
    QString text; // a message box's text
    bool hasOk = false;
};

// Puts `typed` into the file dialog's name box and presses Enter, or presses Escape when
// `typed` is empty.
void answerFileDialog(Seen &seen, const QString &typed)
{
    apptest::whenModalOpens([&seen, typed](QWidget *modal) {
        seen.answered = true;
        seen.className = QString::fromLatin1(modal->metaObject()->className());
        seen.title = modal->windowTitle();
        seen.parent = modal->parentWidget();
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (dialog == nullptr) {
            modal->close();
            return;
        }
        seen.directory = dialog->directory().absolutePath();
        seen.nameFilters = dialog->nameFilters();
        seen.fileMode = dialog->fileMode();
        seen.showDirsOnly = dialog->testOption(QFileDialog::ShowDirsOnly);
        auto *nameBox = dialog->findChild<QLineEdit *>("fileNameEdit");
        if (typed.isEmpty() || nameBox == nullptr) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        nameBox->clear();
        // Pasted in one piece: typed key by key, a path into another folder makes the
        // name box's completion select the file there and shorten the text to its bare
        // name, which the dialog then looks for in the folder it shows.
        nameBox->setText(typed);
        QTest::keyClick(nameBox, Qt::Key_Return);
        if (dialog->isVisible()) { // the dialog refused the name: give up on it
            dialog->reject();
        }
    });
}

// The toolkit's browse-for-folder stand-in, as a system before version 6 would get it.
class OlderSystemDialogs : public app::QtDialogs {
public:
    platform::SystemVersion systemVersion() override { return {5, 1}; }
};

} // namespace

class QtDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void extractTypedArchive();
    void extractAddsTheDefaultSuffix();
    void cancelledFileDialogRunsNothing();
    void packTypedFolder();
    void packFolderFromOlderChooser();
    void versionInAMessageBox();

private:
    void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    QByteArray sent(std::size_t index) const;
    void useDialogs(std::unique_ptr<app::QtDialogs> dialogs);

    std::unique_ptr<fakeunlha::Client> m_fake;
    std::unique_ptr<app::QtDialogs> m_dialogs;
    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<testsupport::TempFolder> m_temp;
    QString m_tmp;
};

void QtDialogsTest::initTestCase()
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QVERIFY2(QDir(exePath() + "AAA").exists(), "the build makes AAA beside the test programs");
}

void QtDialogsTest::init()
{
    m_fake = std::make_unique<fakeunlha::Client>();
    m_temp = std::make_unique<testsupport::TempFolder>();
    m_tmp = QString::fromStdString(m_temp->path().string());
    useDialogs(std::make_unique<app::QtDialogs>());
}

void QtDialogsTest::cleanup()
{
    m_form.reset();
    m_dialogs.reset();
    m_temp.reset();
    m_fake.reset();
}

void QtDialogsTest::useDialogs(std::unique_ptr<app::QtDialogs> dialogs)
{
    m_form.reset();
    m_dialogs = std::move(dialogs);
    m_form = std::make_unique<TForm1>(*m_dialogs);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

QByteArray QtDialogsTest::sent(std::size_t index) const
{
    const auto &calls = m_fake->state().calls;
    return index < calls.size() ? QByteArray::fromStdString(calls[index].commandLine)
                                : QByteArray("<no call>");
}

void QtDialogsTest::extractTypedArchive()
{
    const QString archive = QString::fromStdString(m_temp->writeFile("archive.lzh", "-lh5-"));
    m_fake->state().replies.emplace_back().report = "extracted";
    Seen seen;
    answerFileDialog(seen, archive);
    click(m_form->Button3);

    QVERIFY(seen.answered);
    QCOMPARE(seen.className, QStringLiteral("QFileDialog"));
    QCOMPARE(seen.parent, m_form.get());
    QCOMPARE(seen.directory, QCoreApplication::applicationDirPath());
    QCOMPARE(seen.nameFilters, QStringList{"LZH (*.LZH)"});
    QCOMPARE(seen.fileMode, QFileDialog::ExistingFile);
    QCOMPARE(sent(0), "e -a1 -r2 -x1 -jp0 -c1 -m1 -n1 " + quoted(archive) + ' ' +
                          quoted(exePath() + "Temp/"));
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("extracted"));
    QCOMPARE(m_form->OpenDialog1->fileName, archive);
}

// A name typed without extension gets the default suffix LZH.
void QtDialogsTest::extractAddsTheDefaultSuffix()
{
    const QString archive = QString::fromStdString(m_temp->writeFile("backup.LZH", "-lh5-"));
    Seen seen;
    answerFileDialog(seen, m_tmp + "/backup");
    click(m_form->Button3);
    QVERIFY(seen.answered);
    QCOMPARE(sent(0), "e -a1 -r2 -x1 -jp0 -c1 -m1 -n1 " + quoted(archive) + ' ' +
                          quoted(exePath() + "Temp/"));
}

void QtDialogsTest::cancelledFileDialogRunsNothing()
{
    Seen seen;
    answerFileDialog(seen, QString());
    click(m_form->Button1);
    QVERIFY(seen.answered);
    QCOMPARE(seen.fileMode, QFileDialog::ExistingFiles);
    QCOMPARE(seen.directory, exePath() + "AAA");
    QVERIFY(m_fake->state().calls.empty());
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("Memo1"));
}

void QtDialogsTest::packTypedFolder()
{
    const QString folder = m_tmp + QStringLiteral("/写真");
    QVERIFY(QDir().mkpath(folder));
    Seen seen;
    answerFileDialog(seen, folder);
    click(m_form->Button2);

    QVERIFY(seen.answered);
    QCOMPARE(seen.className, QStringLiteral("QFileDialog"));
    QCOMPARE(seen.parent, nullptr);
    QCOMPARE(seen.fileMode, QFileDialog::Directory);
    QVERIFY(seen.showDirsOnly);
    QCOMPARE(seen.directory, exePath() + "AAA");
    QCOMPARE(sent(0), "a -a1 -r2 -x1 -l1 -jp0 -n1 " + quoted(exePath() + "TEST_B/TestB.LZH") + ' ' +
                          quoted(folder + u'/') + " *");
}

void QtDialogsTest::packFolderFromOlderChooser()
{
    useDialogs(std::make_unique<OlderSystemDialogs>());
    Seen seen;
    answerFileDialog(seen, m_tmp);
    click(m_form->Button2);

    QVERIFY(seen.answered);
    QCOMPARE(seen.title, QStringLiteral("フォルダ指定"));
    QCOMPARE(seen.directory, exePath() + "AAA");
    QCOMPARE(sent(0), "a -a1 -r2 -x1 -l1 -jp0 -n1 " + quoted(exePath() + "TEST_B/TestB.LZH") + ' ' +
                          quoted(m_tmp + u'/') + " *");
}

void QtDialogsTest::versionInAMessageBox()
{
    m_fake->state().version = 300;
    Seen seen;
    apptest::whenModalOpens([&seen](QWidget *modal) {
        seen.answered = true;
        seen.parent = modal->parentWidget();
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (box == nullptr) {
            modal->close();
            return;
        }
        seen.text = box->text();
        QAbstractButton *ok = box->button(QMessageBox::Ok);
        seen.hasOk = ok != nullptr;
        if (ok != nullptr) {
            ok->click();
        } else {
            box->reject();
        }
    });
    click(m_form->Button5);
    QVERIFY(seen.answered);
    QCOMPARE(seen.text, QStringLiteral("Ver. 3"));
    QVERIFY(seen.hasOk);
    QCOMPARE(seen.parent, m_form.get());
}

QTEST_MAIN(QtDialogsTest)
#include "qt_dialogs_test.moc"
