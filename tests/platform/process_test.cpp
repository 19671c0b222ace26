// process_test.cpp - running a program directly in a given folder and waiting for it, and
// the reasons given when it cannot be started; what the desktop does with an opened file.
#include "platform/process.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using testsupport::TempFolder;

// Each test gets its own TempFolder and plants small shell scripts there; what a script saw comes
// back as files it writes, and how it ended as the exit status.
class RunAndWait : public testing::Test {
protected:
    // Writes the `#!/bin/sh` line before the body, so that the system can execute the file
    // directly, then sets 0755 so that the execute bits do not depend on how the file was written.
    void script(std::string_view name, std::string_view body)
    {
        const std::string path = m_folder.writeFile(name, std::string("#!/bin/sh\n").append(body));
        ::chmod(path.c_str(), 0755);
    }

    TempFolder m_folder;
};

TEST_F(RunAndWait, RunsDirectlyInTheGivenFolderAndWaits)
{
    // Writes its folder and each argument on its own line; the argument with spaces and
    // quotes must arrive as one argument, untouched by any shell.
    script("echo-args.sh", "pwd > where\nfor a in \"$@\"; do echo \"$a\"; done > args\nexit 3\n");
    // An exit status is 0 to 255, so -1 can only mean that nothing was stored.
    int status = -1;
    const std::error_code error = platform::runAndWait("./echo-args.sh", {"a b \"c\"; rm -rf x"},
                                                       m_folder.path().string(), status);
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(status, 3);
    // `pwd` reports the physical folder here, so the expected path has its symbolic links resolved
    // too. The script wrote `where` by a relative name, so finding it here also shows the working
    // folder.
    EXPECT_EQ(testsupport::readFile(m_folder.path() / "where"),
              fs::canonical(m_folder.path()).string() + "\n");
    // A shell in between would have split this at the spaces or run what follows the semicolon;
    // one line in `args` means one argument.
    EXPECT_EQ(testsupport::readFile(m_folder.path() / "args"), "a b \"c\"; rm -rf x\n");
}

TEST_F(RunAndWait, ReportsWhatCouldNotBeStarted)
{
    m_folder.writeFile("plain.txt", "not a program\n");
    ::chmod(m_folder.at("plain.txt").c_str(), 0644);
    const std::string folder = m_folder.path().string();
    int status = -1;
    const std::error_code missing = platform::runAndWait("./missing", {}, folder, status);
    EXPECT_TRUE(missing == std::errc::no_such_file_or_directory) << missing.message();
    const std::error_code plain = platform::runAndWait("./plain.txt", {}, folder, status);
    EXPECT_TRUE(plain == std::errc::permission_denied) << plain.message();
    // The program exists this time, so the error can only be about the folder.
    const std::error_code noFolder =
        platform::runAndWait("/bin/true", {}, m_folder.at("no-such-folder"), status);
    EXPECT_TRUE(noFolder == std::errc::no_such_file_or_directory) << noFolder.message();
    // All three calls share `status`: a failed start must leave it as it was.
    EXPECT_EQ(status, -1);
}

TEST_F(RunAndWait, TellsExecutableFilesApart)
{
    script("run.sh", "exit 0\n");
    m_folder.writeFile("plain.txt", "text\n");
    ::chmod(m_folder.at("plain.txt").c_str(), 0644);
    fs::create_directory(m_folder.path() / "sub");
    EXPECT_TRUE(platform::isExecutableFile(m_folder.at("run.sh")));
    EXPECT_FALSE(platform::isExecutableFile(m_folder.at("plain.txt")));
    // Folders usually carry execute bits as well, meaning search, so the permissions alone cannot
    // decide this.
    EXPECT_FALSE(platform::isExecutableFile(m_folder.at("sub")));
    EXPECT_FALSE(platform::isExecutableFile(m_folder.at("missing")));
}

// Sets (or, with nullopt, removes) an environment variable for one scope.
class ScopedVariable {
public:
    ScopedVariable(const char *name, const std::optional<std::string> &value) : m_name(name)
    {
        // The old value is copied into a string, because the pointer from getenv may no longer
        // hold once setenv changes the variable.
        if (const char *old = std::getenv(name)) {
            m_old = old;
        }
        // An empty string is not nullopt: it leaves the variable set but empty, which the "an
        // empty display" case below needs.
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    ~ScopedVariable() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }
    // A copy would restore the old value a second time, perhaps over a later change.
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass literals.
    const char *m_name;
    // Empty when the variable was not set before, in which case the destructor removes it.
    std::optional<std::string> m_old;
};

// A file its owner may run is run; another goes to xdg-open only with a display and an
// xdg-open in an absolute PATH folder (never one reached through an empty or relative entry,
// which would be the current folder).
TEST_F(RunAndWait, TheDesktopRunsProgramsAndOpensOtherFilesOnlyWithItsOpener)
{
    fs::create_directory(m_folder.path() / "bin");
    fs::create_directory(m_folder.path() / "sub");
    // Records its folder, its argument count and its first argument. The test later narrows PATH
    // to `bin`, so the script uses only what the shell has built in.
    script("bin/xdg-open", "pwd > opened-in\necho \"$#|$1\" > opened\n");
    const std::string bin = m_folder.at("bin");
    struct Case {
        const char *what;
        unsigned permissions;
        std::optional<std::string> display;
        std::optional<std::string> wayland;
        std::string path;
        platform::DesktopAction expected;
    };
    // The second case shows that an executable file is run even when an opener is at hand.
    // "/nonexistent:" before `bin` shows that the search goes on past a useless entry. "::bin:."
    // splits into "", "", "bin" and ".", none of them absolute.
    const Case cases[] = {
        {"a program, no display", 0755, std::nullopt, std::nullopt, bin,
         platform::DesktopAction::Run},
        {"a program, with the opener", 0700, ":0", std::nullopt, bin, platform::DesktopAction::Run},
        {"X display and opener", 0644, ":0", std::nullopt, "/nonexistent:" + bin,
         platform::DesktopAction::Open},
        {"Wayland display and opener", 0644, std::nullopt, "wayland-0", bin,
         platform::DesktopAction::Open},
        {"no display", 0644, std::nullopt, std::nullopt, bin, platform::DesktopAction::None},
        {"an empty display", 0644, "", "", bin, platform::DesktopAction::None},
        {"no opener on PATH", 0644, ":0", std::nullopt, "/nonexistent",
         platform::DesktopAction::None},
        {"opener only in relative entries", 0644, ":0", std::nullopt, "::bin:.",
         platform::DesktopAction::None},
    };
    // The current folder belongs to the whole process, so it is put back after the loop. The loop
    // uses EXPECT, not ASSERT, so a failed case cannot leave the test before that.
    const fs::path here = fs::current_path();
    fs::current_path(m_folder.path()); // "bin" and "" would then find the opener
    for (const Case &c : cases) {
        // These three last for one round, so no case sees the variables of the one before.
        const ScopedVariable display("DISPLAY", c.display);
        const ScopedVariable wayland("WAYLAND_DISPLAY", c.wayland);
        const ScopedVariable path("PATH", c.path);
        platform::FileInfo info;
        info.type = platform::FileType::Regular;
        info.permissions = c.permissions;
        EXPECT_EQ(platform::desktopActionFor(info), c.expected) << c.what;
    }
    fs::current_path(here);

    m_folder.writeFile("sub/AA1.txt", "hello\n");
    const ScopedVariable display("DISPLAY", ":0");
    // With `bin` as the only entry, an xdg-open installed on the machine cannot be started
    // instead.
    const ScopedVariable path("PATH", bin);
    int status = -1;
    const std::string folder = m_folder.path().string();
    ASSERT_FALSE(platform::startAsTheDesktopDoes(platform::DesktopAction::Open, "sub/AA1.txt",
                                                 folder, status));
    EXPECT_EQ(status, 0);
    // The relative name arrives as one absolute path, built on the folder as it was given, links
    // unresolved.
    EXPECT_EQ(testsupport::readFile(m_folder.path() / "opened"), "1|" + folder + "/sub/AA1.txt\n");
    // The opener runs in the given folder, not in `sub`, where the file lies.
    EXPECT_EQ(testsupport::readFile(m_folder.path() / "opened-in"),
              fs::canonical(m_folder.path()).string() + "\n");

    script("sub/run.sh", "exit 4\n");
    ASSERT_FALSE(platform::startAsTheDesktopDoes(platform::DesktopAction::Run, "sub/run.sh", folder,
                                                 status));
    EXPECT_EQ(status, 4);
    // Destroyed before `display`, so DISPLAY goes back to ":0" first and then to its value from
    // before the test.
    const ScopedVariable noDisplay("DISPLAY", std::nullopt);
    EXPECT_TRUE(platform::startAsTheDesktopDoes(platform::DesktopAction::None, "sub/AA1.txt",
                                                folder, status));
}

} // namespace
