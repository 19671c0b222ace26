// window_test_support.h - test support for the window: dialogs that answer from a script
// and remember what they were asked, a helper that answers a real modal dialog from inside
// its own event loop, and the texts the commands build from paths. Header-only.
#pragma once

#include "dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace apptest {

// ExePath as the tests work it out: this program's folder with its trailing '/'.
inline QString exePath()
{
    return QCoreApplication::applicationDirPath() + u'/';
}

// A path in double quotes, as UTF-8: the way it appears in a command line.
inline QByteArray quoted(const QString &path)
{
    return '"' + path.toUtf8() + '"';
}

// The settings a file-open dialog showed with, captured when it was shown.
struct ShownFileOpen {
    bool multiSelect = false;
    QString initialFolder;
    QStringList nameFilters;
    QString defaultSuffix;
    QString fileName;
    QObject *parent = nullptr;
};

// How the folder-picking file dialog was set up when it was shown.
struct ShownFolderPicker {
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QFileDialog::Options options;
    QString directory;
    QWidget *parent = nullptr;
};

struct ShownBrowseForFolder {
    QString caption;
    QString startFolder;
};

// Each answer is given once and then reset to "cancel", so a test scripts exactly the
// dialogs it expects. Every dialog shown is recorded in order of kind.
class ScriptedDialogs : public app::Dialogs {
public:
    std::optional<QStringList> filesAnswer; // nothing = the user cancels
    std::optional<QString> folderAnswer;    // for both folder choosers
    platform::SystemVersion version{6, 0};

    std::vector<ShownFileOpen> fileOpens;
    std::vector<ShownFolderPicker> folderPickers;
    std::vector<ShownBrowseForFolder> browses;
    QStringList messages;
    std::function<void()> whileShowing; // runs inside every dialog, before it answers

    bool execute(app::FileOpenDialog &dialog) override
    {
        fileOpens.push_back({dialog.multiSelect, dialog.initialFolder, dialog.nameFilters,
                             dialog.defaultSuffix, dialog.fileName, dialog.parent()});
        showing();
        const std::optional<QStringList> answer = std::exchange(filesAnswer, std::nullopt);
        if (!answer) {
            return false;
        }
        dialog.files = *answer;
        dialog.fileName = answer->value(0);
        return true;
    }

    std::optional<QString> pickFolder(QFileDialog &dialog) override
    {
        folderPickers.push_back({dialog.fileMode(), dialog.options(),
                                 dialog.directory().absolutePath(), dialog.parentWidget()});
        showing();
        return std::exchange(folderAnswer, std::nullopt);
    }

    std::optional<QString> browseForFolder(const QString &caption,
                                           const QString &startFolder) override
    {
        browses.push_back({caption, startFolder});
        showing();
        return std::exchange(folderAnswer, std::nullopt);
    }

    void showMessage(QWidget *, const QString &text) override
    {
        messages.push_back(text);
        showing();
    }

    platform::SystemVersion systemVersion() override { return version; }

private:
    void showing()
    {
        if (whileShowing) {
            whileShowing();
        }
    }
};

// Calls `answer` with the next modal dialog that opens, from inside that dialog's event
// loop; `answer` must close it. Gives up after `timeoutMs` (the dialog never opened).
inline void whenModalOpens(std::function<void(QWidget *)> answer, int timeoutMs = 10000)
{
    auto *poll = new QTimer(qApp);
    auto waited = std::make_shared<int>(0);
    constexpr int kIntervalMs = 10;
    QObject::connect(poll, &QTimer::timeout, poll,
                     [poll, waited, answer = std::move(answer), timeoutMs] {
                         QWidget *modal = QApplication::activeModalWidget();
                         if (modal != nullptr && modal->isVisible()) {
                             poll->stop();
                             poll->deleteLater();
                             answer(modal);
                         } else if ((*waited += kIntervalMs) >= timeoutMs) {
                             poll->stop();
                             poll->deleteLater();
                         }
                     });
    poll->start(kIntervalMs);
}

} // namespace apptest
