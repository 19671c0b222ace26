// program_paths.cpp - ExePath and the fixed names beside the program.
#include "program_paths.h"

#include <QCoreApplication>
#include <QDir>

namespace app {

QString exePath()
{
    return archiver::PathFolder(QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
}

QString withoutTrailingDelimiter(const QString &folder, archiver::PathStyle style)
{
    const QChar delimiter = archiver::folderDelimiter(style);
    if (!folder.endsWith(delimiter)) {
        return folder;
    }
    // A root ("/", "C:\") keeps its delimiter: before it stands nothing, a drive or
    // another delimiter, so the rest would name no folder.
    const QString rest = folder.chopped(1);
    return archiver::PathName(rest, style).isEmpty() ? folder : rest;
}

QString joinedName(const QString &folder, const QString &name, archiver::PathStyle style)
{
    return folder + archiver::folderDelimiter(style) + name;
}

} // namespace app
