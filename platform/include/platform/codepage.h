// codepage.h - the system ANSI code page <-> UTF-16.
// On Linux the ANSI code page is UTF-8 whatever the locale says. Never throws.
#pragma once

#include "platform/export.h"

#include <string>
#include <string_view>

namespace platform {

// UTF-16 to the ANSI code page; an unpaired surrogate becomes '?'.
PLATFORM_API std::string utf16ToAnsi(std::u16string_view text);

// The ANSI code page to UTF-16; an invalid byte sequence becomes U+FFFD.
PLATFORM_API std::u16string ansiToUtf16(std::string_view text);

} // namespace platform
