// case_name.h - turns a case's description into a GoogleTest parameter name: letters and
// digits kept, every other run of characters becomes one '_'. Header-only test support.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace testsupport {

inline std::string caseName(std::string_view description)
{
    std::string name;
    for (const char c : description) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name.push_back(c);
        } else if (!name.empty() && name.back() != '_') {
            name.push_back('_');
        }
    }
    while (!name.empty() && name.back() == '_') {
        name.pop_back();
    }
    return name.empty() ? "empty" : name;
}

// A name generator for INSTANTIATE_TEST_SUITE_P from a parameter's `what` text.
struct NameFromWhat {
    template <typename Info>
    std::string operator()(const Info &info) const
    {
        return caseName(info.param.what);
    }
};

} // namespace testsupport
