// ascii_test.cpp - toLowerAscii folds A-Z and leaves every other byte as it is, so a CP932 or
// UTF-8 name keeps its multibyte sequences whatever the locale.
#include "platform/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Ascii, FoldsTheLettersAToZOnly)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"UNLHA32.DLL", "unlha32.dll"},
        {"-GR", "-gr"},
        {"@[`{AZaz", "@[`{azaz"},                 // the neighbours of both ranges stay
        {"\x83\x41\x83\x5A", "\x83\x61\x83\x7A"}, // CP932 trail bytes that are letters fold too
        {"\xC3\x84\xC3\x96", "\xC3\x84\xC3\x96"}, // UTF-8 "ÄÖ" is left alone
    };
    for (const auto &c : cases) {
        EXPECT_EQ(platform::toLowerAscii(c.in), c.out) << c.in;
    }
}

TEST(Ascii, LeavesEveryByteAbove0x7FAlone)
{
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const char c = static_cast<char>(byte);
        EXPECT_EQ(platform::toLowerAscii(c), c) << byte;
    }
}

} // namespace
