// version_text.cpp - integer arithmetic, so 291 does not print as 2.9099999.
#include "core/version_text.h"

namespace core {

namespace {

Text decimal(unsigned value)
{
    return ascii(std::to_string(value));
}

} // namespace

Text versionText(std::uint16_t version, TextView decimalSeparator)
{
    const unsigned whole = version / 100u;
    Text fraction{static_cast<char16_t>(u'0' + version % 100u / 10u),
                  static_cast<char16_t>(u'0' + version % 10u)};
    // Trailing zeros are dropped: 250 keeps only the 5, and 300 empties the fraction, so the
    // separator below is left out too.
    while (!fraction.empty() && fraction.back() == u'0') {
        fraction.pop_back();
    }
    Text text = u"Ver. ";
    // A whole part of 0 is not printed: 5 gives ".05" after the prefix, 0 the prefix alone.
    if (whole != 0) {
        text += decimal(whole);
    }
    if (!fraction.empty()) {
        text += Text(decimalSeparator) + fraction;
    }
    return text;
}

} // namespace core
