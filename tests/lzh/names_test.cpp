// names_test.cpp - the name charsets: CP932 both ways (trail byte 0x5C, duplicate codes,
// undefined bytes, the whole table round trip), UTF-8 validity, UTF-16LE, and the
// single-byte Western code pages; name bytes kept where they form no character, and the
// canonical decomposition that tells NFC and NFD names apart.
#include "case_name.h"

#include "lzh/names.h"
#include "lzh/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

struct Cp932Case {
    const char *what;
    Bytes cp932;
    std::string utf8;
};

const Cp932Case kCp932Cases[] = {
    {"kanji", {0x8A, 0xBF, 0x8E, 0x9A}, "漢字"},
    {"trail byte 0x5C stays in its character", {0x95, 0x5C, 0x2E, 0x74}, "表.t"},
    {"half-width katakana", {0xB1, 0xDF}, "ｱﾟ"},
    {"backslash and tilde stay ASCII", {0x5C, 0x7E}, "\\~"},
    {"NEC row 13", {0x87, 0x40}, "①"},
    {"user-defined area", {0xF0, 0x40}, "\xEE\x80\x80"},
    {"lead byte at the end", {'a', 0x95}, "a\xEF\xBF\xBD"},
    {"lead byte before a space keeps the space", {0x81, 0x20}, "\xEF\xBF\xBD "},
    {"undefined single bytes", {0x80, 0xA0, 0xFD}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"undefined pair", {0x85, 0x40}, "\xEF\xBF\xBD@"},
};

class Cp932Decode : public testing::TestWithParam<Cp932Case> {};

TEST_P(Cp932Decode, GivesUtf8)
{
    EXPECT_EQ(lzh::cp932ToUtf8(GetParam().cp932), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Cases, Cp932Decode, testing::ValuesIn(kCp932Cases),
                         testsupport::NameFromWhat());

struct Cp932EncodeCase {
    const char *what;
    std::string utf8;
    Bytes cp932; // empty: not representable
};

const Cp932EncodeCase kEncodeCases[] = {
    {"ASCII with a backslash", "a\\b", {'a', 0x5C, 'b'}},
    {"kanji with a 0x5C trail", "表", {0x95, 0x5C}},
    {"half-width katakana", "ｱ", {0xB1}},
    {"JIS X 0208 before NEC row 13", "≒", {0x81, 0xE0}},
    {"NEC row 13 before the IBM extensions", "Ⅰ", {0x87, 0x54}},
    {"IBM extension before its NEC-selected copy", "ⅰ", {0xFA, 0x40}},
    {"IBM kanji before its NEC-selected copy", "纊", {0xFA, 0x5C}},
    {"a character outside CP932", "é", {}},
    {"a character outside the BMP", "😀", {}},
    {"ill-formed UTF-8", "\xC0\x80", {}},
};

class Cp932Encode : public testing::TestWithParam<Cp932EncodeCase> {};

TEST_P(Cp932Encode, ChoosesTheCodeWindowsChooses)
{
    Bytes out;
    const bool ok = lzh::utf8ToCp932(GetParam().utf8, out);
    EXPECT_EQ(ok, !GetParam().cp932.empty());
    if (ok) {
        EXPECT_EQ(out, GetParam().cp932);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Cp932Encode, testing::ValuesIn(kEncodeCases),
                         testsupport::NameFromWhat());

// Every double-byte code decodes to a character that encodes back to a code of the same
// character: a bad cell in either direction shows up here.
TEST(Cp932Table, EveryCharacterSurvivesARoundTrip)
{
    int mapped = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const Bytes code{static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
            const std::string text = lzh::cp932ToUtf8(code);
            if (text.find("\xEF\xBF\xBD") != std::string::npos)
                continue;
            ++mapped;
            Bytes back;
            ASSERT_TRUE(lzh::utf8ToCp932(text, back)) << std::hex << lead << trail;
            EXPECT_EQ(lzh::cp932ToUtf8(back), text) << std::hex << lead << trail;
        }
    }
    EXPECT_GT(mapped, 9000); // the table is not empty or cut short
}

struct Utf8Case {
    const char *what;
    Bytes bytes;
    bool valid;
};

const Utf8Case kUtf8Cases[] = {
    {"empty", {}, true},
    {"ASCII", bytes("plain.txt"), true},
    {"two three and four bytes", bytes("é日😀"), true},
    {"largest code point", {0xF4, 0x8F, 0xBF, 0xBF}, true},
    {"overlong two bytes", {0xC0, 0x80}, false},
    {"overlong three bytes", {0xE0, 0x80, 0x80}, false},
    {"surrogate", {0xED, 0xA0, 0x80}, false},
    {"beyond U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, false},
    {"lone continuation", {0x80}, false},
    {"cut sequence", {0xE6, 0x97}, false},
    {"CP932 kanji", {0x8A, 0xBF}, false},
};

class Utf8Validity : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Validity, IsDecidedByteExactly)
{
    EXPECT_EQ(lzh::isValidUtf8(GetParam().bytes), GetParam().valid);
    // Decoding never passes ill-formed bytes through.
    EXPECT_TRUE(lzh::isValidUtf8(bytes(lzh::toUtf8(GetParam().bytes, lzh::Charset::Utf8))));
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Validity, testing::ValuesIn(kUtf8Cases),
                         testsupport::NameFromWhat());

// An ill-formed sequence takes its maximal ill-formed subpart: what the code-page conversion
// replaces by one U+FFFD and the fs layer's case folding keeps byte by byte.
TEST(Utf8Decode, TakesWholeCharactersAndMaximalIllFormedSubparts)
{
    const struct {
        Bytes bytes;
        char32_t codePoint;
        std::size_t length;
    } cases[] = {
        {{'a', 'b'}, U'a', 1},
        {{0xC3, 0xA9}, U'é', 2},
        {{0xF0, 0x9F, 0x98, 0x80}, 0x1F600, 4},
        {{0xF4, 0x8F, 0xBF}, lzh::kInvalidUtf8, 3}, // cut: all it has
        {{0xE6, 0x97, 'x'}, lzh::kInvalidUtf8, 2},  // broken by 'x', which is not taken
        {{0xE0, 0x80, 0x80}, lzh::kInvalidUtf8, 1}, // overlong: the lead alone
        {{0xED, 0xA0, 0x80}, lzh::kInvalidUtf8, 1}, // surrogate: the lead alone
        {{0xC3}, lzh::kInvalidUtf8, 1},
        {{0xFF, 0x80}, lzh::kInvalidUtf8, 1},
    };
    for (const auto &c : cases) {
        const lzh::Utf8Char got = lzh::decodeUtf8(c.bytes, 0);
        EXPECT_EQ(got.codePoint, c.codePoint) << testing::PrintToString(c.bytes);
        EXPECT_EQ(got.length, c.length) << testing::PrintToString(c.bytes);
    }
}

TEST(Utf16, DecodesPairsAndReplacesWhatIsBroken)
{
    EXPECT_EQ(lzh::utf16leToUtf8(Bytes{'a', 0, 0x3D, 0xD8, 0x00, 0xDE}), "a😀");
    EXPECT_EQ(lzh::utf16leToUtf8(Bytes{0x00, 0xD8, 'b', 0}), "\xEF\xBF\xBD"
                                                             "b");
    EXPECT_EQ(lzh::utf16leToUtf8(Bytes{'c', 0, 'd'}), "c\xEF\xBF\xBD");
}

TEST(Utf16, EncodesWhatItDecodes)
{
    const std::string text = "日本/ä😀.txt";
    EXPECT_EQ(lzh::utf16leToUtf8(lzh::utf8ToUtf16le(text)), text);
    EXPECT_EQ(lzh::utf8ToUtf16le("\xFF"), (Bytes{0xFD, 0xFF}));
}

TEST(SingleByteCodePages, MapTheHighHalf)
{
    EXPECT_EQ(lzh::toUtf8(Bytes{0x80, 0x81, 0xE9}, lzh::Charset::Windows1252), "€\xEF\xBF\xBDé");
    EXPECT_EQ(lzh::toUtf8(Bytes{0x80, 0xE9}, lzh::Charset::Latin1), "\xC2\x80é");
    EXPECT_EQ(lzh::charsetOfCodePage(932), lzh::Charset::Cp932);
    EXPECT_EQ(lzh::charsetOfCodePage(65001), lzh::Charset::Utf8);
    EXPECT_FALSE(lzh::charsetOfCodePage(437).has_value());
}

} // namespace

// Name bytes for the file system: what decodes becomes UTF-8, every other byte stays.
TEST(NameText, KeepsBytesThatFormNoCharacter)
{
    EXPECT_EQ(lzh::nameToUtf8(bytes("caf\xE9.txt"), lzh::Charset::Utf8), "caf\xE9.txt");
    EXPECT_EQ(lzh::nameToUtf8(bytes("\xE6\x97\xA5\xFF"), lzh::Charset::Utf8), "日\xFF");
    // CP932: the pair decodes, the lone lead byte before '.' stays as it is.
    EXPECT_EQ(lzh::nameToUtf8(Bytes{0x95, 0x5C, 0xE9, '.'}, lzh::Charset::Cp932), "表\xE9.");
    EXPECT_EQ(lzh::nameToUtf8(Bytes{0x81, 0x7F}, lzh::Charset::Windows1252), "\x81\x7F");
    EXPECT_EQ(lzh::nameToUtf8(Bytes{0x81, 0x7F}, lzh::Charset::Latin1), "\xC2\x81\x7F");
    EXPECT_EQ(lzh::nameToUtf8(Bytes{0x81, 0x7F}, lzh::Charset::Cp932), "\x81\x7F");
}

TEST(NameText, Cp932NameFieldsReplaceWhatCp932LacksAndKeepWhatIsNotUtf8)
{
    bool replaced = true;
    EXPECT_EQ(lzh::nameToCp932("表.txt", replaced), (Bytes{0x95, 0x5C, '.', 't', 'x', 't'}));
    EXPECT_FALSE(replaced);
    EXPECT_EQ(lzh::nameToCp932("\xF0\x9F\x98\x80-é", replaced), bytes("_-_"));
    EXPECT_TRUE(replaced);
    // A byte that is not UTF-8 does not swallow the characters after it.
    EXPECT_EQ(lzh::nameToCp932("caf\xE9.txt", replaced), bytes("caf\xE9.txt"));
    EXPECT_FALSE(replaced);
}

struct DecompositionCase {
    const char *what;
    std::string a;
    std::string b;
    bool equivalent;
};

const DecompositionCase kDecompositionCases[] = {
    {"composed and decomposed e acute", "caf\xC3\xA9", "cafe\xCC\x81", true},
    {"a decomposition of two levels", "\xE1\xBA\xA4", "A\xCC\x82\xCC\x81", true}, // Ấ
    // Marks of different classes in either order are the same text; of one class they are not.
    {"dot below and acute in either order", "a\xCC\xA3\xCC\x81", "a\xCC\x81\xCC\xA3", true},
    {"two marks of one class keep their order", "a\xCC\x81\xCC\x80", "a\xCC\x80\xCC\x81", false},
    {"Hangul syllable and its jamo", "\xEA\xB0\x81", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", true},
    {"kana with dakuten", "\xE3\x81\x8C", "\xE3\x81\x8B\xE3\x82\x99", true}, // が
    {"different letters", "cafe", "caf\xC3\xA9", false},
    {"compatibility forms stay apart", "\xEF\xBD\xB1", "\xE3\x82\xA2", false}, // ｱ vs ア
    {"bytes that are not UTF-8 stay as they are", "caf\xE9", "caf\xE9", true},
};

class Decomposition : public testing::TestWithParam<DecompositionCase> {};

TEST_P(Decomposition, MakesCanonicallyEquivalentNamesEqual)
{
    const DecompositionCase &c = GetParam();
    EXPECT_EQ(lzh::canonicalDecomposition(c.a) == lzh::canonicalDecomposition(c.b), c.equivalent)
        << lzh::canonicalDecomposition(c.a) << " / " << lzh::canonicalDecomposition(c.b);
}

INSTANTIATE_TEST_SUITE_P(Cases, Decomposition, testing::ValuesIn(kDecompositionCases),
                         testsupport::NameFromWhat{});

TEST(Decomposition, LeavesPlainTextAndBrokenBytesAlone)
{
    EXPECT_EQ(lzh::canonicalDecomposition("docs/read me.txt"), "docs/read me.txt");
    EXPECT_EQ(lzh::canonicalDecomposition("x\xC3\xA9\xFFy"), "xe\xCC\x81\xFFy");
}
