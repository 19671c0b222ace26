// process_child.cpp - the program the Windows process tests start: it writes the folder it
// runs in and each argument it was given, one per line in UTF-8, to child.log in that folder,
// and ends with status 3.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t *text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    wchar_t folder[MAX_PATH] = L"";
    GetCurrentDirectoryW(MAX_PATH, folder);
    std::FILE *log = _wfopen(L"child.log", L"wb");
    if (log == nullptr) {
        return 99;
    }
    std::fprintf(log, "%s\n", utf8(folder).c_str());
    for (int i = 1; i < argc; ++i) {
        std::fprintf(log, "%s\n", utf8(argv[i]).c_str());
    }
    std::fclose(log);
    return 3;
}
