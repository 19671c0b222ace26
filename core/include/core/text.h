// text.h - the text types of the component's and the window's logic: UTF-16 throughout, as
// both faces keep it (QString on Linux, wide strings on Windows). Conversion to the ANSI
// code page happens only where text meets the library or a file name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace core {

using Text = std::u16string;
using TextView = std::u16string_view;
using TextList = std::vector<Text>;

// UTF-16 <-> the system ANSI code page (UTF-8 on Linux), as the library and the file calls
// take it.
std::string toAnsi(TextView text);
Text fromAnsi(std::string_view bytes);

// Text made of ASCII characters only, widened: for the fixed texts written in the source.
Text ascii(std::string_view text);

} // namespace core
