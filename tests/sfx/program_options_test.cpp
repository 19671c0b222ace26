// program_options_test.cpp - the self-extracting program's own command line, as rows of
// arguments -> options or the error.
#include "sfx/program_options.h"

#include "case_name.h"

#include <gtest/gtest.h>

namespace {

// Feeds argument lists to parseProgramOptions, one table row per test. A row with expected options
// must parse and match them in full, so an option switched on by mistake fails as well; a row with
// nullopt must be refused with a message containing its error text.
struct OptionsCase {
    const char *what;
    std::vector<std::string> arguments;
    std::optional<sfx::ProgramOptions> expected; // nullopt: refused
    const char *error = "";
};

// The values go into ProgramOptions by position, so the three flags must stay in the order list,
// noRun, help. Leaving out target means that no folder was given.
sfx::ProgramOptions options(bool list, bool noRun, bool help,
                            std::optional<std::string> target = {})
{
    return sfx::ProgramOptions{list, noRun, help, std::move(target)};
}

class ProgramOptionsRow : public testing::TestWithParam<OptionsCase> {};

TEST_P(ProgramOptionsRow, Parses)
{
    const OptionsCase &c = GetParam();
    // Starts from the defaults; the row without arguments expects them to be all flags off and no
    // folder.
    sfx::ProgramOptions out;
    const platform::Failure failure = sfx::parseProgramOptions(c.arguments, out);
    if (c.expected) {
        ASSERT_FALSE(failure) << failure.why();
        EXPECT_EQ(out, *c.expected);
    } else {
        ASSERT_TRUE(failure);
        EXPECT_NE(failure.why().find(c.error), std::string::npos) << failure.why();
    }
}

// The argument after --to is taken as the folder whatever it looks like: {"--to", "--list"} gives
// the folder "--list" and leaves list off. Both spellings of --to count towards the "more than
// once" check.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramOptionsRow,
    testing::Values(
        OptionsCase{"nothing", {}, options(false, false, false)},
        OptionsCase{"list", {"--list"}, options(true, false, false)},
        OptionsCase{"no run and a folder",
                    {"--no-run", "--to", "out dir"},
                    options(false, true, false, "out dir")},
        OptionsCase{"folder joined with equals", {"--to=out"}, options(false, false, false, "out")},
        OptionsCase{"folder starting with a dash",
                    {"--to", "--list"},
                    options(false, false, false, "--list")},
        OptionsCase{"help, short form", {"-h"}, options(false, false, true)},
        OptionsCase{"to without a folder", {"--to"}, std::nullopt, "--to needs a folder"},
        OptionsCase{"to with an empty folder", {"--to="}, std::nullopt, "--to needs a folder"},
        OptionsCase{"to twice", {"--to", "a", "--to=b"}, std::nullopt, "more than once"},
        OptionsCase{"unknown option", {"--run"}, std::nullopt, "unknown option --run"},
        OptionsCase{"a name", {"setup.sh"}, std::nullopt, "unexpected argument setup.sh"}),
    testsupport::NameFromWhat{});

} // namespace
