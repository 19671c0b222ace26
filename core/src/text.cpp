// text.cpp - the code page conversions go through the platform layer.
#include "core/text.h"

#include "platform/codepage.h"

namespace core {

std::string toAnsi(TextView text)
{
    return platform::utf16ToAnsi(text);
}

Text fromAnsi(std::string_view bytes)
{
    return platform::ansiToUtf16(bytes);
}

Text ascii(std::string_view text)
{
    return Text(text.begin(), text.end());
}

} // namespace core
