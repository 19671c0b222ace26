// commands_test.cpp - the five buttons end to end: clicked by name, their dialogs answered
// by a script, the archiver component running against the fake library beside this
// program. Checked: the command lines the library received (bytes), the report in Memo1,
// the settings the shared file-open dialog showed with and keeps, cancelling, the progress
// bar painted while the library holds the thread, and no archiver instance left behind.
#include "Unit1.h"
#include "dialogs.h"
#include "fake_library_client.h"
#include "kxArchieverLZH.h"
#include "temp_folder.h"
#include "window_test_support.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <filesystem>
#include <memory>

namespace {

using apptest::exePath;
using apptest::quoted;

namespace fs = std::filesystem;

const QByteArray kPackHead = "a -a1 -r2 -x1 -l1 -jp0 -n1 ";
const QByteArray kExtractHead = "e -a1 -r2 -x1 -jp0 -c1 -m1 -n1 ";

// Records ProgressBar1's value each time it is painted, and every value it takes.
class BarWatcher : public QObject {
public:
    explicit BarWatcher(QProgressBar *bar) : m_bar(bar)
    {
        bar->installEventFilter(this);
        connect(bar, &QProgressBar::valueChanged, this, [this](int v) { values.push_back(v); });
    }
    QList<int> painted; // consecutive repeats folded
    QList<int> values;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_bar && event->type() == QEvent::Paint &&
            (painted.isEmpty() || painted.back() != m_bar->value())) {
            painted.push_back(m_bar->value());
        }
        return false;
    }

private:
    QProgressBar *m_bar;
};

// A form that notes, at every message, how often the form itself has been painted.
class ObservedForm : public TForm1 {
public:
    using TForm1::TForm1;
    int paints = 0;
    QList<int> paintsAtMessages;

    void WndProc(TMessage &Message) override
    {
        paintsAtMessages.push_back(paints);
        TForm1::WndProc(Message);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        TForm1::paintEvent(event);
    }
};

} // namespace

class CommandsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void packChosenFiles_data();
    void packChosenFiles();
    void packChosenFolder_data();
    void packChosenFolder();
    void extractChosenArchive();
    void makeSelfExtractingArchive();
    void showVersion();
    void fileDialogKeepsSettingsBetweenCommands();
    void cancelTouchesNothing_data();
    void cancelTouchesNothing();
    void libraryExceptionLeavesItsReport();
    void barIsPaintedWhileTheLibraryHoldsTheThread();
    void confirmedFolderRepaintsBeforeTheLibraryRuns();

private:
    void click(const char *name);
    QByteArray sent(std::size_t index) const;
    fakeunlha::Reply &reply(const char *report);
    void verifyNoArchiverLeft();

    std::unique_ptr<fakeunlha::Client> m_fake;
    std::unique_ptr<apptest::ScriptedDialogs> m_dialogs;
    std::unique_ptr<ObservedForm> m_form;
    std::unique_ptr<testsupport::TempFolder> m_temp;
    QString m_tmp; // the temporary folder, as text without a trailing '/'
};

void CommandsTest::initTestCase()
{
    QVERIFY2(QDir(exePath() + "AAA").exists(), "the build makes AAA beside the test programs");
}

void CommandsTest::init()
{
    m_fake = std::make_unique<fakeunlha::Client>();
    m_dialogs = std::make_unique<apptest::ScriptedDialogs>();
    m_form = std::make_unique<ObservedForm>(*m_dialogs);
    m_temp = std::make_unique<testsupport::TempFolder>();
    m_tmp = QString::fromStdString(m_temp->path().string());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void CommandsTest::cleanup()
{
    m_form.reset();
    m_temp.reset();
    m_dialogs.reset();
    m_fake.reset();
}

void CommandsTest::click(const char *name)
{
    auto *button = m_form->findChild<QPushButton *>(QString::fromLatin1(name));
    QVERIFY2(button != nullptr, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

QByteArray CommandsTest::sent(std::size_t index) const
{
    const auto &calls = m_fake->state().calls;
    return index < calls.size() ? QByteArray::fromStdString(calls[index].commandLine)
                                : QByteArray("<no call>");
}

fakeunlha::Reply &CommandsTest::reply(const char *report)
{
    fakeunlha::Reply &next = m_fake->state().replies.emplace_back();
    next.report = report;
    return next;
}

// Every command frees its archiver before it ends.
void CommandsTest::verifyNoArchiverLeft()
{
    QVERIFY(m_form->findChildren<TkxArchieverLZH *>().isEmpty());
}

// --- the five commands ---

void CommandsTest::packChosenFiles_data()
{
    QTest::addColumn<QStringList>("chosen"); // relative to the temporary folder
    QTest::addColumn<QString>("base");       // relative to it too
    QTest::addColumn<QByteArray>("files");   // the end of the command line

    QTest::newRow("several files: relative to their folder")
        << QStringList{"d/a.txt", "d/b.txt"} << "d/" << QByteArray(R"("a.txt" "b.txt" )");
    QTest::newRow("one file: packed alone by name")
        << QStringList{"d/a.txt"} << "d/" << QByteArray(R"("a.txt")");
    QTest::newRow("files in sub-folders: the common folder is the base")
        << QStringList{"d/x/a", "d/y/b"} << "d/" << QByteArray(R"("x/a" "y/b" )");
    QTest::newRow("Japanese names go as UTF-8")
        << QStringList{QStringLiteral("資料/日本語.txt"), QStringLiteral("資料/表/b.csv")}
        << QStringLiteral("資料/") << QStringLiteral(R"("日本語.txt" "表/b.csv" )").toUtf8();
}

void CommandsTest::packChosenFiles()
{
    QFETCH(QStringList, chosen);
    QFETCH(QString, base);
    QFETCH(QByteArray, files);

    QStringList paths;
    for (const QString &name : chosen) {
        paths << m_tmp + u'/' + name;
    }
    m_dialogs->filesAnswer = paths;
    reply("圧縮しました");
    click("Button1");

    QCOMPARE(m_dialogs->fileOpens.size(), std::size_t{1});
    const apptest::ShownFileOpen &shown = m_dialogs->fileOpens[0];
    QVERIFY(shown.multiSelect);
    QCOMPARE(shown.initialFolder, exePath() + "AAA");
    QVERIFY(shown.nameFilters.isEmpty());
    QCOMPARE(shown.fileName, QString());
    QCOMPARE(shown.parent, m_form.get());

    QCOMPARE(sent(0), kPackHead + quoted(exePath() + "TEST_A/TestA.LZH") + ' ' +
                          quoted(m_tmp + u'/' + base) + ' ' + files);
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("圧縮しました"));
    QCOMPARE(m_form->OpenDialog1->files, paths);
    verifyNoArchiverLeft();
}

void CommandsTest::packChosenFolder_data()
{
    QTest::addColumn<int>("systemMajor");
    QTest::newRow("folder-picking file dialog from version 6") << 6;
    QTest::newRow("browse-for-folder dialog before version 6") << 5;
}

void CommandsTest::packChosenFolder()
{
    QFETCH(int, systemMajor);
    m_dialogs->version = {systemMajor, 1};
    const QString folder = m_tmp + QStringLiteral("/フォルダ");
    QVERIFY(QDir().mkpath(folder));
    m_dialogs->folderAnswer = folder;
    reply("folder packed");
    click("Button2");

    const QString start = exePath() + "AAA";
    if (systemMajor >= 6) {
        QCOMPARE(m_dialogs->folderPickers.size(), std::size_t{1});
        QVERIFY(m_dialogs->browses.empty());
        const apptest::ShownFolderPicker &picker = m_dialogs->folderPickers[0];
        QCOMPARE(picker.fileMode, QFileDialog::Directory);
        QCOMPARE(picker.options, QFileDialog::Options(QFileDialog::ShowDirsOnly));
        QCOMPARE(picker.directory, start);
        QCOMPARE(picker.parent, nullptr);
    } else {
        QVERIFY(m_dialogs->folderPickers.empty());
        QCOMPARE(m_dialogs->browses.size(), std::size_t{1});
        QCOMPARE(m_dialogs->browses[0].caption, QStringLiteral("フォルダ指定"));
        QCOMPARE(m_dialogs->browses[0].startFolder, start);
    }
    QCOMPARE(sent(0), kPackHead + quoted(exePath() + "TEST_B/TestB.LZH") + ' ' +
                          quoted(folder + u'/') + " *");
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("folder packed"));
    QVERIFY(m_dialogs->fileOpens.empty());
    verifyNoArchiverLeft();
}

void CommandsTest::extractChosenArchive()
{
    const QString archive = m_tmp + QStringLiteral("/書庫.lzh");
    m_dialogs->filesAnswer = QStringList{archive};
    reply("1 ファイルを解凍しました\r\n書庫.lzh\r\n");
    click("Button3");

    QCOMPARE(m_dialogs->fileOpens.size(), std::size_t{1});
    const apptest::ShownFileOpen &shown = m_dialogs->fileOpens[0];
    QVERIFY(!shown.multiSelect);
    QCOMPARE(shown.initialFolder, QCoreApplication::applicationDirPath());
    QCOMPARE(shown.defaultSuffix, QStringLiteral("LZH"));
    QCOMPARE(shown.nameFilters, QStringList{"LZH (*.LZH)"});
    QCOMPARE(shown.fileName, QString());

    QCOMPARE(sent(0), kExtractHead + quoted(archive) + ' ' + quoted(exePath() + "Temp/"));
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("1 ファイルを解凍しました\n書庫.lzh\n"));
    verifyNoArchiverLeft();
}

void CommandsTest::makeSelfExtractingArchive()
{
    const QString archive = QString::fromStdString(m_temp->writeFile("x.lzh", "-lh5-"));
    m_fake->state().snapshotPath = m_temp->at("$");
    reply("added $");
    reply("made ABC.EXE");
    m_dialogs->filesAnswer = QStringList{archive};
    click("Button4");

    QCOMPARE(m_dialogs->fileOpens.size(), std::size_t{1});
    QCOMPARE(m_dialogs->fileOpens[0].nameFilters, QStringList{"LZH (*.LZH)"});
    QCOMPARE(m_dialogs->fileOpens[0].defaultSuffix, QStringLiteral("LZH"));

    QCOMPARE(m_fake->state().calls.size(), std::size_t{2});
    QCOMPARE(sent(0), "a " + quoted(archive) + ' ' + quoted(m_tmp + "/$"));
    QCOMPARE(m_fake->state().calls[0].snapshot.value_or("<none>"),
             std::string("$Command=\"AA1.txt\"\r\n"));
    QCOMPARE(sent(1), "s -gx11 -gw4 " + quoted(archive) + " -x1 -r2 -gr\"ABC.EXE\"");
    QVERIFY(!fs::exists(m_temp->at("$")));
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("made ABC.EXE"));
    verifyNoArchiverLeft();
}

void CommandsTest::showVersion()
{
    m_fake->state().version = 291;
    click("Button5");
    QCOMPARE(m_dialogs->messages, QStringList{"Ver. 2.91"});
    QVERIFY(m_fake->state().calls.empty());
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("Memo1"));
    verifyNoArchiverLeft();
}

// Button1 turns multi-select on for good and empties the filter; the archive choosers set
// the filter and the default suffix, and use only the first of several chosen files.
void CommandsTest::fileDialogKeepsSettingsBetweenCommands()
{
    const QString first = QString::fromStdString(m_temp->writeFile("first.lzh", "1"));
    const QString second = QString::fromStdString(m_temp->writeFile("second.lzh", "2"));

    m_dialogs->filesAnswer = QStringList{first};
    click("Button3");
    m_dialogs->filesAnswer = QStringList{m_tmp + "/a", m_tmp + "/b"};
    click("Button1");
    m_dialogs->filesAnswer = QStringList{first, second};
    click("Button4");

    QCOMPARE(m_dialogs->fileOpens.size(), std::size_t{3});
    const auto &shown = m_dialogs->fileOpens;
    QVERIFY(!shown[0].multiSelect);
    QVERIFY(shown[1].multiSelect);
    QVERIFY(shown[1].nameFilters.isEmpty());
    QCOMPARE(shown[1].defaultSuffix, QStringLiteral("LZH")); // kept from Button3
    QVERIFY(shown[2].multiSelect);                           // kept from Button1
    QCOMPARE(shown[2].nameFilters, QStringList{"LZH (*.LZH)"});
    QCOMPARE(shown[2].fileName, QString()); // emptied again before each use

    // extract, pack, add "$", make the program
    QCOMPARE(m_fake->state().calls.size(), std::size_t{4});
    QCOMPARE(sent(2), "a " + quoted(first) + ' ' + quoted(m_tmp + "/$"));
    QCOMPARE(sent(3), "s -gx11 -gw4 " + quoted(first) + " -x1 -r2 -gr\"ABC.EXE\"");

    QVERIFY(m_form->OpenDialog1->multiSelect);
    QCOMPARE(m_form->OpenDialog1->fileName, first);
    QCOMPARE(m_form->OpenDialog1->files, (QStringList{first, second}));
}

void CommandsTest::cancelTouchesNothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("systemMajor");
    QTest::newRow("Button1") << "Button1" << 6;
    QTest::newRow("Button2, folder-picking file dialog") << "Button2" << 6;
    QTest::newRow("Button2, browse-for-folder dialog") << "Button2" << 5;
    QTest::newRow("Button3") << "Button3" << 6;
    QTest::newRow("Button4") << "Button4" << 6;
}

void CommandsTest::cancelTouchesNothing()
{
    QFETCH(QString, button);
    QFETCH(int, systemMajor);
    m_dialogs->version = {systemMajor, 0};
    m_form->ProgressBar1->setValue(40);

    click(button.toLatin1().constData());

    const std::size_t shown =
        m_dialogs->fileOpens.size() + m_dialogs->folderPickers.size() + m_dialogs->browses.size();
    QCOMPARE(shown, std::size_t{1});
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("Memo1"));
    QCOMPARE(m_form->ProgressBar1->value(), 40);
    // No archiver was made: the library, which does all the writing but for the auto-run
    // file, was never bound to the window nor called.
    QVERIFY(m_fake->state().ownerWindows.empty());
    QVERIFY(m_fake->state().calls.empty());
}

// An exception inside the library is contained by the component; the command shows the
// report the library had written until then.
void CommandsTest::libraryExceptionLeavesItsReport()
{
    reply("half of the report").throwAfterReport = true;
    m_dialogs->filesAnswer = QStringList{m_tmp + "/x.lzh"};
    click("Button3");
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("half of the report"));
    verifyNoArchiverLeft();

    reply("next one");
    m_dialogs->filesAnswer = QStringList{m_tmp + "/x.lzh"};
    click("Button3");
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("next one"));
}

// The notifications arrive while Unlha runs, with no event loop turning: every value the
// bar takes must be painted there and then, in order.
void CommandsTest::barIsPaintedWhileTheLibraryHoldsTheThread()
{
    using N = fakeunlha::Notification;
    reply("done").notifications = {
        N{UNLHA_NOTIFY_ITEM_BEGIN, 100, 0}, N{UNLHA_NOTIFY_PROGRESS, 100, 0},
        N{UNLHA_NOTIFY_PROGRESS, 100, 50},  N{UNLHA_NOTIFY_PROGRESS, 100, 51},
        N{UNLHA_NOTIFY_PROGRESS, 3, 1},     N{UNLHA_NOTIFY_PROGRESS, 0, 0},
        N{UNLHA_NOTIFY_ITEM_END, 3, 3},     N{UNLHA_NOTIFY_PROGRESS, 100, 100},
        N{UNLHA_NOTIFY_DONE, 0, 0},
    };
    m_dialogs->filesAnswer = QStringList{m_tmp + "/x.lzh"};
    BarWatcher watcher(m_form->ProgressBar1);
    watcher.painted.clear();

    m_form->Button3Click(); // straight in: nothing but the command itself runs

    QCOMPARE(watcher.values, (QList<int>{50, 51, 33, 100, 0}));
    // One step of 1 is below what the toolkit repaints on its own. The first 0 is the
    // window's repaint after the dialog closed, before the library ran.
    QCOMPARE(watcher.painted, (QList<int>{0, 50, 51, 33, 100, 0}));
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("done"));
}

// After a confirmed folder choice the window is painted again before the library takes
// the thread, so the area the dialog covered does not stay blank.
void CommandsTest::confirmedFolderRepaintsBeforeTheLibraryRuns()
{
    m_dialogs->folderAnswer = m_tmp;
    int paintsWhileChoosing = -1;
    m_dialogs->whileShowing = [&] { paintsWhileChoosing = m_form->paints; };
    reply("packed").notifications = {fakeunlha::Notification{UNLHA_NOTIFY_ITEM_BEGIN, 1, 0}};

    m_form->Button2Click(); // straight in: no event loop paints on its own

    QCOMPARE(m_form->paintsAtMessages.size(), 1);
    QVERIFY2(m_form->paintsAtMessages[0] > paintsWhileChoosing,
             "the window was not painted between the dialog and the library call");
}

QTEST_MAIN(CommandsTest)
#include "commands_test.moc"
