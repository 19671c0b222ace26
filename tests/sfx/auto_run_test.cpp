// auto_run_test.cpp - the auto-run entry: the "$" line as the component writes it and as a
// hostile archive might, the check of the name against what was extracted, and what is done
// with the file.
#include "sfx/auto_run.h"

#include "case_name.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using testsupport::TempFolder;

// Tests the auto-run entry in three separate steps: reading the name from the "$" text, matching
// that name against the list of written files, and picking an action for the file on disk. The
// first two are tables whose rows hold an input and either the expected result or nullptr for a
// refusal. The third needs real files, so its fixture makes a temporary folder and keeps it open
// as a platform::Folder. No step gets another step's output, so a failure points to one function.
struct LineCase {
    const char *what;
    std::string_view text;
    const char *name;  // expected name, or nullptr when refused
    // Read only when name is nullptr; accepted rows leave it empty.
    const char *error; // a piece of the expected message
};

class AutoRunLine : public testing::TestWithParam<LineCase> {};

TEST_P(AutoRunLine, Parses)
{
    const LineCase &c = GetParam();
    // No row expects this text, so a parse that reports success without setting the name fails the
    // comparison.
    std::string name = "unchanged";
    const platform::Failure failure = sfx::parseAutoRunFile(c.text, name);
    if (c.name != nullptr) {
        ASSERT_FALSE(failure) << failure.why();
        EXPECT_EQ(name, c.name);
    } else {
        // Ends the test here if the line was accepted, so the message is looked at only for a real
        // refusal.
        ASSERT_TRUE(failure) << "parsed as " << name;
        EXPECT_NE(failure.why().find(c.error), std::string::npos) << failure.why();
    }
}

// Inside the quotes two quotes stand for one and a single quote ends the name. So "a"b" gives the
// name a with b" left over, which is refused as text after the quoted name, as are the argument
// and second-name rows. In the UTF-8 row the last escape \x8E ends at the dot; a hex digit
// straight after it would be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoRunLine,
    testing::Values(
        LineCase{"as the component writes it, CR LF", "$Command=\"AA1.txt\"\r\n", "AA1.txt", ""},
        LineCase{"LF only", "$Command=\"AA1.txt\"\n", "AA1.txt", ""},
        LineCase{"no line end", "$Command=\"AA1.txt\"", "AA1.txt", ""},
        LineCase{"spaces are part of the name", "$Command=\"my setup.sh\"\r\n", "my setup.sh", ""},
        LineCase{"doubled quotes stand for one", "$Command=\"say \"\"hi\"\".sh\"\r\n",
                 "say \"hi\".sh", ""},
        LineCase{"backslash taken as a folder separator", "$Command=\"docs\\read me.txt\"\r\n",
                 "docs/read me.txt", ""},
        LineCase{"other lines before it", "; made by hand\r\n$Title=\"x\"\r\n$Command=\"run\"\r\n",
                 "run", ""},
        LineCase{"UTF-8 name", "$Command=\"\xE8\xAA\xAC\xE6\x98\x8E.txt\"\r\n",
                 "\xE8\xAA\xAC\xE6\x98\x8E.txt", ""},
        LineCase{"no line at all", "", nullptr, "no line starting with $Command="},
        LineCase{"key in other case", "$command=\"AA1.txt\"\r\n", nullptr, "no line starting with"},
        LineCase{"key not at the line start", " $Command=\"AA1.txt\"\r\n", nullptr,
                 "no line starting with"},
        LineCase{"empty name", "$Command=\"\"\r\n", nullptr, "empty"},
        LineCase{"nothing after the key", "$Command=\r\n", nullptr, "not in double quotes"},
        LineCase{"unquoted name", "$Command=AA1.txt\r\n", nullptr, "not in double quotes"},
        LineCase{"unterminated quote", "$Command=\"AA1.txt\r\n", nullptr, "no closing quote"},
        LineCase{"quote ends the name, an argument follows", "$Command=\"run.sh\" --all\r\n",
                 nullptr, "text after the quoted"},
        LineCase{"an odd quote inside splits it", "$Command=\"a\"b\"\r\n", nullptr,
                 "text after the quoted"},
        LineCase{"a second quoted name", "$Command=\"a\" \"b\"\r\n", nullptr,
                 "text after the quoted"}),
    testsupport::NameFromWhat{});

// There is no error column: a refusal must give some reason, but its wording is left open.
struct ResolveCase {
    const char *what;
    const char *name;
    const char *joined; // expected safe path, or nullptr when refused
};

class AutoRunName : public testing::TestWithParam<ResolveCase> {};

TEST_P(AutoRunName, IsCheckedAgainstTheExtractedFiles)
{
    // "x" is listed so that "../x", "bin/../x" and "C:x" cannot be refused merely because no such
    // file was written. "bin" occurs only as the front part of "bin/setup.sh", so a folder name
    // alone has no entry to match.
    const std::vector<std::string> written = {"AA1.txt", "bin/setup.sh", "x"};
    const ResolveCase &c = GetParam();
    lzhfs::SafePath path;
    const platform::Failure refused = sfx::resolveAutoRun(c.name, written, path);
    if (c.joined != nullptr) {
        ASSERT_FALSE(refused) << refused.why();
        EXPECT_EQ(path.joined(), c.joined);
    } else {
        EXPECT_TRUE(refused);
        EXPECT_FALSE(refused.why().empty());
    }
}

// The match is made on the cleaned path: "./bin/./setup.sh" loses its dot components and then
// equals the listed "bin/setup.sh". A ".." is refused even where it would end inside the folder,
// as "bin/../x" would at "x".
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoRunName,
    testing::Values(ResolveCase{"a file at the top", "AA1.txt", "AA1.txt"},
                    ResolveCase{"a file in a folder", "bin/setup.sh", "bin/setup.sh"},
                    ResolveCase{"dot components dropped", "./bin/./setup.sh", "bin/setup.sh"},
                    ResolveCase{"climbing out", "../x", nullptr},
                    ResolveCase{"climbing out and back in", "bin/../x", nullptr},
                    ResolveCase{"absolute", "/bin/sh", nullptr},
                    ResolveCase{"drive letter", "C:x", nullptr},
                    ResolveCase{"a folder that was extracted", "bin", nullptr},
                    ResolveCase{"not extracted", "missing.txt", nullptr},
                    ResolveCase{"case differs", "aa1.txt", nullptr}),
    testsupport::NameFromWhat{});

class AutoRunFiles : public testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test works with a folder that did
    // not open.
    void SetUp() override { ASSERT_FALSE(platform::openFolder(m_folder.path().string(), m_open)); }

    std::string script(std::string_view name, std::string_view body)
    {
        const std::string path = m_folder.writeFile(name, std::string("#!/bin/sh\n").append(body));
        ::chmod(path.c_str(), 0755);
        return path;
    }

    // Builds the path straight from its components without resolveAutoRun, so a test can name
    // things that were never in a list of written files, such as a path through a link.
    static lzhfs::SafePath safe(std::initializer_list<const char *> components)
    {
        lzhfs::SafePath path;
        for (const char *c : components) {
            path.components.emplace_back(c);
        }
        return path;
    }

    TempFolder m_folder;
    // Declared after m_folder and so destroyed before it.
    platform::Folder m_open;
};

TEST_F(AutoRunFiles, ChoosesByTheFileOnDisk)
{
    script("run.sh", "exit 0\n");
    m_folder.writeFile("AA1.txt", "hello\n");
    fs::create_directory(m_folder.path() / "sub");
    // Both links lead to something that would run: link.sh to the script beside it, and dir-link
    // to this same folder, so dir-link/run.sh is run.sh again if links are followed. The refusals
    // below therefore come from the links and not from a missing target.
    fs::create_symlink("run.sh", m_folder.path() / "link.sh");
    fs::create_symlink(".", m_folder.path() / "dir-link");

    platform::DesktopAction action{};
    const auto refused = [&](std::initializer_list<const char *> components) {
        // The cast makes the lambda return a plain bool; action is shared by reference and keeps
        // its value from one call to the next.
        return static_cast<bool>(sfx::chooseAutoRunAction(m_open, safe(components), action));
    };
    ASSERT_FALSE(refused({"run.sh"}));
    EXPECT_EQ(action, platform::DesktopAction::Run);
    ASSERT_FALSE(refused({"AA1.txt"}));
    // action still holds Run from the script above, so this also fails if the call succeeds
    // without setting it.
    EXPECT_NE(action, platform::DesktopAction::Run) << "a plain file is opened or shown, not run";

    EXPECT_TRUE(refused({"sub"}));
    EXPECT_TRUE(refused({"link.sh"})) << "a link is not followed";
    EXPECT_TRUE(refused({"dir-link", "run.sh"})) << "no link is followed on the way either";
    EXPECT_TRUE(refused({"gone"}));
}

} // namespace
