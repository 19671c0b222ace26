// dialogs.cpp - the real dialogs: each is built, shown modally and destroyed within one
// call, so nothing of a dialog outlives the question it asked except what FileOpenDialog
// keeps on purpose.
#include "dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QWidget>

namespace app {

FileOpenDialog::FileOpenDialog(QObject *parent) : QObject(parent) {}

// Copies the record into a box built for this call and copies the answer back only after OK, so
// the early return on cancel leaves the caller's files and fileName untouched.
bool QtDialogs::execute(FileOpenDialog &dialog)
{
    QFileDialog box(qobject_cast<QWidget *>(dialog.parent()));
    box.setAcceptMode(QFileDialog::AcceptOpen);
    box.setFileMode(dialog.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    box.setDirectory(dialog.initialFolder);
    if (!dialog.nameFilters.isEmpty()) {
        box.setNameFilters(dialog.nameFilters);
    }
    box.setDefaultSuffix(dialog.defaultSuffix);
    if (!dialog.fileName.isEmpty()) {
        // Comes after setDirectory because a fileName with a full path, such as the one an earlier
        // OK stored, can move the box to that file's own folder.
        box.selectFile(dialog.fileName);
    }
    if (box.exec() != QDialog::Accepted) {
        return false;
    }
    dialog.files = box.selectedFiles();
    // With several files chosen this is the first; value(0) yields an empty string on an empty
    // list, where first() would be invalid.
    dialog.fileName = dialog.files.value(0);
    return true;
}

std::optional<QString> QtDialogs::pickFolder(QFileDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first();
}

std::optional<QString> QtDialogs::browseForFolder(const QString &caption,
                                                  const QString &startFolder)
{
    const QString folder = QFileDialog::getExistingDirectory(nullptr, caption, startFolder);
    // Cancelling yields an empty string, which becomes nullopt here.
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return folder;
}

void QtDialogs::showMessage(QWidget *owner, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                    owner);
    box.exec();
}

platform::SystemVersion QtDialogs::systemVersion()
{
    // The qualifier is needed: a bare systemVersion() would name this member and recurse
    // endlessly.
    return platform::systemVersion();
}

} // namespace app
