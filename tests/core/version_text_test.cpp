// version_text_test.cpp - the version text the window and the tool show: at most two
// fraction digits, no trailing zero digit, no separator without a fraction, no zero before
// the separator, and the separator the caller gives.
#include "core/version_text.h"

#include "case_name.h"

#include <gtest/gtest.h>

namespace {

struct VersionCase {
    const char *what;
    std::uint16_t version;
    core::Text separator;
    core::Text expected;
};

class VersionText : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionText, FollowsThePattern)
{
    const VersionCase &c = GetParam();
    EXPECT_EQ(core::versionText(c.version, c.separator), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, VersionText,
    testing::Values(VersionCase{"291", 291, u".", u"Ver. 2.91"},
                    VersionCase{"290 drops the trailing zero", 290, u".", u"Ver. 2.9"},
                    VersionCase{"300 has no separator", 300, u".", u"Ver. 3"},
                    VersionCase{"305 keeps the inner zero", 305, u".", u"Ver. 3.05"},
                    VersionCase{"1234", 1234, u".", u"Ver. 12.34"},
                    VersionCase{"5 has no leading zero", 5, u".", u"Ver. .05"},
                    VersionCase{"0 has no digit", 0, u".", u"Ver. "},
                    VersionCase{"65535", 65535, u".", u"Ver. 655.35"},
                    VersionCase{"a comma separator", 291, u",", u"Ver. 2,91"},
                    VersionCase{"a comma separator, no fraction", 300, u",", u"Ver. 3"}),
    testsupport::NameFromWhat());

TEST(VersionText, SeparatorIsAPointUnlessGiven)
{
    EXPECT_EQ(core::versionText(291), u"Ver. 2.91");
}

} // namespace
