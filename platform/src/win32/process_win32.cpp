// process_win32.cpp - starting programs with CreateProcessW and opened files with the shell's
// default action, waiting for them; the library search of the process narrowed to the system
// folder. No call here searches PATH or the current folder for a program: a path names one
// file.
#include "platform/process.h"

#include "win32_support.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>

namespace platform {

namespace {

using win32::lastError;
using win32::widen;

bool isAbsolute(const std::wstring &path)
{
    return (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
           (path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') &&
            (path[1] == L'\\' || path[1] == L'/'));
}

// The file `path` names, with `\` between its folders: relative paths are taken from
// `workingFolder`, as the started program sees them, not from this process's current folder.
std::wstring pathInFolder(const std::string &path, const std::wstring &workingFolder)
{
    std::wstring file = widen(path);
    if (!isAbsolute(file)) {
        file = workingFolder + L'\\' + file;
    }
    std::replace(file.begin(), file.end(), L'/', L'\\');
    return file;
}

// One argument of a command line, written so that the C runtime's and CommandLineToArgvW's
// splitting give it back unchanged: quoted when it is empty or holds blanks or quotes, each
// quote escaped, and the backslashes before a quote (or before the closing quote) doubled.
void appendArgument(std::wstring &line, const std::wstring &argument)
{
    if (!line.empty()) {
        line += L' ';
    }
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

// Waits for `process` to end and gives its exit code.
int waitForExit(HANDLE process)
{
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return static_cast<int>(code);
}

std::error_code checkFolder(const std::wstring &folder)
{
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return lastError();
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return {ERROR_DIRECTORY, win32::systemErrorCategory()};
    }
    return {};
}

} // namespace

std::error_code runAndWait(const std::string &program, const std::vector<std::string> &arguments,
                           const std::string &workingFolder, int &exitStatus)
{
    const std::wstring folder = widen(workingFolder);
    if (const std::error_code error = checkFolder(folder)) {
        return error;
    }
    const std::wstring file = pathInFolder(program, folder);
    std::wstring line;
    appendArgument(line, file);
    for (const std::string &argument : arguments) {
        appendArgument(line, widen(argument));
    }
    // The child shares this program's standard streams, as a child on POSIX keeps its
    // descriptors; nothing else of ours is inheritable.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT, nullptr, folder.c_str(), &startup, &child)) {
        return lastError();
    }
    CloseHandle(child.hThread);
    exitStatus = waitForExit(child.hProcess);
    CloseHandle(child.hProcess);
    return {};
}

bool isExecutableFile(const std::string &path)
{
    const std::wstring file = widen(path);
    const DWORD attributes = GetFileAttributesW(file.c_str());
    DWORD kind = 0;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           GetBinaryTypeW(file.c_str(), &kind);
}

DesktopAction desktopActionFor(const FileInfo &)
{
    return DesktopAction::Open;
}

// Run and Open alike: the shell knows what each type of file is started with.
std::error_code startAsTheDesktopDoes(DesktopAction, const std::string &file,
                                      const std::string &workingFolder, int &exitStatus)
{
    const std::wstring folder = widen(workingFolder);
    if (const std::error_code error = checkFolder(folder)) {
        return error;
    }
    const std::wstring path = pathInFolder(file, folder);
    SHELLEXECUTEINFOW execute{};
    execute.cbSize = sizeof execute;
    // No "open with" dialog when nothing is registered for the type: that is an error here.
    execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    execute.lpFile = path.c_str();
    execute.lpDirectory = folder.c_str();
    execute.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&execute)) {
        return lastError();
    }
    exitStatus = 0; // when it was handed to a program that was already running
    if (execute.hProcess != nullptr) {
        exitStatus = waitForExit(execute.hProcess);
        CloseHandle(execute.hProcess);
    }
    return {};
}

std::error_code restrictLibrarySearchToSystem()
{
    // The system folder only, for every later load; SetDllDirectoryW(L"") also takes the
    // current folder out of the search of the older calls.
    if (!SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        return lastError();
    }
    SetDllDirectoryW(L"");
    return {};
}

long currentProcessId()
{
    return static_cast<long>(::GetCurrentProcessId());
}

bool processRunning(long id)
{
    if (id <= 0) {
        return false;
    }
    const HANDLE process =
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) {
        return ::GetLastError() == ERROR_ACCESS_DENIED; // it runs, but is not ours to ask
    }
    DWORD exitCode = 0;
    const bool running = ::GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
    ::CloseHandle(process);
    return running;
}

} // namespace platform
