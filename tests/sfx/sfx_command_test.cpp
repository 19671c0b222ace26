// sfx_command_test.cpp - the library's s command through the real library: the program it
// writes (stub, the archive's bytes, the trailer), the options and names it takes, what it
// refuses without writing anything, and the program it wrote run end to end.
#include "library_support.h"
#include "sfx_fixture.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using namespace unlhatest;
using sfxtest::ProgramResult;

// Passes command lines to the library as text and checks the files and the report they leave. Each
// fixture starts from a freshly packed archive with a "$" member; the tests then run s on it and
// take the written program apart into stub, archive and trailer, or run it as a child process. Two
// tables cover the switches that end up in the trailer and the lines that must be refused. The
// last fixture loads its own copy of the library, so that the stub beside it can be absent or
// replaced.
const std::string kPackHead = "a -a1 -r2 -x1 -l1 -jp0 -n1 ";
// Holds the switches that stand before the archive's name; the tests add -x1 -r2 -gr after it, so
// both places are covered.
const std::string kSfxHead = "s -gx11 -gw4 ";

// The component's archive and auto-run entry, made the way MakeSFX makes them:
//   d/         AA1.txt, sub/run.sh (executable), sub/data.bin
//   a/x.lzh    d packed, plus "$" naming AA1.txt
class SfxCommand : public testing::Test {
protected:
    void SetUp() override
    {
        writeText(root / "d/AA1.txt", "read me first\r\n");
        writeText(root / "d/sub/run.sh", sfxtest::markerScript("marker"));
        // Set explicitly so that a test can check that the executable bits survive packing and
        // extraction.
        fs::permissions(root / "d/sub/run.sh", fs::perms(0755));
        std::string data(70'000, '\0');
        for (std::size_t i = 0; i < data.size(); ++i) {
            // A pattern that is the same in every run, cut to its low 8 bits: i = 100 gives 10000
            // >> 5 = 312, stored as 56.
            data[i] = static_cast<char>((i * i) >> 5);
        }
        writeText(root / "d/sub/data.bin", data);
        ASSERT_EQ(
            run(kPackHead + quote(archive.string()) + " " + quote((root / "d/").string()) + " *")
                .code,
            UNLHA_OK);
        writeText(root / "a/$", "$Command=\"AA1.txt\"\r\n");
        // Added by a second command, as "$" does not belong to the folder d that extracted trees
        // are compared with.
        ASSERT_EQ(run("a " + quote(archive.string()) + " " + quote((root / "a/$").string())).code,
                  UNLHA_OK);
        // The tests compare the exact list of names in a/, so the loose "$" file must be gone
        // before they start.
        fs::remove(root / "a/$");
    }

    // Runs `program` in a fresh folder `name` below the temporary folder.
    ProgramResult runInFolder(const fs::path &program, const std::string &name,
                              sfxtest::RunSetup setup = {})
    {
        fs::create_directories(root / name);
        setup.workingFolder = (root / name).string();
        // The output files go to scratch, outside the working folder, so they do not mix with what
        // the program extracts.
        return sfxtest::runProgram(program.string(), {}, setup, root / "scratch");
    }

    // The order of these three members matters: root is initialised from temp, and archive from
    // root.
    testsupport::TempFolder temp;
    const fs::path root = temp.path();
    const fs::path archive = root / "a/x.lzh";
};

// Decodes the last kTrailerSize bytes of the program. The checks are EXPECT because ASSERT cannot
// be used in a function that returns a value.
lzhfs::Trailer trailerOf(const std::vector<std::uint8_t> &program)
{
    lzhfs::Trailer trailer;
    EXPECT_GE(program.size(), lzhfs::kTrailerSize);
    EXPECT_EQ(
        lzhfs::decodeTrailer(std::span(program).last(lzhfs::kTrailerSize), program.size(), trailer),
        lzhfs::TrailerStatus::Ok);
    return trailer;
}

TEST_F(SfxCommand, TheComponentsLineWritesStubArchiveAndTrailerBesideTheArchive)
{
    // Read before the command runs, to compare with the archive afterwards and with the copy
    // inside the program.
    const std::vector<std::uint8_t> archiveBytes = readBytes(archive);
    const RunResult r = run(kSfxHead + quote(archive.string()) + " -x1 -r2 -gr" + quote("ABC.EXE"));
    ASSERT_EQ(r.code, UNLHA_OK) << r.report;

    const fs::path program = root / "a/ABC.EXE";
    EXPECT_EQ(namesIn(root / "a"), (std::vector<std::string>{"ABC.EXE", "x.lzh"}))
        << "no temporary file left";
    EXPECT_EQ(fs::status(program).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(readBytes(archive), archiveBytes) << "the archive is not changed";

    const std::vector<std::uint8_t> bytes = readBytes(program);
    const std::string stub = sfxtest::stubBytes();
    // Must stay an ASSERT before the comparisons below: std::equal gets only a start position in
    // bytes and relies on enough bytes being there.
    ASSERT_EQ(bytes.size(), stub.size() + archiveBytes.size() + lzhfs::kTrailerSize);
    // The stub is held as char, which may be signed: a byte 0x90 would then be -112 on one side
    // and 144 on the other, so it is cast before comparing.
    EXPECT_TRUE(std::equal(stub.begin(), stub.end(), bytes.begin(), [](char a, std::uint8_t b) {
        return static_cast<std::uint8_t>(a) == b;
    }));
    EXPECT_TRUE(std::equal(archiveBytes.begin(), archiveBytes.end(), bytes.begin() + stub.size()));
    const lzhfs::Trailer trailer = trailerOf(bytes);
    EXPECT_EQ(trailer.archiveOffset, stub.size());
    EXPECT_EQ(trailer.archiveSize, archiveBytes.size());
    EXPECT_EQ(trailer.options, sfxtest::componentOptions());

    EXPECT_NE(r.report.find(program.string() + ": self-extracting program written"),
              std::string::npos)
        << r.report;
    EXPECT_NE(r.report.find("stub " + std::to_string(stub.size()) + " bytes"), std::string::npos)
        << r.report;
    EXPECT_NE(r.report.find("archive " + std::to_string(archiveBytes.size()) + " bytes"),
              std::string::npos)
        << r.report;

    // Our own listing reads the program like an archive, scanning past the stub.
    if (!sfxtest::stubFitsTheScan()) {
        // With a larger stub only the listing is left out; the checks on the written program are
        // done by now.
        return;
    }
    const RunResult listed = run("l " + quote(program.string()));
    ASSERT_EQ(listed.code, UNLHA_OK) << listed.report;
    EXPECT_NE(listed.report.find("sub/data.bin"), std::string::npos) << listed.report;
    // Three files, the entry for the folder sub, and "$".
    EXPECT_NE(listed.report.find("5 members"), std::string::npos) << listed.report;
}

TEST_F(SfxCommand, TheProgramItWroteExtractsTheFolderAndOpensTheAutoRunFile)
{
    ASSERT_EQ(run(kSfxHead + quote(archive.string()) + " -x1 -r2 -gr" + quote("ABC.EXE")).code,
              UNLHA_OK);
    sfxtest::writeFakeOpener(root / "bin", (root / "opener.log").string());
    const ProgramResult result =
        runInFolder(root / "a/ABC.EXE", "work", sfxtest::desktopSetup((root / "bin").string()));
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // Resolved to the real path, because the log line below is compared letter for letter and the
    // temporary folder may be reached through a link.
    const fs::path out = fs::canonical(root / "work/ABC");
    // d has no "$", so equal trees also mean that the auto-run entry is not left among the
    // extracted files.
    EXPECT_EQ(contentsOfTree(out), contentsOfTree(root / "d"));
    EXPECT_EQ(fs::status(out / "sub/run.sh").permissions() & fs::perms::all, fs::perms(0755));
    // The opener appends a line at each call, so an exact match means one call, made in the
    // extracted folder with the full path of AA1.txt as its one argument.
    EXPECT_EQ(testsupport::readFile(root / "opener.log"),
              out.string() + "|1|" + out.string() + "/AA1.txt\n");
}

struct OptionsCase {
    const char *what;
    std::string switches; // between "s" and the archive, or after it
    bool newFolder, runAutoRun;
    int askMode;
    bool keepPaths, folderEntries;
};

class SfxOptionsRow : public SfxCommand, public testing::WithParamInterface<OptionsCase> {};

TEST_P(SfxOptionsRow, GoIntoTheTrailer)
{
    const OptionsCase &c = GetParam();
    // The name P has no extension and is used as given; the next line reads it back as a/P.
    const RunResult r = run("s " + quote(archive.string()) + " " + c.switches + " -grP");
    ASSERT_EQ(r.code, UNLHA_OK) << r.report;
    const lzhfs::SfxOptions o = trailerOf(readBytes(root / "a/P")).options;
    EXPECT_EQ(o.newFolder, c.newFolder);
    EXPECT_EQ(o.runAutoRun, c.runAutoRun);
    EXPECT_EQ(o.askMode, c.askMode);
    EXPECT_EQ(o.keepPaths, c.keepPaths);
    EXPECT_EQ(o.folderEntries, c.folderEntries);
}

// The first digit of -gx sets newFolder and the second runAutoRun: -gx10 gives true, false. -gw
// sets askMode, -x keepPaths, and -r2 turns folderEntries on while -r1 does not. In the last row
// -gw0 and -gx01 replace the earlier values, which gives false, true and 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SfxOptionsRow,
    testing::Values(
        OptionsCase{"defaults", "", true, true, 0, true, false},
        OptionsCase{"the component's", "-gx11 -gw4 -x1 -r2", true, true, 4, true, true},
        OptionsCase{"current folder, only show", "-gx00 -gw0", false, false, 0, true, false},
        OptionsCase{"new folder, only show", "-gx10", true, false, 0, true, false},
        OptionsCase{"names only, recursion without folders", "-x0 -r1", true, true, 0, false,
                    false},
        OptionsCase{"a later switch wins", "-gw4 -gw0 -gx00 -gx01", false, true, 0, true, false}),
    testsupport::NameFromWhat{});

TEST_F(SfxCommand, TheProgramIsNamedAfterTheArchiveWithoutGr)
{
    // A copy without an extension: "plain" becomes "plain.EXE", while "x.lzh" has its extension
    // replaced and becomes "x.EXE". A quoted -gr name keeps its leading space.
    fs::copy_file(archive, root / "a/plain");
    ASSERT_EQ(run("s " + quote(archive.string())).code, UNLHA_OK);
    ASSERT_EQ(run("s " + quote((root / "a/plain").string())).code, UNLHA_OK);
    ASSERT_EQ(run("s " + quote(archive.string()) + " -gr" + quote(" My Setup.run")).code, UNLHA_OK);
    EXPECT_EQ(namesIn(root / "a"),
              (std::vector<std::string>{" My Setup.run", "plain", "plain.EXE", "x.EXE", "x.lzh"}));
}

TEST_F(SfxCommand, AnExistingProgramIsReplacedWhole)
{
    // Where the old file is longer than the new program, writing over it in place would leave old
    // bytes at the end; the exact size below rules that out.
    writeText(root / "a/ABC.EXE", std::string(2'000'000, 'x'));
    ASSERT_EQ(run("s " + quote(archive.string()) + " -grABC.EXE").code, UNLHA_OK);
    EXPECT_EQ(fs::file_size(root / "a/ABC.EXE"),
              sfxtest::stubBytes().size() + fs::file_size(archive) + lzhfs::kTrailerSize);
}

struct RefusedCase {
    const char *what;
    // A function and not a string, because the table is built before any fixture has its temporary
    // folder. It runs after SetUp, so a/x.lzh is there to use.
    std::function<std::string(const fs::path &root)> line; // prepares what it needs
    int code;
    const char *message;
};

class SfxRefused : public SfxCommand, public testing::WithParamInterface<RefusedCase> {};

TEST_P(SfxRefused, WritesNothing)
{
    // Must come before the names are listed, since some rows put their own input file into a/.
    const std::string line = GetParam().line(root);
    const std::vector<std::string> before = namesIn(root / "a");
    const std::vector<std::uint8_t> archiveBytes = readBytes(archive);
    const RunResult r = run(line);
    EXPECT_EQ(r.code, GetParam().code) << r.report;
    EXPECT_NE(r.report.find(GetParam().message), std::string::npos) << r.report;
    EXPECT_EQ(namesIn(root / "a"), before);
    EXPECT_EQ(readBytes(archive), archiveBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SfxRefused,
    testing::Values(RefusedCase{"missing archive",
                                [](const fs::path &root) {
                                    return "s " + quote((root / "a/none.lzh").string());
                                },
                                UNLHA_FATAL, "cannot open"},
                    RefusedCase{"not an archive",
                                [](const fs::path &root) {
                                    writeText(root / "a/notes.txt",
                                              "just text, no header in here\n");
                                    return "s " + quote((root / "a/notes.txt").string());
                                },
                                UNLHA_FATAL, "not an LZH archive"},
                    RefusedCase{"a member cut short",
                                [](const fs::path &root) {
                                    std::vector<std::uint8_t> bytes = readBytes(root / "a/x.lzh");
                                    // Cutting 200 bytes removes the end of the five-member archive
                                    // and reaches into its fourth member, so three members are
                                    // read whole before the data ends.
                                    bytes.resize(bytes.size() - 200);
                                    writeBytes(root / "a/cut.lzh", bytes);
                                    return "s " + quote((root / "a/cut.lzh").string());
                                },
                                UNLHA_FATAL, "damaged after 3 members: unexpected end of data"},
                    RefusedCase{"a name with a folder",
                                [](const fs::path &root) {
                                    return "s " + quote((root / "a/x.lzh").string()) +
                                           " -gr../ABC.EXE";
                                },
                                UNLHA_BAD_COMMAND_LINE, "-gr needs a file name without folders"},
                    RefusedCase{"the archive's own name",
                                [](const fs::path &root) {
                                    // The name is taken in the archive's own folder, so this
                                    // program would replace the archive it is made from.
                                    return "s " + quote((root / "a/x.lzh").string()) + " -grx.lzh";
                                },
                                UNLHA_FATAL, "is the archive itself"},
                    RefusedCase{"names after the archive",
                                [](const fs::path &root) {
                                    return "s " + quote((root / "a/x.lzh").string()) + " AA1.txt";
                                },
                                UNLHA_BAD_COMMAND_LINE, "takes no names"}),
    testsupport::NameFromWhat{});

// A copy of the library in a folder of its own, so the stub beside it can be taken away or
// replaced.
class SfxStubBeside : public SfxCommand {
protected:
    // Copies the library into lib/, loads it, runs one command line and unloads it again. Call it
    // once per test: copy_file throws when the target already exists. A stub for the copy must be
    // in lib/ before the call.
    int runCopy(const std::string &line, std::string &report)
    {
        fs::create_directories(root / "lib");
        fs::copy_file(fs::path(LZHSFX_PATH).parent_path() / "libunlha32.so",
                      root / "lib/libunlha32.so");
        // A real copy is needed: through a link the loader would recognise a library that is
        // already loaded and return that one.
        void *handle = ::dlopen((root / "lib/libunlha32.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr) << ::dlerror();
        if (handle == nullptr) {
            return -1;
        }
        const auto unlha = reinterpret_cast<UnlhaFunction>(::dlsym(handle, "Unlha"));
        std::vector<char> buffer(UNLHA_REPORT_BUFFER_SIZE);
        const int code =
            unlha(0, line.c_str(), buffer.data(), static_cast<std::uint32_t>(buffer.size()));
        report = buffer.data();
        ::dlclose(handle);
        return code;
    }
};

TEST_F(SfxStubBeside, AMissingStubIsAClearErrorAndWritesNothing)
{
    std::string report;
    EXPECT_EQ(runCopy("s " + quote(archive.string()) + " -grABC.EXE", report), UNLHA_FATAL);
    // The expected path is the one beside the copied library, which shows that the stub is looked
    // for there and not where the build put it.
    EXPECT_NE(
        report.find((root / "lib/lzhsfx").string() + ": the self-extracting stub cannot be opened"),
        std::string::npos)
        << report;
    EXPECT_EQ(namesIn(root / "a"), std::vector<std::string>{"x.lzh"});
}

TEST_F(SfxStubBeside, AStubThatIsItselfAProgramIsRefused)
{
    ASSERT_EQ(run("s " + quote(archive.string()) + " -grABC.EXE").code, UNLHA_OK);
    fs::create_directories(root / "lib");
    // Puts a finished program, with archive and trailer after its stub, in the stub's place.
    // Moving it also empties a/ of everything but the archive, so the last check shows that the
    // refused command wrote nothing.
    fs::rename(root / "a/ABC.EXE", root / "lib/lzhsfx");
    std::string report;
    EXPECT_EQ(runCopy("s " + quote(archive.string()) + " -grABC.EXE", report), UNLHA_FATAL);
    EXPECT_NE(report.find("is not a bare self-extracting stub"), std::string::npos) << report;
    EXPECT_EQ(namesIn(root / "a"), std::vector<std::string>{"x.lzh"});
}

} // namespace
