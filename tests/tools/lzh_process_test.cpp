// lzh_process_test.cpp - `lzh` as a process: a table of cases (arguments, standard input,
// exit code, standard output, standard error, files left), exec bits, archives through pipes,
// a name that is not UTF-8, a cut archive, output that cannot be written, a 300,000-member
// listing that streams, the progress line only on a terminal, and the bash completion run in
// bash.
#include "help_text.h"
#include "lzh_process.h"

#include "case_name.h"
#include "temp_folder.h"

#include "lzh/archive_writer.h"
#include "lzh/byte_io.h"
#include "platform/library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// --- the program as a process ---

using lzhtest::Result;
using lzhtest::runLzh;

// The fixture tree: a folder with a hidden file, an empty folder, a nested one, a script,
// and the archive t.lzh of it.
class Program : public testing::Test {
protected:
    testsupport::TempFolder temp;
    // Initialized from `temp`, so it must stay declared after it.
    fs::path work = temp.path();

    void SetUp() override
    {
        fs::create_directories(work / "tree/sub/deep");
        fs::create_directories(work / "tree/empty");
        temp.writeFile("tree/a.txt", "alpha\n");
        temp.writeFile("tree/.hidden", "hidden\n");
        temp.writeFile("tree/sub/deep/f.txt", "deep\n");
        temp.writeFile("tree/run.sh", "#!/bin/sh\necho run\n");
        // The script's execute bit has to be set before packing, because RestoresExecBitsByDefault
        // looks for it after extraction.
        fs::permissions(work / "tree/run.sh", fs::perms(0755));
        fs::create_directories(work / "existing");
        // The trailing slash makes member names start below `tree`, as in `sub/deep/f.txt`. The
        // archive holds 7 members: a.txt, .hidden, run.sh, empty, sub, sub/deep and
        // sub/deep/f.txt. The counts expected by the tests depend on this.
        const Result pack = runLzh({"a", "-r2", "t.lzh", "tree/"}, work);
        ASSERT_EQ(pack.code, 0) << pack.err;
    }
};

// The table fills the fields by position, so their order matters. `what` also becomes the test's
// name.
struct ProcessCase {
    std::string what;
    std::vector<std::string> args;
    std::string input; // "ARCHIVE" stands for the bytes of t.lzh
    int code;
    std::vector<std::string> outHas; // "=" + text: standard output is exactly text
    std::vector<std::string> errHas; // "=" + text: standard error is exactly text
    std::vector<std::string> files;  // left afterwards; "!" + path: not there
};

// Each row gets its own fixture object, so it starts from a newly made tree and archive, and files
// left by one row cannot affect another.
class ProcessCases : public Program, public testing::WithParamInterface<ProcessCase> {};

// An empty list checks nothing, while a lone "=" demands an empty stream, because the text after
// the sign is empty. Entries without the sign are searched for independently, so their order in
// the output is not checked.
void expectHas(const std::string &stream, const std::vector<std::string> &wanted, const char *name)
{
    for (const std::string &text : wanted) {
        if (text.starts_with("=")) {
            EXPECT_EQ(stream, text.substr(1)) << name;
        } else {
            EXPECT_NE(stream.find(text), std::string::npos)
                << "'" << text << "' on " << name << ":\n"
                << stream;
        }
    }
}

TEST_P(ProcessCases, GiveTheirCodeOutputAndFiles)
{
    const ProcessCase &c = GetParam();
    const std::string input =
        c.input == "ARCHIVE" ? testsupport::readFile(work / "t.lzh") : c.input;
    const Result r = runLzh(c.args, work, {.input = input});
    EXPECT_EQ(r.code, c.code) << r.out << r.err;
    expectHas(r.out, c.outHas, "standard output");
    expectHas(r.err, c.errHas, "standard error");
    for (const std::string &file : c.files) {
        // For "!existing/run.sh" the sign is cut off and existing/run.sh must be absent. Paths are
        // taken relative to the work folder.
        if (file.starts_with("!")) {
            EXPECT_FALSE(fs::exists(work / file.substr(1))) << file;
        } else {
            EXPECT_TRUE(fs::exists(work / file)) << file;
        }
    }
}

// Closes the expected standard error of the usage errors in the table, whether the tool or the
// library found them.
const std::string kTryHelp = "Try 'lzh --help' for more information.\n";

// Names come from `what` through caseName, which drops leading and trailing punctuation: "-C names
// the target" becomes C_names_the_target. Two descriptions that differ only in punctuation would
// therefore give the same name, which GoogleTest rejects.
INSTANTIATE_TEST_SUITE_P(
    Table, ProcessCases,
    testing::Values(
        ProcessCase{"a folder with a trailing slash is packed whole",
                    {"a", "new.lzh", "tree/"},
                    "",
                    0,
                    {"added    .hidden", "added    empty/", "added    sub/deep/f.txt"},
                    {"="},
                    {"new.lzh"}},
        ProcessCase{"a wildcard in quotes keeps the folders below",
                    {"a", "g.lzh", "tree/*"},
                    "",
                    0,
                    {"added    tree/sub/deep/f.txt"},
                    {"="},
                    {}},
        ProcessCase{"what a switch leaves out is said on standard error, result 1",
                    {"a", "-r0", "r0.lzh", "tree/"},
                    "",
                    1,
                    {"added    a.txt"},
                    {"lzh: tree/sub: is a folder; -r0 leaves it out"},
                    {"r0.lzh"}},
        ProcessCase{"problems go to standard error, prefixed",
                    {"t", "missing.lzh"},
                    "",
                    2,
                    {"="},
                    {"lzh: missing.lzh: cannot open"},
                    {}},
        ProcessCase{"a target folder without the trailing slash",
                    {"x", "t.lzh", "out"},
                    "",
                    0,
                    {"extracted sub/deep/f.txt", "into out/"},
                    {"="},
                    {"out/a.txt", "out/sub/deep/f.txt", "out/empty", "!a.txt"}},
        ProcessCase{"an existing folder is the target",
                    {"e", "t.lzh", "existing", "a.txt"},
                    "",
                    0,
                    {"extracted a.txt"},
                    {"="},
                    {"existing/a.txt", "!existing/run.sh"}},
        ProcessCase{"a name that selects a member stays a name",
                    {"x", "t.lzh", "a.txt"},
                    "",
                    0,
                    {"extracted a.txt"},
                    {"="},
                    {"a.txt", "!sub"}},
        ProcessCase{"-C names the target",
                    {"x", "-C", "dest", "t.lzh", "sub"},
                    "",
                    0,
                    {"extracted sub/deep/f.txt"},
                    {"="},
                    {"dest/sub/deep/f.txt", "!dest/a.txt"}},
        ProcessCase{"members to standard output in archive order",
                    {"x", "-O", "t.lzh", "sub", "a.txt"},
                    "",
                    0,
                    {"=alpha\ndeep\n"},
                    {"="},
                    {"!sub", "!a.txt"}},
        ProcessCase{"an archive on standard input",
                    {"l", "-"},
                    "ARCHIVE",
                    0,
                    {" sub/deep/f.txt\n", " 7 members\n"},
                    {"="},
                    {}},
        ProcessCase{"extracting from standard input",
                    {"x", "-", "--to=in"},
                    "ARCHIVE",
                    0,
                    {"extracted run.sh"},
                    {"="},
                    {"in/run.sh"}},
        ProcessCase{"quiet reports problems only",
                    {"x", "--quiet", "t.lzh", "q/", "a.txt", "nomatch"},
                    "",
                    1,
                    {"="},
                    {"=lzh: nomatch: no member matches\n"},
                    {"q/a.txt"}},
        ProcessCase{"verbose shows the library command line",
                    {"t", "--verbose", "t.lzh", "a.txt"},
                    "",
                    0,
                    {"1 tested, all OK"},
                    {"=lzh: library command line: t \"t.lzh\" \"a.txt\"\n"},
                    {}},
        ProcessCase{"a usage error of the tool",
                    {"a", "--frob", "x.lzh"},
                    "",
                    7,
                    {"="},
                    {"=lzh: unknown option --frob\n" + kTryHelp},
                    {"!x.lzh"}},
        ProcessCase{"a usage error found by the library",
                    {"a", "-q9", "x.lzh"},
                    "",
                    7,
                    {"="},
                    {"=lzh: bad command line: unknown switch -q9\n" + kTryHelp},
                    {"!x.lzh"}},
        ProcessCase{"no arguments", {}, "", 7, {"="}, {"=lzh: no command given\n" + kTryHelp}, {}},
        ProcessCase{"the versions of the program and the library",
                    {"--version"},
                    "",
                    0,
                    {"=lzh " LZH_PROGRAM_VERSION "\nlibrary Ver. 1.01\n"},
                    {"="},
                    {}},
        ProcessCase{"help from the option table",
                    {"--help"},
                    "",
                    0,
                    {"=" + lzhtool::usageText()},
                    {"="},
                    {}}),
    testsupport::NameFromWhat());

TEST_F(Program, RestoresExecBitsByDefault)
{
    // The two extractions go to separate folders, so the bit restored by the first cannot be
    // mistaken for a result of the second, which runs with -a0 and must leave it off.
    ASSERT_EQ(runLzh({"x", "t.lzh", "out/"}, work).code, 0);
    EXPECT_NE(fs::status(work / "out/run.sh").permissions() & fs::perms::owner_exec,
              fs::perms::none);
    ASSERT_EQ(runLzh({"x", "-a0", "t.lzh", "plain/"}, work).code, 0);
    EXPECT_EQ(fs::status(work / "plain/run.sh").permissions() & fs::perms::owner_exec,
              fs::perms::none);
}

TEST_F(Program, WritesAnArchiveToStandardOutputAndFiltersOne)
{
    const Result made = runLzh({"a", "-", "tree/"}, work);
    ASSERT_EQ(made.code, 0) << made.err;
    // An LZH member header carries its method id from the third byte on, so these three characters
    // show that archive bytes come first, with no report text before them. The check holds for any
    // -lh method.
    EXPECT_EQ(made.out.substr(2, 3), "-lh") << "an archive on standard output";
    EXPECT_NE(made.err.find("-: 7 added"), std::string::npos)
        << "the report goes to standard error, naming the archive as given: " << made.err;

    // Given "-", `d` reads the archive from standard input and writes the reduced one to standard
    // output. Selecting `sub` removes the folder and what lies below it: sub, sub/deep and
    // sub/deep/f.txt, so 7 members become 4.
    const Result filtered = runLzh({"d", "-", "sub"}, work, {.input = made.out});
    ASSERT_EQ(filtered.code, 0) << filtered.err;
    const Result listed = runLzh({"l", "-"}, work, {.input = filtered.out});
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_NE(listed.out.find(" 4 members\n"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("sub"), std::string::npos) << listed.out;
}

TEST_F(Program, ExtractsANameThatIsNotUtf8ToStandardOutput)
{
    fs::create_directories(work / "odd");
    // The byte 0xE9 followed by a dot is not valid UTF-8, yet it is a legal file name on Linux.
    // The dot also ends the hex escape, as it is no hex digit.
    temp.writeFile("odd/caf\xe9.txt", "bytes\n");
    // Result 1 is accepted too, since packing such a name may bring a warning; this test is about
    // the extraction that follows.
    ASSERT_LE(runLzh({"a", "odd.lzh", "odd/"}, work).code, 1);
    const Result r = runLzh({"x", "-O", "odd.lzh"}, work);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "bytes\n") << "found on disk by its bytes, not by the report's '?'";
}

TEST_F(Program, TheSummaryOfACutArchiveIsNotAllOK)
{
    std::string bytes = testsupport::readFile(work / "t.lzh");
    // Thirty bytes is more than an archive's end mark, so the cut reaches into a member.
    bytes.resize(bytes.size() - 30);
    temp.writeFile("cut.lzh", bytes);
    const Result r = runLzh({"t", "cut.lzh"}, work);
    EXPECT_EQ(r.code, 2);
    // The damage must show in both places: no "all OK" in the summary on standard output, and a
    // line on standard error naming the archive.
    EXPECT_EQ(r.out.find("all OK"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("lzh: cut.lzh: the archive is damaged"), std::string::npos) << r.err;
}

TEST_F(Program, AReportThatCannotBeWrittenFails)
{
    // Three different writers of standard output are tried: a listing, the help text and member
    // contents. /dev/full can be opened for writing, but writes to it fail with "No space left on
    // device".
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"l", "t.lzh"}, std::vector<std::string>{"--help"},
          std::vector<std::string>{"x", "-O", "t.lzh"}}) {
        const Result r = runLzh(args, work, {.outputFile = "/dev/full"});
        EXPECT_NE(r.code, 0) << args[0];
        // The exact message is checked for the listing only; for the other two a nonzero exit code
        // is enough.
        if (args[0] == "l") {
            EXPECT_NE(r.err.find("lzh: cannot write to standard output: No space left"),
                      std::string::npos)
                << r.err;
        }
    }
    // The same command gives result 1 in the table, where its explanation reaches standard error.
    // Here standard error goes to /dev/full, so the result must rise to 2.
    const Result lostProblems =
        runLzh({"a", "-r0", "r0.lzh", "tree/"}, work, {.errorFile = "/dev/full"});
    EXPECT_EQ(lostProblems.code, 2) << "result 1, but the lines saying why were lost";
}

// A listing of 300,000 members streams: its first line arrives while the library still has
// the archive open (the work has not ended), and every row arrives.
TEST(ProgramListing, OfManyMembersArrivesWholeAndStartsBeforeTheWorkEnds)
{
    // The listing must be far larger than a pipe can hold. While the test has read only the
    // beginning, `lzh` then blocks on writing and cannot have finished, which makes the check for
    // the open archive dependable.
    constexpr int kMembers = 300'000;
    testsupport::TempFolder temp;
    lzh::VectorSink sink;
    lzh::ArchiveWriter writer(sink);
    for (int i = 0; i < kMembers; ++i) {
        lzh::MemberHeader member;
        // Stored members with no data need no compression, so building this many headers stays
        // quick.
        member.methodId = "-lh0-";
        member.path = "f" + std::to_string(i);
        member.mtime = 1'600'000'000;
        ASSERT_EQ(writer.addPacked(member, {}), lzh::Status::Ok);
    }
    ASSERT_EQ(writer.finish(), lzh::Status::Ok);
    const fs::path archive = temp.path() / "many.lzh";
    // The stream is a temporary, closed at the end of this statement. That puts all bytes in the
    // file before `lzh` opens it, and the test itself no longer holds the archive open, which the
    // search through /proc would otherwise count.
    std::ofstream(archive, std::ios::binary)
        .write(reinterpret_cast<const char *>(sink.bytes().data()),
               static_cast<std::streamsize>(sink.bytes().size()));

    const std::string program = platform::programFolder() + "/lzh";
    // `exec` replaces the shell with `lzh`, so the status pclose returns is that of `lzh` itself.
    FILE *pipe = ::popen(("exec " + program + " l " + archive.string()).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char first[256] = {};
    // Only one line is taken before looking at the open files; reading on here would let the
    // program run to its end.
    ASSERT_NE(std::fgets(first, sizeof first, pipe), nullptr);
    // popen runs a shell that execs the program; find it by the archive among open files.
    bool archiveOpen = false;
    for (const auto &process : fs::directory_iterator("/proc")) {
        std::error_code ignored;
        // Entries of /proc that are not processes have no `fd` folder, and those of other users
        // cannot be read. With the error code, the iterator is then simply at its end instead of
        // throwing. A link that vanishes meanwhile gives an empty path, which does not match.
        for (const auto &fd : fs::directory_iterator(process.path() / "fd", ignored)) {
            archiveOpen = archiveOpen || fs::read_symlink(fd.path(), ignored) == archive;
        }
    }
    EXPECT_TRUE(archiveOpen) << "the first line came while the archive was still being read";
    // Starts at 1 for the line already read into `first`.
    std::size_t lines = 1;
    std::string last;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        ++lines;
        last = buffer;
    }
    const int status = ::pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // 300,000 rows and four other lines make 300,004.
    EXPECT_EQ(lines, kMembers + 4u) << "heading, rule, every row, rule, total";
    // " members\n" is 9 characters, so size() - 10 is the last digit of the count. Searching back
    // from there finds the space before the number, and the text after it is compared: "300000
    // members\n".
    EXPECT_EQ(last.substr(last.find_last_of(' ', last.size() - 10) + 1), "300000 members\n");
}

TEST(ProgramProgress, IsDrawnOnlyOnATerminal)
{
    testsupport::TempFolder temp;
    std::string big;
    // Each line starts with seven times the size so far, so no two lines are equal: the first is
    // "0 of a text", 12 bytes with its newline, and the next starts with 84. The file thus grows
    // to 2 MB without being a plain repetition.
    while (big.size() < 2'000'000) {
        big += std::to_string(big.size() * 7) + " of a text\n";
    }
    fs::create_directories(temp.path() / "src");
    temp.writeFile("src/big.txt", big);
    const Result plain = runLzh({"a", "arc.lzh", "src/"}, temp.path());
    ASSERT_EQ(plain.code, 0) << plain.err;
    // The progress line is redrawn with carriage returns, so a single one here would mean it was
    // drawn into a pipe.
    EXPECT_EQ(plain.err.find('\r'), std::string::npos) << "no line when stderr is no terminal";

    // script(1) gives the program a terminal; its output is the terminal's.
    const std::string program = platform::programFolder() + "/lzh";
    // Standard output is discarded inside the terminal session, so what `seen` collects from the
    // program can only come from its standard error.
    const std::string inner =
        "cd '" + temp.path().string() + "' && '" + program + "' a -jp1 arc2.lzh src/ >/dev/null";
    std::string seen;
    // -e makes script return the exit status of the command, -q drops its own start and end
    // messages, and /dev/null takes the typescript it would otherwise save to a file.
    FILE *pipe = ::popen(("script -qec \"" + inner + "\" /dev/null 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        seen.append(buffer, got);
    }
    // The test is skipped only when the run failed and printed nothing. A failure with output goes
    // on to the checks below, whose messages then show that output.
    if (::pclose(pipe) != 0 && seen.empty()) {
        GTEST_SKIP() << "script(1) cannot give the program a terminal here";
    }
    EXPECT_NE(seen.find("% ["), std::string::npos) << seen;
    EXPECT_NE(seen.find("big.txt"), std::string::npos) << seen;
}

TEST(GeneratedTexts, TheCompletionOffersCommandsOptionsAndValues)
{
    testsupport::TempFolder temp;
    temp.writeFile("lzh.bash", lzhtool::bashCompletion());
    // Plays the part of bash's completion: `words` becomes COMP_WORDS, `current` is the index of
    // the word being completed, with `lzh` at 0, and _lzh leaves its offers in COMPREPLY. They
    // come back joined by spaces on one line.
    const auto complete = [&](const std::string &words, int current) {
        const std::string script = "source '" + temp.at("lzh.bash") + "'; COMP_WORDS=(" + words +
                                   "); COMP_CWORD=" + std::to_string(current) +
                                   "; _lzh; echo \"${COMPREPLY[*]}\"";
        // popen hands the command to sh; the single quotes keep sh from expanding ${COMPREPLY[*]},
        // which has a value only inside bash. Errors from bash are merged into the output, so they
        // make the comparison fail visibly.
        const std::string command = "bash -c " + std::string("'") + script + "' 2>&1";
        std::string out;
        FILE *pipe = ::popen(command.c_str(), "r");
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, got);
        }
        ::pclose(pipe);
        return out;
    };
    // The quoted empty word stands for a cursor after a space, where nothing has been typed yet:
    // the offer is the whole list of commands.
    EXPECT_EQ(complete("lzh \"\"", 1), "a u d e x l v t s\n");
    EXPECT_EQ(complete("lzh a --le", 2), "--level=\n");
    // Once the word contains the equals sign, the offers are bare values without "--method=", and
    // only those starting with the typed "lh".
    EXPECT_EQ(complete("lzh a --method=lh", 2), "lh5 lh6 lh7\n");
    EXPECT_EQ(complete("lzh x -j", 2), "-jl -jc -jp\n");
}

} // namespace
