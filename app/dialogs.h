// dialogs.h - the dialogs the window's commands show: the shared file-open dialog, the
// folder choosers and the message box. The commands decide what to ask and what to do with
// the answer; a Dialogs object only shows and answers, so tests can answer in its place.
// QtDialogs is the real one; it blocks in a modal dialog until the user answers.
#pragma once

#include "platform/system.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QFileDialog;
class QWidget;

namespace app {

// The settings of the window's file-open dialog (core::FileOpenSettings, which the commands
// keep and change) as the toolkit takes them: a record with public fields, like
// QStyleOption, whose parent is the window it opens over. nameFilters are Qt name filters
// ("LZH (*.LZH)"); empty shows all files.
class FileOpenDialog : public QObject {
    Q_OBJECT
public:
    explicit FileOpenDialog(QObject *parent = nullptr);

    bool multiSelect = false;
    QString initialFolder;
    QStringList nameFilters;
    QString defaultSuffix;
    QString fileName;
    QStringList files;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Shows `dialog` modally over its parent window. On OK sets its files and fileName and
    // returns true; on cancel returns false and leaves them as they were.
    virtual bool execute(FileOpenDialog &dialog) = 0;

    // Shows a folder-picking file dialog that the caller has set up; the chosen folder, or
    // nothing when the user cancels.
    virtual std::optional<QString> pickFolder(QFileDialog &dialog) = 0;

    // The browse-for-folder dialog of systems that have no folder-picking file dialog,
    // titled `caption`, rooted at the desktop, starting in `startFolder`, without owner.
    // The chosen folder, or nothing when the user cancels.
    virtual std::optional<QString> browseForFolder(const QString &caption,
                                                   const QString &startFolder) = 0;

    // A modal message box showing `text` with an OK button, centred over `owner`.
    virtual void showMessage(QWidget *owner, const QString &text) = 0;

    // The version of the running system; it decides which folder chooser is offered.
    virtual platform::SystemVersion systemVersion() = 0;
};

// The dialogs of the toolkit, shown for real.
class QtDialogs : public Dialogs {
public:
    bool execute(FileOpenDialog &dialog) override;
    std::optional<QString> pickFolder(QFileDialog &dialog) override;
    std::optional<QString> browseForFolder(const QString &caption,
                                           const QString &startFolder) override;
    void showMessage(QWidget *owner, const QString &text) override;
    platform::SystemVersion systemVersion() override;
};

} // namespace app
