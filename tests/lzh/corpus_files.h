// corpus_files.h - finding and reading the files of the LZH corpus in tests/data: the
// folder comes from $LZH_TEST_DATA (set by CTest), else from the build's default. Header-only.
#pragma once

#include "case_name.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace lzhtest {

// `relative` inside lzh-corpus/.
inline std::string corpusPath(const std::string &relative)
{
    const char *data = std::getenv("LZH_TEST_DATA");
    return std::string(data && *data ? data : LZH_TEST_DATA_DEFAULT) + "/lzh-corpus/" + relative;
}

// The whole file; throws when it cannot be read, so a missing corpus fails loudly.
inline std::vector<std::uint8_t> readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string readText(const std::string &path)
{
    const std::vector<std::uint8_t> bytes = readFile(path);
    return {bytes.begin(), bytes.end()};
}

// A GoogleTest parameter name from a path or description.
inline std::string testName(const std::string &text)
{
    return testsupport::caseName(text);
}

} // namespace lzhtest
