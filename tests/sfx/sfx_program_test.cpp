// sfx_program_test.cpp - the self-extracting program run as a user runs it: a child process
// in a folder of its own. What it extracts, where, what it starts for the auto-run entry,
// and what it refuses (hostile "$" lines and members, cut-short programs) without running
// or writing anything outside.
#include "sfx_fixture.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace sfxtest;
using testsupport::readFile;

// A run of the program inside one temporary folder:
//   prog/     where the program lies
//   work/     the current folder of the run
//   bin/      a fake xdg-open that logs its folder and argument to opener.log
//   scratch/  the run's captured input and output
class SfxProgram : public testing::Test {
protected:
    SfxProgram()
    {
        fs::create_directories(m_root.path() / "work");
        writeFakeOpener(m_root.path() / "bin", m_root.at("opener.log"));
    }

    std::string makeProgram(const std::vector<Entry> &entries,
                            const lzhfs::SfxOptions &options = componentOptions(),
                            const std::string &name = "ABC.EXE")
    {
        m_program = writeExecutable(m_root.path() / "prog" / name,
                                    programBytes(buildArchive(entries), options));
        return m_program;
    }

    ProgramResult run(const std::vector<std::string> &arguments = {}, RunSetup setup = {})
    {
        if (setup.workingFolder.empty()) {
            setup.workingFolder = work().string();
        }
        return runProgram(m_program, arguments, setup, m_root.path() / "scratch");
    }

    // With a display and the fake opener first on PATH.
    RunSetup desktop() const { return desktopSetup(m_root.at("bin")); }

    fs::path work() const { return m_root.path() / "work"; }
    std::string openerLog() const { return readFile(m_root.path() / "opener.log"); }

    testsupport::TempFolder m_root;
    std::string m_program;
};

// Bytes that compress to about a third, or (`compressible` false) not at all.
std::string randomBytes(std::size_t size, bool compressible = true)
{
    std::mt19937 random(12345);
    std::string bytes(size, '\0');
    for (char &c : bytes) {
        c = static_cast<char>(!compressible || random() % 7 == 0 ? random() : 'a' + random() % 4);
    }
    return bytes;
}

TEST_F(SfxProgram, ExtractsEverythingByteExactIntoAFolderNamedAfterItself)
{
    const std::string big = randomBytes(300'000);
    makeProgram({folder("docs"), file("docs/read me.txt", "hello\r\n"), file("data.bin", big),
                 file("empty", ""), folder("empty folder"), file("deep/a/b/c.txt", "c"),
                 linkTo("docs/latest", "read me.txt"), file("tool.sh", "#!/bin/sh\n", 0750)});
    const ProgramResult result = run();
    ASSERT_EQ(result.exitStatus, 0) << result.err;

    const fs::path out = work() / "ABC";
    EXPECT_EQ(listTree(work()),
              (std::vector<std::string>{"ABC", "ABC/data.bin", "ABC/deep", "ABC/deep/a",
                                        "ABC/deep/a/b", "ABC/deep/a/b/c.txt", "ABC/docs",
                                        "ABC/docs/latest", "ABC/docs/read me.txt", "ABC/empty",
                                        "ABC/empty folder", "ABC/tool.sh"}))
        << result.out;
    EXPECT_EQ(readFile(out / "data.bin"), big);
    EXPECT_EQ(readFile(out / "docs/read me.txt"), "hello\r\n");
    EXPECT_EQ(fs::file_size(out / "empty"), 0u);
    EXPECT_EQ(fs::read_symlink(out / "docs/latest"), "read me.txt");
    EXPECT_EQ(fs::status(out / "tool.sh").permissions() & fs::perms::all, fs::perms(0750));
    struct stat info {};
    ASSERT_EQ(::stat((out / "data.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, 1'700'000'000) << "times come from the archive";
    EXPECT_NE(result.out.find("5 files, 2 folders and 1 link extracted into " +
                              fs::canonical(out).string()),
              std::string::npos)
        << result.out;
}

TEST_F(SfxProgram, RunsAnExecutableAutoRunOnceInTheExtractionFolder)
{
    // A second "$" (an archive added to twice) is neither used nor extracted.
    makeProgram({file("setup/install.sh", markerScript("marker"), 0755), file("AA1.txt", "read me"),
                 autoRun("$Command=\"setup/install.sh\"\r\n"),
                 autoRun("$Command=\"AA1.txt\"\r\n")});
    const ProgramResult result = run({}, desktop());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(readFile(work() / "ABC/marker"), fs::canonical(work() / "ABC").string() + "\n")
        << "ran exactly once, with the extraction folder as its working folder";
    EXPECT_FALSE(fs::exists(work() / "ABC/$")) << "the configuration is not extracted";
    EXPECT_EQ(openerLog(), "");
}

TEST_F(SfxProgram, TheAutoRunsStatusIsNotTheProgramsStatus)
{
    makeProgram(
        {file("fail.sh", "#!/bin/sh\nexit 9\n", 0755), autoRun("$Command=\"fail.sh\"\r\n")});
    const ProgramResult result = run();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.err.find("ended with status 9"), std::string::npos) << result.err;
}

TEST_F(SfxProgram, HandsOtherFilesToTheDesktopOpenerOrPrintsThePath)
{
    makeProgram({file("AA1.txt", "read me"), autoRun("$Command=\"AA1.txt\"\r\n")});
    const ProgramResult opened = run({}, desktop());
    ASSERT_EQ(opened.exitStatus, 0) << opened.err;
    const std::string folder = fs::canonical(work() / "ABC").string();
    EXPECT_EQ(openerLog(), folder + "|1|" + folder + "/AA1.txt\n");

    RunSetup noDisplay = desktop();
    noDisplay.setEnv.erase(noDisplay.setEnv.begin()); // keep PATH, drop DISPLAY
    noDisplay.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    const ProgramResult printed = run({}, noDisplay);
    ASSERT_EQ(printed.exitStatus, 0) << printed.err;
    EXPECT_NE(printed.out.find(fs::canonical(work() / "ABC-2").string() + "/AA1.txt"),
              std::string::npos)
        << printed.out;
    EXPECT_EQ(openerLog(), folder + "|1|" + folder + "/AA1.txt\n") << "not called again";

    RunSetup wayland = noDisplay;
    wayland.setEnv.emplace_back("WAYLAND_DISPLAY", "wayland-0");
    ASSERT_EQ(run({}, wayland).exitStatus, 0);
    EXPECT_NE(openerLog().find("ABC-3/AA1.txt"), std::string::npos) << openerLog();
}

TEST_F(SfxProgram, NoRunAndRunModeZeroOnlySayWhereTheEntryIs)
{
    const std::vector<Entry> entries = {file("go.sh", markerScript("marker"), 0755),
                                        autoRun("$Command=\"go.sh\"\n")};
    makeProgram(entries);
    const ProgramResult noRun = run({"--no-run"});
    ASSERT_EQ(noRun.exitStatus, 0) << noRun.err;
    EXPECT_NE(noRun.out.find(fs::canonical(work() / "ABC").string() + "/go.sh (not started)"),
              std::string::npos)
        << noRun.out;

    lzhfs::SfxOptions sayOnly = componentOptions();
    sayOnly.runAutoRun = false;
    makeProgram(entries, sayOnly);
    const ProgramResult modeZero = run();
    ASSERT_EQ(modeZero.exitStatus, 0) << modeZero.err;
    EXPECT_NE(modeZero.out.find("ABC-2/go.sh (not started)"), std::string::npos) << modeZero.out;
    EXPECT_FALSE(fs::exists(work() / "ABC/marker"));
    EXPECT_FALSE(fs::exists(work() / "ABC-2/marker"));
}

TEST_F(SfxProgram, ToPutsTheFilesInTheGivenFolder)
{
    makeProgram({file("a/b.txt", "b"), file("go.sh", markerScript("marker"), 0755),
                 autoRun("$Command=\"go.sh\"\r\n")});
    const ProgramResult result = run({"--to", "out/new dir"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(listTree(work()), (std::vector<std::string>{
                                    "out", "out/new dir", "out/new dir/a", "out/new dir/a/b.txt",
                                    "out/new dir/go.sh", "out/new dir/marker"}));
    EXPECT_EQ(readFile(work() / "out/new dir/marker"),
              fs::canonical(work() / "out/new dir").string() + "\n");
}

TEST_F(SfxProgram, CurrentFolderModeExtractsInPlaceAndKeepsWhatIsThere)
{
    lzhfs::SfxOptions inPlace = componentOptions();
    inPlace.newFolder = false;
    makeProgram({file("a.txt", "new"), file("b.txt", "b")}, inPlace);
    std::ofstream(work() / "a.txt") << "mine";
    const ProgramResult result = run();
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(listTree(work()), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(readFile(work() / "a.txt"), "mine");
    EXPECT_NE(result.out.find("kept       a.txt"), std::string::npos) << result.out;
}

TEST_F(SfxProgram, NamesOnlyModeAndNoFolderEntries)
{
    lzhfs::SfxOptions flat = componentOptions();
    flat.keepPaths = false;
    flat.folderEntries = false;
    makeProgram({folder("empty"), file("x/y/z.txt", "z"), file("top.txt", "t")}, flat);
    ASSERT_EQ(run().exitStatus, 0);
    EXPECT_EQ(listTree(work()), (std::vector<std::string>{"ABC", "ABC/top.txt", "ABC/z.txt"}));

    lzhfs::SfxOptions noFolderEntries = componentOptions();
    noFolderEntries.folderEntries = false;
    makeProgram({folder("empty"), file("x/z.txt", "z")}, noFolderEntries);
    ASSERT_EQ(run().exitStatus, 0);
    EXPECT_EQ(listTree(work() / "ABC-2"), (std::vector<std::string>{"x", "x/z.txt"}));
}

TEST_F(SfxProgram, ListShowsTheMembersAndWritesNothing)
{
    makeProgram({folder("docs"), file("docs/AA1.txt", std::string(1000, 'a')), linkTo("l", "docs"),
                 autoRun("$Command=\"docs/AA1.txt\"\r\n")});
    const ProgramResult result = run({"--list"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(listTree(work()).empty());
    EXPECT_NE(result.out.find("        1000"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("docs/AA1.txt\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("docs/\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("l -> docs\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("1 file, 1 folder, 1 link, 1000 bytes"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("auto-run: docs/AA1.txt"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find(" $\n"), std::string::npos)
        << "the configuration is not a member to show";
}

TEST_F(SfxProgram, HelpAndBadOptions)
{
    makeProgram({file("a", "a")});
    const ProgramResult help = run({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("Usage: ABC.EXE [--list] [--to DIR] [--no-run] [--help]"),
              std::string::npos)
        << help.out;
    const ProgramResult bad = run({"--bogus"});
    EXPECT_EQ(bad.exitStatus, 2);
    EXPECT_NE(bad.err.find("unknown option --bogus"), std::string::npos) << bad.err;
    EXPECT_TRUE(listTree(work()).empty());
}

TEST_F(SfxProgram, ARenamedAndMovedCopyWorks)
{
    makeProgram({file("go.sh", markerScript("marker"), 0755), autoRun("$Command=\"go.sh\"\r\n")});
    const fs::path moved = m_root.path() / "elsewhere" / "My Setup.run";
    fs::create_directories(moved.parent_path());
    fs::rename(m_program, moved);
    m_program = moved.string();
    const ProgramResult result = run();
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(readFile(work() / "My Setup/marker"),
              fs::canonical(work() / "My Setup").string() + "\n");
}

TEST_F(SfxProgram, AsksFirstWhenMadeToAsk)
{
    lzhfs::SfxOptions asking = componentOptions();
    asking.askMode = 0;
    makeProgram({file("a.txt", "a"), file("go.sh", markerScript("marker"), 0755),
                 autoRun("$Command=\"go.sh\"\r\n")},
                asking);
    const std::string question = "Extract 2 files, 0 folders, " +
                                 std::to_string(1 + markerScript("marker").size()) +
                                 " bytes into " + fs::canonical(work()).string() + "/ABC? [y/N]";
    for (const char *answer : {"n\n", "", "no\n", " y\n"}) {
        RunSetup setup;
        setup.input = answer;
        const ProgramResult declined = run({}, setup);
        EXPECT_EQ(declined.exitStatus, 1) << answer;
        EXPECT_NE(declined.err.find(question), std::string::npos) << declined.err;
        EXPECT_TRUE(listTree(work()).empty()) << "nothing written before the answer";
    }
    RunSetup yes;
    yes.input = "y\n";
    const ProgramResult agreed = run({}, yes);
    EXPECT_EQ(agreed.exitStatus, 0) << agreed.err;
    EXPECT_TRUE(fs::exists(work() / "ABC/marker"));
}

// A "$" that names something it must not start. Each archive also holds the things a
// careless reading would start: "x" beside the extraction folder and "bin/sh" inside it.
struct HostileCase {
    const char *what;
    const char *configuration;
    const char *message;
};

class HostileAutoRun : public SfxProgram, public testing::WithParamInterface<HostileCase> {};

TEST_P(HostileAutoRun, IsRefusedAndNothingRuns)
{
    writeExecutable(work() / "x", markerScript("outside-ran"));
    makeProgram({file("bin/sh", markerScript("inside-ran"), 0755), file("a.txt", "a"),
                 file("run \"x\".sh", markerScript("quoted-ran"), 0755),
                 autoRun(GetParam().configuration)});
    const ProgramResult result = run({}, desktop());
    EXPECT_EQ(result.exitStatus, 0) << "the files were extracted; " << result.err;
    EXPECT_NE(result.err.find("auto-run entry"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    EXPECT_EQ(listTree(work()), (std::vector<std::string>{"ABC", "ABC/a.txt", "ABC/bin",
                                                          "ABC/bin/sh", "ABC/run \"x\".sh", "x"}))
        << "nothing ran, nothing written outside";
    EXPECT_EQ(openerLog(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileAutoRun,
    testing::Values(
        HostileCase{"climbs out", "$Command=\"../x\"\r\n", "'..' in the path refused"},
        HostileCase{"climbs out with backslashes", "$Command=\"..\\x\"\r\n",
                    "'..' in the path refused"},
        HostileCase{"absolute", "$Command=\"/bin/sh\"\r\n", "absolute path refused"},
        HostileCase{"argument after the quoted name", "$Command=\"bin/sh\" -c \"touch pwned\"\r\n",
                    "text after the quoted auto-run name"},
        HostileCase{"single quotes inside a quoted name", "$Command=\"run \"x\".sh\"\r\n",
                    "text after the quoted auto-run name"},
        HostileCase{"empty name", "$Command=\"\"\r\n", "empty"},
        HostileCase{"no line", "[autorun]\r\nopen=a.txt\r\n", "no line starting with $Command="},
        HostileCase{"names nothing extracted", "$Command=\"setup.exe\"\r\n",
                    "not one of the files extracted"},
        HostileCase{"names a folder", "$Command=\"bin\"\r\n", "not one of the files extracted"}),
    testsupport::NameFromWhat{});

TEST_F(SfxProgram, AQuotedNameWithDoubledQuotesIsOneFileName)
{
    makeProgram({file("run \"x\".sh", markerScript("marker"), 0755),
                 autoRun("$Command=\"run \"\"x\"\".sh\"\r\n")});
    const ProgramResult result = run();
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(fs::exists(work() / "ABC/marker")) << result.err;
}

TEST_F(SfxProgram, AnAutoRunThatIsALinkIsRefused)
{
    writeExecutable(work() / "outside.sh", markerScript("outside-ran"));
    makeProgram({file("inside.sh", markerScript("ran"), 0755), linkTo("go", "inside.sh"),
                 autoRun("$Command=\"go\"\r\n")});
    const ProgramResult result = run();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.err.find("refused"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(work() / "ABC/ran"));
}

TEST_F(SfxProgram, HostileMembersAreRefusedAndTheAutoRunNotStarted)
{
    makeProgram({file("../escaped.txt", "x"), file("/tmp/absolute-from-sfx-test.txt", "x"),
                 file("ok.txt", "ok"), file("go.sh", markerScript("marker"), 0755),
                 autoRun("$Command=\"go.sh\"\r\n")});
    const ProgramResult result = run();
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("refused    ../escaped.txt"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("2 members were not extracted; the auto-run entry is not started"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(listTree(work()), (std::vector<std::string>{"ABC", "ABC/go.sh", "ABC/ok.txt"}));
    EXPECT_FALSE(fs::exists(m_root.path() / "escaped.txt"));
    EXPECT_FALSE(fs::exists("/tmp/absolute-from-sfx-test.txt"));
}

TEST_F(SfxProgram, DamagedDataFailsThatFileAndStartsNothing)
{
    const std::string text(5000, 'q');
    std::vector<std::uint8_t> archive =
        buildArchive({file("a.txt", text), file("go.sh", markerScript("marker"), 0755),
                      autoRun("$Command=\"go.sh\"\r\n")});
    // A level-2 header starts with its own size, and the member's data follows it.
    archive[(archive[0] | archive[1] << 8) + 10] ^= 0x55;
    m_program = writeExecutable(m_root.path() / "prog/ABC.EXE", programBytes(archive));
    const ProgramResult result = run();
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("failed     a.txt"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(work() / "ABC/a.txt"));
    EXPECT_FALSE(fs::exists(work() / "ABC/marker"));
}

struct CutCase {
    const char *what;
    std::size_t removedSize; // bytes cut off the program's end
    int exitStatus;
    const char *message;
};

class CutProgram : public SfxProgram, public testing::WithParamInterface<CutCase> {};

TEST_P(CutProgram, WritesAndRunsNothing)
{
    makeProgram({file("a.txt", randomBytes(20'000, false)),
                 file("go.sh", markerScript("marker"), 0755), autoRun("$Command=\"go.sh\"\r\n")});
    fs::resize_file(m_program, fs::file_size(m_program) - GetParam().removedSize);
    const ProgramResult result = run();
    // A stub too large for the scan leaves the archive unfound: nothing to ask about.
    const bool scanned = GetParam().exitStatus == 1;
    EXPECT_EQ(result.exitStatus, scanned && !stubFitsTheScan() ? 2 : GetParam().exitStatus)
        << result.err;
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    EXPECT_TRUE(listTree(work()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CutProgram,
    testing::Values(
        // Without the trailer the archive is searched for and the defaults apply, which ask
        // first: with no answer on the input, nothing is extracted.
        CutCase{"one byte of the trailer", 1, 1, "no trailer at the end of the program"},
        CutCase{"the trailer and the end marker", lzhfs::kTrailerSize + 1, 1, "no trailer"},
        CutCase{"into the last member", lzhfs::kTrailerSize + 30, 2, "cut short"},
        // Cut this far, the first header claims more data than the file holds, so the scan
        // takes it for no header at all.
        CutCase{"into the first member", lzhfs::kTrailerSize + 12'000, 2, "or it was cut short"}),
    testsupport::NameFromWhat{});

TEST_F(SfxProgram, AnArchiveSimplyAppendedIsFoundByScanning)
{
    if (!stubFitsTheScan()) {
        GTEST_SKIP() << "this build's stub is larger than the engine's scan for a first header";
    }
    const std::vector<std::uint8_t> archive =
        buildArchive({file("a.txt", "appended"), file("go.sh", markerScript("marker"), 0755),
                      autoRun("$Command=\"go.sh\"\r\n")});
    m_program = writeExecutable(m_root.path() / "prog/plain",
                                stubBytes() + std::string(archive.begin(), archive.end()));
    RunSetup yes;
    yes.input = "y\n";
    const ProgramResult result = run({}, yes);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(readFile(work() / "plain/a.txt"), "appended");
    EXPECT_TRUE(fs::exists(work() / "plain/marker"));
}

TEST_F(SfxProgram, TheBareStubSaysItHoldsNothing)
{
    m_program = LZHSFX_PATH;
    const ProgramResult result = run();
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find("holds no archive"), std::string::npos) << result.err;
    EXPECT_TRUE(listTree(work()).empty());
}

// The stub must start on a machine that has nothing but a C library, and must not pick up
// a library placed beside it: no run path, and nothing needed but the C library itself.
TEST(SfxStub, NeedsOnlyTheCLibraryAndHasNoRunPath)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer build links the sanitizers' run-time libraries into the stub";
#endif
    FILE *pipe =
        ::popen(("readelf -d '" + std::string(LZHSFX_PATH) + "' 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string dynamic;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        dynamic += buffer;
    }
    if (::pclose(pipe) != 0 || dynamic.empty()) {
        GTEST_SKIP() << "readelf is not available";
    }
    EXPECT_EQ(dynamic.find("RPATH"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("RUNPATH"), std::string::npos) << dynamic;
    std::size_t next = 0;
    while ((next = dynamic.find("Shared library: [", next)) != std::string::npos) {
        next += 17;
        const std::string needed = dynamic.substr(next, dynamic.find(']', next) - next);
        EXPECT_TRUE(needed == "libc.so.6" || needed.starts_with("ld-linux")) << needed;
    }
}

} // namespace
