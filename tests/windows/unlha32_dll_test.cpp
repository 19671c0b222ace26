// unlha32_dll_test.cpp - UNLHA32.DLL as a Windows program uses it: loaded by name, its three
// entries bound by their plain names, the demo program's own pack and extract command lines
// in the ANSI code page, the report in the caller's buffer, and the registered notification
// message sent to a window of the calling thread. Runs under wine in both bitnesses.
#include "unlha32.h"
#include "version.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// --- text and files, through the wide calls only ---

std::string ansiOf(const std::wstring &text)
{
    const int size =
        ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

void writeFile(const std::wstring &path, const std::string &content)
{
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << ansiOf(path);
    DWORD written = 0;
    ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    ::CloseHandle(file);
    ASSERT_EQ(written, content.size());
}

// The content of `path`; `found` false when it cannot be opened.
std::string readFile(const std::wstring &path, bool &found)
{
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    found = file != INVALID_HANDLE_VALUE;
    std::string content;
    if (!found) {
        return content;
    }
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        content.append(buffer, got);
    }
    ::CloseHandle(file);
    return content;
}

void removeTree(const std::wstring &path)
{
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") {
                continue;
            }
            const std::wstring child = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(child);
            } else {
                ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(child.c_str());
            }
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(path.c_str());
}

// A folder of its own under %TEMP%, removed afterwards.
class TempFolder {
public:
    TempFolder()
    {
        wchar_t base[MAX_PATH];
        ::GetTempPathW(MAX_PATH, base);
        m_path = std::wstring(base) + L"unlha32-dll-" + std::to_wstring(::GetCurrentProcessId()) +
                 L"-" + std::to_wstring(s_count++);
        ::CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~TempFolder() { removeTree(m_path); }
    const std::wstring &path() const { return m_path; }

private:
    static inline int s_count = 0;
    std::wstring m_path;
};

// --- the library and the window ---

struct Notification {
    int kind;
    std::uint32_t fileSize;
    std::uint32_t writeSize;
    std::string itemName;
    bool onCallingThread; // received on the thread that created the window, not sent across
};

// A hidden window that records every notification it receives.
class NotifiedWindow {
public:
    NotifiedWindow()
    {
        m_message = ::RegisterWindowMessageW(L"" UNLHA_NOTIFY_MESSAGE_NAME);
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &NotifiedWindow::procedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"unlha32_dll_test";
        ::RegisterClassW(&windowClass);
        m_window = ::CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0,
                                     10, 10, nullptr, nullptr, windowClass.hInstance, nullptr);
        ::SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        m_thread = ::GetCurrentThreadId();
    }
    ~NotifiedWindow() { ::DestroyWindow(m_window); }

    UnlhaWindow handle() const { return reinterpret_cast<UnlhaWindow>(m_window); }
    std::vector<Notification> seen;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto *self = reinterpret_cast<NotifiedWindow *>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self != nullptr && message == self->m_message) {
            const auto *info = reinterpret_cast<const ExtractingInfo *>(lParam);
            const bool sameThread = ::GetCurrentThreadId() == self->m_thread && !::InSendMessage();
            self->seen.push_back({static_cast<int>(wParam), info->FileSize, info->WriteSize,
                                  info->ItemName, sameThread});
            return 0;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }

    UINT m_message = 0;
    HWND m_window = nullptr;
    DWORD m_thread = 0;
};

class Library {
public:
    Library() : m_module(::LoadLibraryW(L"UNLHA32.DLL"))
    {
        if (m_module != nullptr) {
            unlha = bind<UnlhaFunction>("Unlha");
            setOwnerWindow = bind<UnlhaSetOwnerWindowFunction>("UnlhaSetOwnerWindow");
            getVersion = bind<UnlhaGetVersionFunction>("UnlhaGetVersion");
        }
    }
    ~Library()
    {
        if (m_module != nullptr) {
            ::FreeLibrary(m_module);
        }
    }
    bool bound() const
    {
        return unlha != nullptr && setOwnerWindow != nullptr && getVersion != nullptr;
    }

    // Runs `command` with a report buffer of `size` bytes; the report comes back in `report`.
    int run(UnlhaWindow window, const std::string &command, std::string &report,
            std::size_t size = UNLHA_REPORT_BUFFER_SIZE)
    {
        std::vector<char> buffer(size + 16, '\x7f'); // bytes past the buffer must stay as they are
        const int result =
            unlha(window, command.c_str(), buffer.data(), static_cast<std::uint32_t>(size));
        for (std::size_t i = size; i < buffer.size(); ++i) {
            EXPECT_EQ(buffer[i], '\x7f') << "written past the buffer at " << i;
        }
        const std::size_t length = strnlen(buffer.data(), size);
        EXPECT_LT(length, size) << "the report is not zero-terminated inside the buffer";
        report.assign(buffer.data(), length);
        return result;
    }

    UnlhaFunction unlha = nullptr;
    UnlhaSetOwnerWindowFunction setOwnerWindow = nullptr;
    UnlhaGetVersionFunction getVersion = nullptr;

private:
    template <typename Function>
    Function bind(const char *name)
    {
        return reinterpret_cast<Function>(
            reinterpret_cast<void *>(::GetProcAddress(m_module, name)));
    }

    HMODULE m_module;
};

// Whether `text` (ANSI code page) ends inside a double-byte character.
bool endsInsideACharacter(const std::string &text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        at += ::IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(text[at])) ? 2 : 1;
    }
    return at > text.size();
}

std::string quoted(const std::wstring &path)
{
    return "\"" + ansiOf(path) + "\"";
}

// The tree the tests pack: a Japanese name whose second byte in code page 932 is 0x5C
// ("表" is 0x95 0x5C), a folder, and a file large enough for several progress messages.
struct Tree {
    std::wstring name;
    std::string content;
};

std::vector<Tree> sampleTree()
{
    std::string large(3 << 20, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<char>((i * 7919) >> 8);
    }
    return {
        {L"readme.txt", "hello from the test\r\n"},
        {L"\u8868\u793a.txt", std::string(5000, 'x')}, // 表示.txt
        {L"folder\\\u65e5\u672c\u8a9e.bin", large},    // folder\日本語.bin
        {L"folder\\empty.dat", ""},
    };
}

void writeTree(const std::wstring &root, const std::vector<Tree> &tree)
{
    ::CreateDirectoryW(root.c_str(), nullptr);
    ::CreateDirectoryW((root + L"\\folder").c_str(), nullptr);
    for (const Tree &file : tree) {
        writeFile(root + L"\\" + file.name, file.content);
    }
}

class DllTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(library.bound()) << "UNLHA32.DLL or one of its entries is missing";
    }

    // The demo program's pack command line for a whole folder ("base\" and "*").
    std::string packCommand(const std::wstring &archive, const std::wstring &folder) const
    {
        return "a -a1 -r2 -x1 -l1 -jp0 -n1 " + quoted(archive) + " " + quoted(folder + L"\\") +
               " *";
    }
    // The demo program's extract command line.
    std::string extractCommand(const std::wstring &archive, const std::wstring &folder) const
    {
        return "e -a1 -r2 -x1 -jp0 -c1 -m1 -n1 " + quoted(archive) + " " + quoted(folder + L"\\");
    }

    Library library;
    NotifiedWindow window;
    TempFolder temp;
};

TEST_F(DllTest, VersionIsTheLibrarysAndTheOwnerWindowIsAccepted)
{
    EXPECT_EQ(library.getVersion(), UNLHA_VERSION);
    EXPECT_EQ(library.setOwnerWindow(0), 1);
}

TEST_F(DllTest, PackAndExtractTheDemosCommandLinesRoundTrip)
{
    const std::vector<Tree> tree = sampleTree();
    writeTree(temp.path() + L"\\src", tree);
    const std::wstring archive = temp.path() + L"\\\u8868.lzh"; // 表.lzh

    std::string report;
    ASSERT_EQ(library.run(window.handle(), packCommand(archive, temp.path() + L"\\src"), report), 0)
        << report;
    bool found = false;
    const std::string bytes = readFile(archive, found);
    ASSERT_TRUE(found) << report;
    ASSERT_GT(bytes.size(), 22u);
    EXPECT_EQ(bytes.substr(2, 3), "-lh") << "not an LZH header";
    for (const Tree &file : tree) {
        const std::wstring leaf = file.name.substr(file.name.rfind(L'\\') + 1);
        EXPECT_NE(report.find(ansiOf(leaf)), std::string::npos)
            << "the report does not name " << ansiOf(leaf) << " in the ANSI code page:\n"
            << report;
    }
    EXPECT_NE(report.find("\r\n"), std::string::npos) << "report lines end with CR LF";

    report.clear();
    const std::wstring target = temp.path() + L"\\out";
    ASSERT_EQ(library.run(window.handle(), extractCommand(archive, target), report), 0) << report;
    for (const Tree &file : tree) {
        const std::string content = readFile(target + L"\\" + file.name, found);
        EXPECT_TRUE(found) << ansiOf(file.name) << "\n" << report;
        EXPECT_TRUE(content == file.content) << ansiOf(file.name) << " differs";
    }
}

// The commands that replace an archive (packing into one that exists, deleting from it) close
// it before the new one takes its name: Windows renames no file over one still open.
TEST_F(DllTest, AnArchiveThatExistsIsUpdatedAndShrunkInPlace)
{
    writeTree(temp.path() + L"\\src", sampleTree());
    const std::wstring archive = temp.path() + L"\\again.lzh";
    std::string report;
    ASSERT_EQ(library.run(0, packCommand(archive, temp.path() + L"\\src"), report), 0) << report;
    writeFile(temp.path() + L"\\src\\readme.txt", "changed\r\n");
    report.clear();
    ASSERT_EQ(library.run(0,
                          "a -jp0 -x1 " + quoted(archive) + " " + quoted(temp.path() + L"\\src\\") +
                              " readme.txt",
                          report),
              0)
        << report;
    EXPECT_NE(report.find("replaced readme.txt"), std::string::npos) << report;
    report.clear();
    ASSERT_EQ(library.run(0, "d " + quoted(archive) + " readme.txt", report), 0) << report;
    report.clear();
    ASSERT_EQ(library.run(0, "l " + quoted(archive), report), 0) << report;
    EXPECT_EQ(report.find("readme.txt"), std::string::npos) << report;
    EXPECT_NE(report.find("empty.dat"), std::string::npos) << report;
}

// `path` with '/' between folders, as a command line may spell it.
std::wstring withSlashes(std::wstring path)
{
    std::replace(path.begin(), path.end(), L'\\', L'/');
    return path;
}

// Report lines show files and members with the system's separators, however the command line
// spelled them and whatever the archive stores; members still go to their folders.
TEST_F(DllTest, ReportLinesShowPathsWithBackslashes)
{
    writeTree(temp.path() + L"\\src", sampleTree());
    const std::wstring archive = temp.path() + L"\\seps.lzh";
    const std::wstring forward = withSlashes(archive);
    const std::string shownArchive = ansiOf(archive);
    std::string report;
    ASSERT_EQ(library.run(0, packCommand(forward, temp.path() + L"\\src"), report), 0) << report;
    EXPECT_NE(report.find("folder\\empty.dat"), std::string::npos) << report;
    EXPECT_NE(report.find(shownArchive + ": 5 added"), std::string::npos) << report;
    EXPECT_EQ(report.find('/'), std::string::npos) << report;

    report.clear();
    ASSERT_EQ(library.run(0, "l " + quoted(forward), report), 0) << report;
    EXPECT_NE(report.find("folder\\empty.dat"), std::string::npos) << report;
    report.clear();
    const std::wstring target = temp.path() + L"\\out";
    ASSERT_EQ(library.run(0, extractCommand(forward, withSlashes(target)), report), 0) << report;
    EXPECT_NE(report.find("extracted folder\\empty.dat"), std::string::npos) << report;
    EXPECT_NE(report.find("into " + ansiOf(target)), std::string::npos) << report;
    bool found = false;
    readFile(target + L"\\folder\\empty.dat", found);
    EXPECT_TRUE(found) << "the member left its folder:\n" << report;

    report.clear();
    ASSERT_EQ(library.run(0, "d " + quoted(forward) + " folder/empty.dat", report), 0) << report;
    EXPECT_NE(report.find("deleted  folder\\empty.dat"), std::string::npos) << report;
    EXPECT_NE(report.find(shownArchive + ": 1 deleted"), std::string::npos) << report;
    report.clear();
    EXPECT_NE(library.run(0, "x " + quoted(temp.path() + L"/src/missing.lzh"), report), 0);
    EXPECT_NE(report.find(ansiOf(temp.path() + L"\\src\\missing.lzh") + ": "), std::string::npos)
        << report;
}

TEST_F(DllTest, NotificationsComeOnTheCallingThreadWithAnsiNames)
{
    writeTree(temp.path() + L"\\src", sampleTree());
    const std::wstring archive = temp.path() + L"\\a.lzh";
    std::string report;
    // -jp0 packs with a worker per processor: their progress must still reach the window
    // from this thread, or SendMessage into this blocked thread would never return.
    ASSERT_EQ(library.run(window.handle(), packCommand(archive, temp.path() + L"\\src"), report), 0)
        << report;
    ASSERT_FALSE(window.seen.empty());
    EXPECT_EQ(window.seen.back().kind, UNLHA_NOTIFY_DONE);
    bool sawJapaneseItem = false;
    for (const Notification &n : window.seen) {
        EXPECT_TRUE(n.onCallingThread) << "kind " << n.kind << " " << n.itemName;
        EXPECT_LE(n.writeSize, n.fileSize);
        if (n.kind == UNLHA_NOTIFY_ITEM_END) {
            EXPECT_EQ(n.writeSize, n.fileSize) << n.itemName;
        }
        sawJapaneseItem = sawJapaneseItem ||
                          n.itemName.find(ansiOf(L"\u65e5\u672c\u8a9e.bin")) != std::string::npos;
    }
    EXPECT_TRUE(sawJapaneseItem) << "no item named in the ANSI code page";

    window.seen.clear();
    ASSERT_EQ(library.run(window.handle(), extractCommand(archive, temp.path() + L"\\out"), report),
              0)
        << report;
    ASSERT_FALSE(window.seen.empty());
    EXPECT_EQ(window.seen.back().kind, UNLHA_NOTIFY_DONE);
    for (const Notification &n : window.seen) {
        EXPECT_TRUE(n.onCallingThread) << "kind " << n.kind << " " << n.itemName;
    }
}

TEST_F(DllTest, SelfExtractingProgramFromTheDemosCommandLines)
{
    // As the window's fourth button does it: the auto-run entry "$" added from the archive's
    // folder, then the s command naming the program.
    writeTree(temp.path() + L"\\src", sampleTree());
    const std::wstring archive = temp.path() + L"\\\u8868.lzh"; // 表.lzh
    std::string report;
    ASSERT_EQ(library.run(window.handle(), packCommand(archive, temp.path() + L"\\src"), report), 0)
        << report;
    const std::wstring autoRun = temp.path() + L"\\$";
    writeFile(autoRun, "$Command=\"readme.txt\"\r\n");
    ASSERT_EQ(library.run(window.handle(), "a " + quoted(archive) + " " + quoted(autoRun), report),
              0)
        << report;
    ::DeleteFileW(autoRun.c_str());

    window.seen.clear();
    const std::string sfx = "s -gx11 -gw4 " + quoted(archive) + " -x1 -r2 -gr\"SETUP.EXE\"";
    ASSERT_EQ(library.run(window.handle(), sfx, report), 0) << report;
    bool found = false;
    const std::string program = readFile(temp.path() + L"\\SETUP.EXE", found);
    ASSERT_TRUE(found) << report;
    EXPECT_EQ(program.substr(0, 2), "MZ") << "not a Windows program";
    ASSERT_FALSE(window.seen.empty());
    EXPECT_EQ(window.seen.back().kind, UNLHA_NOTIFY_DONE);
    for (const Notification &n : window.seen) {
        EXPECT_TRUE(n.onCallingThread) << "kind " << n.kind;
    }

    // The archive inside the program still lists every member and the auto-run entry.
    ASSERT_LE(library.run(0, "l " + quoted(temp.path() + L"\\SETUP.EXE"), report), 1) << report;
    EXPECT_NE(report.find(ansiOf(L"\u65e5\u672c\u8a9e.bin")), std::string::npos) << report;
    EXPECT_NE(report.find("$"), std::string::npos) << report;
}

TEST_F(DllTest, ReportFitsAnyBufferWithoutHalfACharacter)
{
    // Many lines of double-byte names, so that every buffer size cuts somewhere inside one.
    const std::wstring source = temp.path() + L"\\src";
    ::CreateDirectoryW(source.c_str(), nullptr);
    for (int i = 0; i < 40; ++i) {
        writeFile(source + L"\\\u8868\u793a\u30d5\u30a1\u30a4\u30eb" + std::to_wstring(i) + L".txt",
                  std::string(static_cast<std::size_t>(i), 'a'));
    }
    const std::wstring archive = temp.path() + L"\\a.lzh";
    std::string report;
    ASSERT_EQ(library.run(0, packCommand(archive, source), report), 0) << report;
    for (std::size_t size = 1; size <= 400; ++size) {
        library.run(0, "l " + quoted(archive), report, size);
        EXPECT_FALSE(endsInsideACharacter(report)) << "buffer of " << size << " bytes";
    }
}

TEST_F(DllTest, BadCommandLineTouchesNothingAndSaysSo)
{
    std::string report;
    EXPECT_EQ(library.run(window.handle(), "q -no-such-switch", report), UNLHA_BAD_COMMAND_LINE);
    EXPECT_NE(report.find("bad command line"), std::string::npos) << report;
}

} // namespace
