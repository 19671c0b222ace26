// unlha_run.cpp - runs command lines through UNLHA32.DLL as a Windows program does: the DLL
// loaded by its name, Unlha called once for each argument (a whole command line, in the ANSI
// code page), each report printed. Exits with the largest result, 99 when the DLL or its
// entry is missing.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    using UnlhaFunction = int(WINAPI *)(HWND, LPCSTR, LPSTR, DWORD);
    HMODULE library = LoadLibraryW(L"UNLHA32.DLL");
    const auto unlha = library == nullptr
                           ? nullptr
                           : reinterpret_cast<UnlhaFunction>(
                                 reinterpret_cast<void *>(GetProcAddress(library, "Unlha")));
    if (unlha == nullptr) {
        std::fprintf(stderr, "cannot load UNLHA32.DLL and its entry Unlha\n");
        return 99;
    }
    std::vector<char> report(64 * 1024);
    int worst = 0;
    for (int i = 1; i < argc; ++i) {
        const int result =
            unlha(nullptr, argv[i], report.data(), static_cast<DWORD>(report.size()));
        std::printf("%s\n", report.data());
        worst = std::max(worst, result);
    }
    return worst;
}
