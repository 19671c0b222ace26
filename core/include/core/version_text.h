// version_text.h - the text the window and the command-line tool show for the library's
// version number, so both say the same for every number.
#pragma once

#include "core/text.h"

#include <cstdint>

namespace core {

// "Ver. " + version / 100 in the pattern "#.##": at most two fraction digits, trailing zero
// digits dropped, no separator when none is left, no zero before the separator. 291 gives
// "Ver. 2.91", 300 "Ver. 3", 5 "Ver. .05", 0 "Ver. ". `decimalSeparator` is the user's
// (the window) or "." (the tool, whose output scripts read).
Text versionText(std::uint16_t version, TextView decimalSeparator = u".");

} // namespace core
