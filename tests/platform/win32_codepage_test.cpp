// win32_codepage_test.cpp - the ANSI code page on Windows, run with code page 932 (wine-run.sh
// sets the Japanese locale): UTF-8 and UTF-16 both ways, characters the code page lacks,
// undefined bytes, and cuts that never split a double-byte character, whose trail byte may
// be 0x5C, the backslash.
#include "platform/codepage.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Tests of one ANSI code page: they skip where the process runs with another.
template <UINT kCodePage>
class AnsiCodePage : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::GetACP() != kCodePage) {
            GTEST_SKIP() << "the ANSI code page is " << ::GetACP() << ", not " << kCodePage;
        }
    }
};

using CodePage932 = AnsiCodePage<932>;

TEST_F(CodePage932, Utf8AndUtf16GoBothWays)
{
    struct Case {
        const char *utf8;
        const char *ansi;
    };
    const Case cases[] = {
        {"plain.txt", "plain.txt"},
        {"\xE8\xA1\xA8\xE7\xA4\xBA", "\x95\x5C\x8E\xA6"}, // 表示: 0x5C as a trail byte
        {"\xEF\xBD\xB1", "\xB1"},                         // half-width katakana ｱ: one byte
        {"\xE6\x97\xA5\xE6\x9C\xAC/\xE8\xAA\x9E", "\x93\xFA\x96\x7B/\x8C\xEA"}, // 日本/語
    };
    for (const Case &c : cases) {
        std::string ansi;
        EXPECT_TRUE(platform::utf8ToAnsi(c.utf8, ansi)) << c.utf8;
        EXPECT_EQ(ansi, c.ansi) << c.utf8;
        EXPECT_EQ(platform::ansiToUtf8(c.ansi), c.utf8) << c.utf8;
    }
    EXPECT_EQ(platform::ansiToUtf16("\x95\x5C"), u"\u8868");
    EXPECT_EQ(platform::utf16ToAnsi(u"\u8868"), "\x95\x5C");
}

TEST_F(CodePage932, WhatTheCodePageLacksBecomesAQuestionMark)
{
    struct Case {
        const char *utf8;
        const char *ansi;
        const char *why;
    };
    const Case cases[] = {
        {"caf\xC3\xA9", "caf?", "no best fit to 'e'"},
        {"a\xE2\x88\x95"
         "b",
         "a?b", "a division slash is no '/'"},
        {"\xFF", "?", "a byte that is not UTF-8"},
    };
    for (const Case &c : cases) {
        std::string ansi;
        EXPECT_FALSE(platform::utf8ToAnsi(c.utf8, ansi)) << c.why;
        EXPECT_EQ(ansi, c.ansi) << c.why;
    }
    EXPECT_EQ(platform::utf16ToAnsi(u"\xD800x"), "?x") << "an unpaired surrogate";
}

TEST_F(CodePage932, UndefinedBytesBecomeReplacementCharacters)
{
    EXPECT_EQ(platform::ansiToUtf16("a\x81"), u"a\uFFFD") << "a lead byte at the end";
    EXPECT_EQ(platform::ansiToUtf16("\xA0z"), u"\uFFFDz") << "a byte the code page leaves out";
    EXPECT_EQ(platform::ansiToUtf16("\x95\x5C\xFF"), u"\u8868\uFFFD") << "good text is kept";
}

TEST_F(CodePage932, CutsNeverSplitADoubleByteCharacter)
{
    const std::string text = "a\x95\x5C"
                             "b\x93\xFA"; // a表b日
    const std::size_t expected[] = {0, 1, 1, 3, 4, 4, 6, 6};
    for (std::size_t size = 0; size < std::size(expected); ++size) {
        EXPECT_EQ(platform::ansiCharacterBoundary(text, size), expected[size]) << size;
    }
}

// Code page 1252 (run with LZH_WINE_LOCALE=C.UTF-8, see tests/platform/CMakeLists.txt):
// one byte a character, Western letters kept, Japanese lacking.
using CodePage1252 = AnsiCodePage<1252>;

TEST_F(CodePage1252, WesternLettersRoundTripAndJapaneseIsLacking)
{
    std::string ansi;
    EXPECT_TRUE(platform::utf8ToAnsi("caf\xC3\xA9 \xE2\x82\xAC", ansi)); // café €
    EXPECT_EQ(ansi, "caf\xE9 \x80");
    EXPECT_EQ(platform::ansiToUtf8("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_FALSE(platform::utf8ToAnsi("\xE8\xA1\xA8.txt", ansi)); // 表.txt
    EXPECT_EQ(ansi, "?.txt");
    EXPECT_EQ(platform::ansiCharacterBoundary("\x95\x5C"
                                              "a",
                                              1),
              1u)
        << "no lead bytes here";
}

} // namespace
