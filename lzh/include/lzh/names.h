// names.h - converting stored member names between their byte forms and UTF-8: CP932
// (Shift_JIS as Windows has it), UTF-16LE (the ext 0x44/0x45 twins), the single-byte
// Western code pages, and UTF-8 validity. docs/format.md "10. File names and encodings".
// Pure functions on byte strings; nothing here knows about separators or headers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lzh {

// What name bytes can be in once the guessing is over.
enum class Charset : std::uint8_t {
    Utf8,
    Cp932,
    Windows1252,
    Latin1,
};

// The charset of a Windows code page number as ext 0x46 stores it (932, 65001, 1252,
// 28591); nullopt for a code page the engine does not know.
std::optional<Charset> charsetOfCodePage(std::uint32_t codePage);

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, <= U+10FFFF).
bool isValidUtf8(std::span<const std::uint8_t> bytes);

// `bytes` in `charset` as UTF-8. Bytes that form no character (a CP932 lead byte without a
// valid trail, ill-formed UTF-8) become U+FFFD each; the result is always valid UTF-8.
std::string toUtf8(std::span<const std::uint8_t> bytes, Charset charset);

// Stored name bytes in `charset` as a name for the file system: toUtf8, except that a byte
// that forms no character stays as it is. Names are bytes on POSIX systems, so a name that
// is not text in its archive's charset still comes back as it was stored, and two such
// names never collapse into one.
std::string nameToUtf8(std::span<const std::uint8_t> bytes, Charset charset);

// CP932 bytes as UTF-8 (toUtf8 with Charset::Cp932). A trail byte 0x5C stays inside its
// character: "表" is 0x95 0x5C and decodes to U+8868, not to U+FFFD and a backslash.
std::string cp932ToUtf8(std::span<const std::uint8_t> bytes);

// Encodes UTF-8 text as CP932, replacing `out`. Returns false when `utf8` is ill-formed
// or holds a character CP932 cannot represent (`out` is then unspecified). Characters with
// two CP932 codes get the one Windows chooses (JIS X 0208 before the NEC row 13, the IBM
// extensions before their NEC-selected copies).
[[nodiscard]] bool utf8ToCp932(std::string_view utf8, std::vector<std::uint8_t> &out);

// UTF-8 text as the CP932 bytes of a name field: a character CP932 cannot represent becomes
// '_', and a byte that is not part of UTF-8 stays as it is. Sets `replaced` when a '_' was
// put for a character.
std::vector<std::uint8_t> nameToCp932(std::string_view utf8, bool &replaced);

// UTF-16LE bytes as UTF-8. An odd final byte or an unpaired surrogate becomes U+FFFD.
std::string utf16leToUtf8(std::span<const std::uint8_t> bytes);

// UTF-8 text as UTF-16LE bytes; ill-formed sequences become U+FFFD.
std::vector<std::uint8_t> utf8ToUtf16le(std::string_view utf8);

// The canonical decomposition (Unicode normalisation form D) of UTF-8 text: two names are
// canonically equivalent, the same text to a user (an NFC "é" and an NFD "e" + U+0301),
// exactly when their decompositions are equal. Bytes that are not UTF-8 stay as they are.
std::string canonicalDecomposition(std::string_view utf8);

} // namespace lzh
