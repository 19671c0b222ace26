// archiver.h - the archiver component's logic: binds the archiver library loaded at run time
// by the name "UNLHA32.DLL", composes its command lines and returns its report text. The
// faces (TkxArchieverLZH on Qt, the Win32 window) hold one Archiver each and add only their
// text types and their window's handle. One instance serves one piece of work.
#pragma once

#include "core/text.h"

#include <cstdint>
#include <functional>

// Id of the message registered under "wm_arcextract"; 0 until the first construction that
// loads the library registers it, never changed after that.
extern std::uint32_t ArcExtractMsg;

namespace core {

class Archiver {
public:
    // Loads the library. When it loads, `ownerWindow` is asked for the owner's window handle
    // (a face creates its window then), the notification message is registered once per run,
    // the entries are resolved and the library is told to notify that window. When it cannot
    // be loaded the instance stays unbound: every operation returns false without touching
    // AMsg, GetVersion returns "", and loadError() says why.
    explicit Archiver(const std::function<std::uintptr_t()> &ownerWindow);
    ~Archiver();
    Archiver(const Archiver &) = delete;
    Archiver &operator=(const Archiver &) = delete;

    bool bound() const { return FDllHandle != nullptr; }
    // Why the library did not load (UTF-16); "" when it did.
    const Text &loadError() const { return m_loadError; }

    // "Ver. " + the library's version (see versionText); "" when unbound or when the library
    // throws.
    Text GetVersion(TextView decimalSeparator) const;

    // Packs the listed files or folders into DestFile with paths relative to their common
    // folder. A list of two or more entries is rewritten to those relative paths.
    bool PackFiles(TextList &SrcPathList, TextView DestFile, Text &AMsg);
    // Packs one file, or a whole folder, into DestPath.
    bool PackFiles(TextView SrcPath, TextView DestPath, Text &AMsg);
    // Extracts the archive SrcPath, with its folders, into the folder DestPath.
    bool UnPackFiles(TextView SrcPath, TextView DestPath, Text &AMsg);
    // Turns the archive SrcPath into a self-extracting program named after DestPath's name
    // part (or the archive's), adding an auto-run entry naming AutoRunFile when not empty.
    // Throws std::runtime_error (UTF-8 text naming the path and the reason) when the
    // auto-run file cannot be created; no command runs then.
    bool MakeSFX(TextView SrcPath, TextView DestPath, TextView AutoRunFile, Text &AMsg);

private:
    bool RunCommand(TextView CommandLine, Text &AMsg);

    void *FDllHandle = nullptr; // the loaded library; null when unbound
    std::uintptr_t FHandle = 0; // the owner's window; 0 when the library did not load
    Text m_loadError;
};

} // namespace core
