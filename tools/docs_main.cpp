// docs_main.cpp - lzh_docs: prints the manual page (man), docs/cli.md (markdown) or the bash
// completion (bash), all made from the option table, so the build can install them and a
// test can compare docs/cli.md with what the table gives.
#include "help_text.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    const std::string what = argc == 2 ? argv[1] : "";
    std::string text;
    if (what == "man") {
        text = lzhtool::manPage(LZH_PROGRAM_VERSION);
    } else if (what == "markdown") {
        text = lzhtool::markdownGuide();
    } else if (what == "bash") {
        text = lzhtool::bashCompletion();
    } else {
        std::fputs("usage: lzh_docs man|markdown|bash\n", stderr);
        return 2;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}
