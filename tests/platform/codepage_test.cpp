// codepage_test.cpp - UTF-16 <-> the ANSI code page (UTF-8 here): Japanese and supplementary
// text both ways whatever the locale, every code point against iconv, and the replacement
// of unpaired surrogates and invalid byte sequences.
#include "platform/codepage.h"

#include "case_name.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <clocale>
#include <string>

namespace {

using namespace std::string_literals;

// Checks the conversion between UTF-16 and UTF-8 in both directions, with fixed samples, a sweep
// over the code points and malformed input. The expected UTF-8 comes from u8 literals through this
// helper, from spelled-out bytes or from iconv, so the two conversions are not just checked
// against each other. Malformed bytes run as parameterised cases that print their label on
// failure. The helper's cast is needed because a u8 literal is char8_t in C++20; it stops at the
// first zero byte, so text with embedded zeros is built another way.
std::string bytes(const char8_t *text)
{
    return std::string(reinterpret_cast<const char *>(text));
}

TEST(CodePage, JapaneseRoundTripsUnderTheCLocale)
{
    std::setlocale(LC_ALL, "C"); // must not matter: the code page is UTF-8 regardless
    const std::u16string text = u"圧縮ファイル\\テスト「ＡＢＣ」.lzh";
    const std::string encoded = bytes(u8"圧縮ファイル\\テスト「ＡＢＣ」.lzh");
    EXPECT_EQ(platform::utf16ToAnsi(text), encoded);
    EXPECT_EQ(platform::ansiToUtf16(encoded), text);
}

TEST(CodePage, SupplementaryCharactersAndZeroBytesSurvive)
{
    // The s suffix keeps the literal's full length; built from a plain pointer, the string would
    // end at the zero and lose the c. The 6 units here (the emoji takes two) become 8 bytes (the
    // emoji takes four).
    const std::u16string text = u"a\U0001F600b\0c"s;
    const std::string encoded = "a\xF0\x9F\x98\x80"
                                "b\0c"s;
    EXPECT_EQ(platform::utf16ToAnsi(text), encoded);
    EXPECT_EQ(platform::ansiToUtf16(encoded), text);
}

// iconv is an independent encoder; UTF-16LE because the code units are stored little-endian.
std::string iconvUtf16ToUtf8(const std::u16string &text)
{
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    // Four bytes per unit is always enough: a unit outside a surrogate pair needs at most 3 bytes,
    // and a pair needs 4 for its 2 units.
    std::string out(text.size() * 4, '\0');
    char *in = const_cast<char *>(reinterpret_cast<const char *>(text.data()));
    std::size_t inLeft = text.size() * 2;
    char *outNext = out.data();
    std::size_t outLeft = out.size();
    // iconv moves the pointers forward and counts outLeft down, so out.size() - outLeft is the
    // number of bytes written.
    const std::size_t rc = iconv(cd, &in, &inLeft, &outNext, &outLeft);
    iconv_close(cd);
    return rc == static_cast<std::size_t>(-1) ? "<iconv failed>"
                                              : out.substr(0, out.size() - outLeft);
}

TEST(CodePage, EveryCodePointMatchesIconvAndRoundTrips)
{
    std::u16string all;
    for (char32_t code = 1; code <= 0x10FFFF; ++code) {
        // Surrogates are not characters and have no valid UTF-8 form, so they would break both the
        // iconv comparison and the round trip.
        if (code >= 0xD800 && code <= 0xDFFF) {
            continue;
        }
        if (code < 0x10000) {
            all.push_back(static_cast<char16_t>(code));
        } else {
            // For U+1F600 the offset is 0xF600: its upper bits, 0x3D, give 0xD83D and its low ten
            // bits, 0x200, give 0xDE00.
            all.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            all.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        }
    }
    const std::string encoded = platform::utf16ToAnsi(all);
    // EXPECT_TRUE on the comparison instead of EXPECT_EQ keeps a failure from printing a text of
    // over two million units.
    EXPECT_TRUE(encoded == iconvUtf16ToUtf8(all)) << "encoding differs from iconv";
    EXPECT_TRUE(platform::ansiToUtf16(encoded) == all) << "decoding does not give the text back";
}

struct EncodeCase {
    std::u16string text;
    std::string expected;
};

TEST(CodePage, UnpairedSurrogatesEncodeAsQuestionMarks)
{
    // The literals are split before the b because a hex escape takes every hex digit that follows:
    // \xD800b would be read as one number.
    const EncodeCase cases[] = {
        {u"a\xD800"
         "b",
         "a?b"}, // lone high
        {u"a\xDC00"
         "b",
         "a?b"},                                      // lone low
        {u"a\xD800", "a?"},                           // high at the end
        {u"\xDC00\xD800", "??"},                      // low before high is no pair
        {u"\xD800\xD83D\xDE00", "?\xF0\x9F\x98\x80"}, // a stray high, then a pair
    };
    for (const EncodeCase &c : cases) {
        EXPECT_EQ(platform::utf16ToAnsi(c.text), c.expected);
    }
}

struct DecodeCase {
    const char *what;
    std::string input;
    std::u16string expected;
};

class InvalidBytes : public testing::TestWithParam<DecodeCase> {};

TEST_P(InvalidBytes, DecodeToReplacementCharacters)
{
    // For E6 E6 97 A5 the second E6 cuts the first one short, which gives one U+FFFD, and then
    // starts a sequence of its own that decodes to U+65E5.
    EXPECT_EQ(platform::ansiToUtf16(GetParam().input), GetParam().expected) << GetParam().what;
}

// One U+FFFD per maximal ill-formed subsequence; the byte that breaks a sequence starts anew.
INSTANTIATE_TEST_SUITE_P(
    Sequences, InvalidBytes,
    testing::Values(DecodeCase{"lone continuation", "a\x80z", u"a\xFFFDz"},
                    DecodeCase{"overlong slash", "\xC0\xAF", u"\xFFFD\xFFFD"},
                    DecodeCase{"overlong three-byte zero", "\xE0\x80\x80", u"\xFFFD\xFFFD\xFFFD"},
                    DecodeCase{"encoded surrogate", "\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},
                    DecodeCase{"past U+10FFFF", "\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
                    DecodeCase{"lead F5", "\xF5\x80", u"\xFFFD\xFFFD"},
                    DecodeCase{"byte FF", "\xFF", u"\xFFFD"},
                    DecodeCase{"truncated at the end", "a\xE6\x97", u"a\xFFFD"},
                    DecodeCase{"truncated four-byte", "\xF0\x9F\x98", u"\xFFFD"},
                    DecodeCase{"broken by ASCII",
                               "\xE6\x97"
                               "A",
                               u"\xFFFD"
                               "A"},
                    DecodeCase{"broken by a new lead", "\xE6\xE6\x97\xA5", u"\xFFFD\x65E5"},
                    DecodeCase{"highest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
                    DecodeCase{"Shift_JIS bytes", "\x93\xFA\x96\x7B", u"\xFFFD\xFFFD\xFFFD\x7B"}),
    testsupport::NameFromWhat());

// Whatever comes in, what comes out is well-formed text: encoding it and decoding again
// changes nothing.
TEST(CodePage, EveryTwoByteInputDecodesToStableText)
{
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const std::string input{static_cast<char>(first), static_cast<char>(second)};
            const std::u16string decoded = platform::ansiToUtf16(input);
            // Two bytes never vanish and never give more than one unit each: "AB" gives two units,
            // C3 84 gives one.
            ASSERT_GE(decoded.size(), 1u);
            ASSERT_LE(decoded.size(), 2u);
            ASSERT_EQ(platform::ansiToUtf16(platform::utf16ToAnsi(decoded)), decoded)
                << first << " " << second;
        }
    }
}

} // namespace

TEST(CodePage, CharacterBoundaryNeverSplitsAUtf8Character)
{
    // The character in the middle covers offsets 1 to 3, so 2 and 3 fall back to 1, while 4 is
    // already a boundary. An offset past the end is cut to the length, 5.
    const std::string text = "a日b"; // 'a', 3 bytes, 'b'
    EXPECT_EQ(platform::ansiCharacterBoundary(text, 0), 0u);
    EXPECT_EQ(platform::ansiCharacterBoundary(text, 1), 1u);
    EXPECT_EQ(platform::ansiCharacterBoundary(text, 2), 1u);
    EXPECT_EQ(platform::ansiCharacterBoundary(text, 3), 1u);
    EXPECT_EQ(platform::ansiCharacterBoundary(text, 4), 4u);
    EXPECT_EQ(platform::ansiCharacterBoundary(text, 99), 5u);
}
