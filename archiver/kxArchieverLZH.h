// kxArchieverLZH.h - the archiver component: binds the archiver library loaded at run time
// by the name "UNLHA32.DLL", composes its command lines and returns its report text.
// One instance serves one piece of work; the owner (a window) owns it as a QObject child.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>

class QWidget;

// Id of the message registered under "wm_arcextract"; 0 until the first construction that
// loads the library registers it, never changed after that.
extern std::uint32_t ArcExtractMsg;

class TkxArchieverLZH : public QObject {
    Q_OBJECT
public:
    // Loads the library and binds it to AOwner's window (created when it has none yet).
    // When the library cannot be loaded the instance stays unbound: every operation
    // returns false and GetVersion returns empty text.
    explicit TkxArchieverLZH(QWidget *AOwner);
    ~TkxArchieverLZH() override;

    // "Ver. " + the library's version with at most two fraction digits; empty when unbound.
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

protected:
    void *FDllHandle = nullptr; // the loaded library; null when unbound

private:
    bool RunCommand(const QString &CommandLine, QString &AMsg);
    static QString QuotePath(const QString &Text);
    static QString GetBasePath(QStringList &List);

    std::uintptr_t FHandle = 0; // the owner's window; 0 when the library did not load
};
