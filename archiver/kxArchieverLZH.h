// kxArchieverLZH.h - the archiver component's Qt face: the logic is core::Archiver; this
// class adds the QObject ownership (the owner, a window, owns it as a child), the owner's
// native window (created on demand) and QString/QStringList text.
#pragma once

#include "core/archiver.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

class TkxArchieverLZH : public QObject {
    Q_OBJECT
public:
    // Loads the library and binds it to AOwner's window (created when it has none yet).
    // When the library cannot be loaded the instance stays unbound: every operation
    // returns false and GetVersion returns empty text.
    explicit TkxArchieverLZH(QWidget *AOwner);
    ~TkxArchieverLZH() override;

    // "Ver. " + the library's version with at most two fraction digits and the locale's
    // decimal separator; empty when unbound.
    QString GetVersion();

    // Packs the listed files or folders into DestFile with paths relative to their common
    // folder. A list of two or more entries is rewritten to those relative paths.
    bool PackFiles(QStringList &SrcPathList, const QString &DestFile, QString &AMsg);
    // Packs one file, or a whole folder, into DestPath.
    bool PackFiles(const QString &SrcPath, const QString &DestPath, QString &AMsg);
    // Extracts the archive SrcPath, with its folders, into the folder DestPath.
    bool UnPackFiles(const QString &SrcPath, const QString &DestPath, QString &AMsg);
    // Turns the archive SrcPath into a self-extracting program named after DestPath's name
    // part (or the archive's), adding an auto-run entry naming AutoRunFile when not empty.
    // Throws std::runtime_error naming the path when the auto-run file cannot be created.
    bool MakeSFX(const QString &SrcPath, const QString &DestPath, const QString &AutoRunFile,
                 QString &AMsg);

    // The logic behind this face, for the window's commands.
    core::Archiver &core() { return m_core; }

private:
    core::Archiver m_core;
};

// QString <-> the core's UTF-16 text; both hold UTF-16, so nothing is re-encoded.
core::Text toText(const QString &text);
QString toQString(core::TextView text);
core::TextList toTextList(const QStringList &list);
QStringList toQStringList(const core::TextList &list);
