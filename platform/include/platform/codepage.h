// codepage.h - the system ANSI code page <-> UTF-16.
// On Linux the ANSI code page is UTF-8 whatever the locale says. Never throws.
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The line end of this system's text: of reports, and of text files written for people.
#if defined(_WIN32)
inline constexpr std::string_view kLineEnd = "\r\n";
#else
inline constexpr std::string_view kLineEnd = "\n";
#endif

// UTF-16 to the ANSI code page; an unpaired surrogate becomes '?'.
PLATFORM_API std::string utf16ToAnsi(std::u16string_view text);

// The ANSI code page to UTF-16; an invalid byte sequence becomes U+FFFD.
PLATFORM_API std::u16string ansiToUtf16(std::string_view text);

// UTF-8 to the ANSI code page, for text that a program got in UTF-8 and hands to an interface
// in the ANSI code page. False when a character has no form there (it becomes '?', never a
// look-alike). Where the ANSI code page is UTF-8 the bytes are kept as they are, valid or not.
PLATFORM_API bool utf8ToAnsi(std::string_view text, std::string &out);

// The ANSI code page to UTF-8: the way back, kept byte for byte where the two are one.
PLATFORM_API std::string ansiToUtf8(std::string_view text);

// The largest size <= `size` at which `text` (ANSI code page) can be cut without splitting
// a character: never between the lead and trail byte of a double-byte character (a trail
// byte of code page 932 may be 0x5C, a backslash), nor inside a UTF-8 sequence.
PLATFORM_API std::size_t ansiCharacterBoundary(std::string_view text, std::size_t size);

} // namespace platform
