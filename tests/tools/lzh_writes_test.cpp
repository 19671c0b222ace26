// lzh_writes_test.cpp - what `lzh` leaves behind when something gets in the way of writing:
// two writers of one archive at once, a signal or a kill at several moments of a pack and of
// an extract (with unnamed temporary files and with named ones, as on file systems that have
// no unnamed files), the stale temporaries of a killed run, a name that an earlier member
// of the same archive took, damaged members, archive names of up to 255 bytes, and an
// archive path that is a symbolic link.
#include "lzh_process.h"

#include "case_name.h"
#include "temp_folder.h"

#include "lzh/archive_writer.h"
#include "lzh/byte_io.h"
#include "lzh/crc16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lzhtest::LzhProcess;
using lzhtest::Result;
using lzhtest::runLzh;

// Makes every temporary file a named one from the start, as where the file system has no
// unnamed files.
const std::string kNamedTemporaries = "LZH_NAMED_TEMPORARIES=1";

// Everything under `folder` (its relative paths, sorted).
std::vector<std::string> entriesOf(const fs::path &folder)
{
    std::vector<std::string> entries;
    if (!fs::exists(folder)) {
        return entries;
    }
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        entries.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Text that compresses, but only with some work: words of a small vocabulary in an order
// from a linear congruential generator.
std::string sampleText(std::size_t size, unsigned seed)
{
    static const char *const kWords[] = {"archive ", "member ", "header ", "level ", "folder ",
                                         "random ",  "piece ",  "tree\n",  "lock ",  "signal "};
    std::string text;
    text.reserve(size + 16);
    std::uint32_t state = seed;
    while (text.size() < size) {
        state = state * 1664525u + 1013904223u;
        text += kWords[(state >> 16) % 10];
        text += std::to_string((state >> 8) % 1000);
    }
    text.resize(size);
    return text;
}

std::string listing(const fs::path &folder, const std::string &archive)
{
    const Result r = runLzh({"l", archive}, folder);
    EXPECT_EQ(r.code, 0) << r.err;
    return r.out;
}

// --- two writers ---

TEST(TwoWriters, OfOneArchiveAtOnceLoseNoMember)
{
    constexpr int kRounds = 30;
    testsupport::TempFolder temp;
    std::vector<std::string> expected;
    for (int round = 0; round < kRounds; ++round) {
        const std::string first = "a" + std::to_string(round) + ".txt";
        const std::string second = "b" + std::to_string(round) + ".txt";
        temp.writeFile(first, sampleText(20'000, round));
        temp.writeFile(second, sampleText(20'000, round + 1000));
        LzhProcess one({"a", "shared.lzh", first}, temp.path());
        LzhProcess other({"a", "shared.lzh", second}, temp.path());
        for (auto [process, name] : {std::pair{&one, first}, std::pair{&other, second}}) {
            const Result r = process->finish();
            if (r.code == 0) {
                expected.push_back(name);
            } else {
                EXPECT_EQ(r.code, 2) << name << ": " << r.err;
                EXPECT_NE(r.err.find("another process"), std::string::npos) << r.err;
            }
        }
    }
    const std::string members = listing(temp.path(), "shared.lzh");
    for (const std::string &name : expected) {
        EXPECT_NE(members.find(name), std::string::npos) << name << " was lost:\n" << members;
    }
    EXPECT_EQ(expected.size(), 2u * kRounds) << "both writers finish well within the wait";
}

// Inputs that take a while to pack, one at a time: big1 and big2 (4 MB), big3 (24 MB, so
// that much work is left after the first two), small.txt, and old.lzh, an archive of
// small.txt, with its bytes.
class SlowInputs : public testing::Test {
protected:
    testsupport::TempFolder temp;
    fs::path work = temp.path();
    std::vector<std::string> bigNames{"big1", "big2", "big3"};
    std::string oldArchive;

    void SetUp() override
    {
        const std::size_t sizes[] = {4'000'000, 4'000'000, 24'000'000};
        for (std::size_t i = 0; i < bigNames.size(); ++i) {
            temp.writeFile(bigNames[i], sampleText(sizes[i], static_cast<unsigned>(i)));
        }
        temp.writeFile("small.txt", "small\n");
        const Result made = runLzh({"a", "old.lzh", "small.txt"}, work);
        ASSERT_EQ(made.code, 0) << made.err;
        oldArchive = testsupport::readFile(work / "old.lzh");
    }

    std::vector<std::string> packArgs() const
    {
        // One worker at the highest level: about a second for 8 MB.
        std::vector<std::string> args{"a", "-jp1", "-jl9", "old.lzh"};
        args.insert(args.end(), bigNames.begin(), bigNames.end());
        return args;
    }
};

TEST_F(SlowInputs, ASecondWriterWaitsForTheFirstAndSaysSo)
{
    LzhProcess first(packArgs(), work);
    ASSERT_TRUE(first.waitForText("big1")) << "the first writer holds the archive now";
    temp.writeFile("small2.txt", "x");
    const Result second = runLzh({"a", "old.lzh", "small2.txt"}, work);
    EXPECT_EQ(first.finish().code, 0);
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_NE(second.err.find("waiting for another process"), std::string::npos) << second.err;
    const std::string members = listing(work, "old.lzh");
    for (const std::string name : {"small.txt", "small2.txt", "big1", "big2", "big3"}) {
        EXPECT_NE(members.find(name), std::string::npos) << name << ":\n" << members;
    }
}

// --- signals and kills ---

// A signal at one moment of a run: `moment` 0 is soon after the start, n is just after the
// n-th member was done (reported by a pack, in place for an extract).
struct KillCase {
    std::string what;
    int signal;
    bool namedTemporaries;
    int moment;
};

// Starts `args` in `work` with TMPDIR in a folder of its own (and named temporaries if
// asked), sends `signal` once `moment` returns true and checks the exit status; the temporary
// folder must be empty afterwards.
void runAndSignal(const std::vector<std::string> &args, const fs::path &work, int signal,
                  bool namedTemporaries, const std::function<bool(LzhProcess &)> &moment)
{
    const fs::path scratch = work / "scratch";
    fs::create_directories(scratch);
    lzhtest::Setup setup;
    setup.environment = {"TMPDIR=" + scratch.string()};
    if (namedTemporaries) {
        setup.environment.push_back(kNamedTemporaries);
    }
    LzhProcess process(args, work, setup);
    ASSERT_TRUE(moment(process)) << process.finish().err;
    process.signal(signal);
    const Result r = process.finish();
    EXPECT_EQ(r.code, 128 + signal) << r.out << r.err;
    EXPECT_TRUE(fs::is_empty(scratch)) << "the tool's own temporary folder was left";
    fs::remove(scratch);
}

// After `milliseconds`.
std::function<bool(LzhProcess &)> after(int milliseconds)
{
    return [milliseconds](LzhProcess &) {
        ::usleep(static_cast<useconds_t>(milliseconds) * 1000);
        return true;
    };
}

class Killed : public SlowInputs, public testing::WithParamInterface<KillCase> {
protected:
    // runAndSignal at the case's moment (`memberDone` tells when the n-th member is; moment 0
    // is `soon` milliseconds after the start, well before the run could be over).
    template <typename MemberDone>
    void runAndSignal(const std::vector<std::string> &args, int soon, MemberDone memberDone)
    {
        const KillCase &c = GetParam();
        const std::function<bool(LzhProcess &)> memberMoment = [&](LzhProcess &process) {
            return memberDone(process, bigNames[static_cast<std::size_t>(c.moment) - 1]);
        };
        ::runAndSignal(args, work, c.signal, c.namedTemporaries,
                       c.moment == 0 ? after(soon) : memberMoment);
    }

    std::vector<std::pair<std::string, bool>> extractSignalled(const std::string &folder);
};

TEST_P(Killed, PackLeavesNoTemporaryAndTheOldArchiveAsItWas)
{
    // Packing the inputs takes about a second.
    runAndSignal(packArgs(), 50, [](LzhProcess &process, const std::string &name) {
        return process.waitForText(name);
    });
    EXPECT_EQ(entriesOf(work),
              (std::vector<std::string>{"big1", "big2", "big3", "old.lzh", "small.txt"}));
    EXPECT_TRUE(testsupport::readFile(work / "old.lzh") == oldArchive) << "the old archive changed";
}

// Packs the big inputs as `folder`/big1 .. big3 (`folder` empty: directly), moves them to
// source/, extracts the archive into out/ with the case's signal at its moment and returns
// what is left in out/`folder`, each entry with whether it is whole.
std::vector<std::pair<std::string, bool>> Killed::extractSignalled(const std::string &folder)
{
    const fs::path packed = work / folder;
    fs::create_directories(packed);
    std::vector<std::string> args{"a", "all.lzh"};
    for (const std::string &name : bigNames) {
        fs::rename(work / name, packed / name);
        args.push_back((fs::path(folder) / name).string());
    }
    EXPECT_EQ(runLzh(args, work).code, 0);
    fs::create_directories(work / "source");
    for (const std::string &name : bigNames) {
        fs::rename(packed / name, work / "source" / name);
    }
    // Extracting is fast (all three members often within 50 ms of the start), so moment
    // 0 comes after 5 ms, and the report comes in batches: a member is done once its name is in
    // the target, or in a folder the extraction made, where a file has its name from the
    // start, once the next one's is.
    const fs::path out = work / "out" / folder;
    runAndSignal({"x", "-jp1", "all.lzh", "out/"}, 5, [&](LzhProcess &, const std::string &name) {
        const auto next = std::find(bigNames.begin(), bigNames.end(), name) + 1;
        const fs::path sign = out / (folder.empty() || next == bigNames.end() ? name : *next);
        for (int tries = 0; tries < 20'000 && !fs::exists(sign); ++tries) {
            ::usleep(500);
        }
        return fs::exists(sign);
    });
    std::vector<std::pair<std::string, bool>> left;
    for (const std::string &entry : entriesOf(out)) {
        const bool whole =
            std::find(bigNames.begin(), bigNames.end(), entry) != bigNames.end() &&
            testsupport::readFile(out / entry) == testsupport::readFile(work / "source" / entry);
        left.emplace_back(entry, whole);
    }
    return left;
}

TEST_P(Killed, ExtractLeavesNoTemporaryAndOnlyWholeFiles)
{
    for (const auto &[entry, whole] : extractSignalled("")) {
        EXPECT_TRUE(whole) << entry << " is left in the target, and not whole";
    }
}

// In a folder the extraction made, a file is written under its own name: an interrupt
// removes the one being written, so only whole files are left there too. A kill that cannot
// be caught leaves that one file as far as it got, and nothing else.
TEST_P(Killed, ExtractIntoAFolderItMadeLeavesWholeFilesButForAKillsLastOne)
{
    const bool caught = GetParam().signal != SIGKILL;
    std::vector<std::string> inPart;
    for (const auto &[entry, whole] : extractSignalled("new")) {
        if (!whole) {
            inPart.push_back(entry);
        }
    }
    EXPECT_LE(inPart.size(), caught ? 0u : 1u) << "left in part, first: " << inPart.front();
    for (const std::string &entry : inPart) {
        ASSERT_TRUE(std::find(bigNames.begin(), bigNames.end(), entry) != bigNames.end())
            << "left in the new folder: " << entry;
        EXPECT_EQ(testsupport::readFile(work / "source" / entry)
                      .rfind(testsupport::readFile(work / "out" / "new" / entry), 0),
                  0u)
            << entry << " holds something other than the start of its data";
    }
}

std::vector<KillCase> killCases()
{
    std::vector<KillCase> cases;
    const std::pair<int, const char *> signals[] = {
        {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGKILL, "SIGKILL"}};
    for (const auto &[number, name] : signals) {
        for (const bool named : {false, true}) {
            if (named && number == SIGKILL) {
                continue; // a named temporary outlives SIGKILL: the next run removes it
            }
            for (int moment = 0; moment <= 2; ++moment) {
                cases.push_back({std::string(name) + (named ? " named" : " unnamed") +
                                     " at moment " + std::to_string(moment),
                                 number, named, moment});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, Killed, testing::ValuesIn(killCases()),
                         testsupport::NameFromWhat());

// A file below the size packed in memory, at the slowest level (about a second of work): an
// interrupt while it is being compressed, by the calling thread or by workers, stops the pack
// with the old archive as it was and no temporary left, well within the grace after which a
// named temporary would stay behind.
struct OneMemberCase {
    std::string what;
    std::string workers;
    bool namedTemporaries;
};

class InterruptedInOneMember : public testing::TestWithParam<OneMemberCase> {};

TEST_P(InterruptedInOneMember, LeavesNoTemporaryAndTheOldArchiveAsItWas)
{
    const OneMemberCase &c = GetParam();
    testsupport::TempFolder temp;
    const fs::path work = temp.path();
    temp.writeFile("big", sampleText(12'000'000, 3));
    temp.writeFile("small.txt", "small\n");
    ASSERT_EQ(runLzh({"a", "old.lzh", "small.txt"}, work).code, 0);
    const std::string oldArchive = testsupport::readFile(work / "old.lzh");
    runAndSignal({"a", c.workers, "-jl9", "old.lzh", "big"}, work, SIGINT, c.namedTemporaries,
                 after(100));
    EXPECT_EQ(entriesOf(work), (std::vector<std::string>{"big", "old.lzh", "small.txt"}));
    EXPECT_TRUE(testsupport::readFile(work / "old.lzh") == oldArchive) << "the old archive changed";
}

INSTANTIATE_TEST_SUITE_P(Table, InterruptedInOneMember,
                         testing::Values(OneMemberCase{"calling thread unnamed", "-jp1", false},
                                         OneMemberCase{"calling thread named", "-jp1", true},
                                         OneMemberCase{"workers unnamed", "-jp4", false},
                                         OneMemberCase{"workers named", "-jp4", true}),
                         testsupport::NameFromWhat());

// The names in `folder` that end in ".tmp", sorted.
std::vector<std::string> temporariesIn(const fs::path &folder)
{
    std::vector<std::string> found;
    std::error_code none; // no folder yet: no temporaries
    for (const auto &entry : fs::directory_iterator(folder, none)) {
        if (const std::string name = entry.path().filename().string(); name.ends_with(".tmp")) {
            found.push_back(name);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Starts `args` with named temporaries and kills it once one of them is in `folder`.
void killOnceATemporaryIsIn(const std::vector<std::string> &args, const fs::path &work,
                            const fs::path &folder)
{
    LzhProcess process(args, work, {.environment = {kNamedTemporaries}});
    for (int tries = 0; tries < 20'000 && temporariesIn(folder).empty(); ++tries) {
        ::usleep(500);
    }
    process.signal(SIGKILL);
    process.finish();
}

// A named temporary that a SIGKILL left is removed by the next command that writes there;
// one whose process still runs, and a file that only looks similar, are left alone.
TEST_F(SlowInputs, TheStaleTemporariesOfAKilledRunAreRemovedByTheNextOne)
{
    killOnceATemporaryIsIn(packArgs(), work, work);
    ASSERT_EQ(temporariesIn(work).size(), 1u) << "the killed pack left its named temporary";
    ASSERT_EQ(runLzh({"a", "all.lzh", "big3"}, work).code, 0);
    killOnceATemporaryIsIn({"x", "-jp1", "all.lzh", "out/"}, work, work / "out");
    ASSERT_EQ(temporariesIn(work / "out").size(), 1u) << "and so did the killed extract";

    const std::string alive = std::to_string(::getpid()) + "-0123456789abcdef.tmp";
    temp.writeFile(".old.lzh." + alive, "a writer that still runs");
    temp.writeFile("out/.lzh." + alive, "an extract that still runs");
    temp.writeFile(".old.lzh.mine.tmp", "not one of ours");
    temp.writeFile("small2.txt", "x");
    EXPECT_EQ(runLzh({"a", "old.lzh", "small2.txt"}, work).code, 0);
    EXPECT_EQ(runLzh({"x", "--overwrite", "all.lzh", "out/"}, work).code, 0);
    EXPECT_EQ(temporariesIn(work),
              (std::vector<std::string>{".old.lzh." + alive, ".old.lzh.mine.tmp"}));
    EXPECT_EQ(temporariesIn(work / "out"), (std::vector<std::string>{".lzh." + alive}));
}

// --- a name taken by an earlier member ---

// Two members of one archive that go to the same path: a file or a folder first, then a file
// (its CRC wrong when `damaged`). The second is kept out, replaces the first or fails as the
// switches say, whether the name was looked at before writing (the target folder existed)
// or only when the written file could not take it (its folder was made by the extraction).
struct TakenNameCase {
    std::string what;
    std::string path;
    bool firstIsFolder;
    bool damaged;
    std::vector<std::string> switches;
    int code;
    std::string left; // what is at `path` afterwards: "<dir>" or the file's text
    std::string errHas;
};

class TakenNames : public testing::TestWithParam<TakenNameCase> {};

std::vector<std::uint8_t> bytesOf(const std::string &text)
{
    return {text.begin(), text.end()};
}

// A stored member `path` holding `data`, with a wrong CRC when `damaged`.
lzh::Status addStored(lzh::ArchiveWriter &writer, const std::string &path, const std::string &data,
                      bool damaged)
{
    const std::vector<std::uint8_t> bytes = bytesOf(data);
    lzh::MemberHeader member;
    member.path = path;
    member.methodId = "-lh0-";
    member.method = lzh::Method::Lh0;
    member.originalSize = member.packedSize = bytes.size();
    member.dataCrc = lzh::crc16Update(0, bytes.data(), bytes.size()) ^ (damaged ? 1 : 0);
    member.unixMode = 0100644;
    member.mtime = 1'600'000'000;
    return writer.addPacked(member, bytes);
}

TEST_P(TakenNames, AreKeptReplacedOrReportedAsTheSwitchesSay)
{
    const TakenNameCase &c = GetParam();
    testsupport::TempFolder temp;
    lzh::VectorSink sink;
    lzh::ArchiveWriter writer(sink);
    if (c.firstIsFolder) {
        lzh::MemberHeader folder;
        folder.path = c.path;
        folder.unixMode = 040755;
        ASSERT_EQ(writer.addEntry(folder), lzh::Status::Ok);
    } else {
        ASSERT_EQ(addStored(writer, c.path, "first\n", false), lzh::Status::Ok);
    }
    ASSERT_EQ(addStored(writer, c.path, "second\n", c.damaged), lzh::Status::Ok);
    ASSERT_EQ(writer.finish(), lzh::Status::Ok);
    temp.writeFile("twice.lzh", std::string(sink.bytes().begin(), sink.bytes().end()));

    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporaries" : "unnamed temporaries");
        const fs::path out = temp.path() / (named ? "named" : "unnamed");
        std::vector<std::string> args{"x", "-jp1"};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        args.insert(args.end(), {"twice.lzh", out.string() + "/"});
        lzhtest::Setup setup;
        if (named) {
            setup.environment.push_back(kNamedTemporaries);
        }
        const Result r = LzhProcess(args, temp.path(), setup).finish();
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        if (!c.errHas.empty()) {
            EXPECT_NE((r.out + r.err).find(c.errHas), std::string::npos) << r.out << r.err;
        }
        const fs::path at = out / c.path;
        EXPECT_EQ(fs::is_directory(at) ? "<dir>" : testsupport::readFile(at), c.left);
        EXPECT_EQ(temporariesIn(at.parent_path()), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TakenNames,
    testing::Values(
        TakenNameCase{
            "kept_in_a_new_folder", "d/x", false, false, {}, 1, "first\n", "exists, kept"},
        TakenNameCase{"kept_in_the_target", "x", false, false, {}, 1, "first\n", "exists, kept"},
        TakenNameCase{
            "replaced_in_a_new_folder", "d/x", false, false, {"--overwrite"}, 0, "second\n", ""},
        TakenNameCase{
            "replaced_in_the_target", "x", false, false, {"--overwrite"}, 0, "second\n", ""},
        // The name in the way counts before the damage, wherever it is looked at.
        TakenNameCase{"damaged_and_kept_in_a_new_folder",
                      "d/x",
                      false,
                      true,
                      {},
                      1,
                      "first\n",
                      "exists, kept"},
        TakenNameCase{
            "damaged_in_a_new_folder", "d/x", false, true, {"--overwrite"}, 2, "first\n", "CRC"},
        TakenNameCase{"a_folder_in_the_way_in_a_new_folder",
                      "d/x",
                      true,
                      false,
                      {"--overwrite"},
                      1,
                      "<dir>",
                      "a folder of that name is in the way"}),
    [](const testing::TestParamInfo<TakenNameCase> &param) { return param.param.what; });

// --- damaged members ---

// A member whose CRC is wrong leaves nothing under its name and no temporary, whether it was
// written without a name (in the target, which existed) or under its own name (in folders
// the extraction made, one and two deep); the good member beside them comes out whole.
TEST(DamagedMembers, LeaveNothingUnderTheirNameWhereverTheyGo)
{
    testsupport::TempFolder temp;
    lzh::VectorSink sink;
    lzh::ArchiveWriter writer(sink);
    const std::vector<std::string> damaged{"x", "d/x", "d/e/x"};
    ASSERT_EQ(addStored(writer, "d/ok", "good\n", false), lzh::Status::Ok);
    for (const std::string &path : damaged) {
        ASSERT_EQ(addStored(writer, path, "damaged\n", true), lzh::Status::Ok);
    }
    ASSERT_EQ(writer.finish(), lzh::Status::Ok);
    temp.writeFile("damaged.lzh", std::string(sink.bytes().begin(), sink.bytes().end()));

    for (const bool named : {false, true}) {
        for (const std::string workers : {"-jp1", "-jp3"}) {
            SCOPED_TRACE((named ? "named temporaries, " : "unnamed temporaries, ") + workers);
            const fs::path out = temp.path() / (std::string(named ? "named" : "unnamed") + workers);
            fs::create_directories(out);
            lzhtest::Setup setup;
            if (named) {
                setup.environment.push_back(kNamedTemporaries);
            }
            const Result r =
                LzhProcess({"x", workers, "damaged.lzh", out.string() + "/"}, temp.path(), setup)
                    .finish();
            EXPECT_EQ(r.code, 2) << r.out << r.err;
            EXPECT_NE((r.out + r.err).find("CRC"), std::string::npos) << r.out << r.err;
            for (const std::string &path : damaged) {
                EXPECT_FALSE(fs::exists(out / path)) << path;
                EXPECT_EQ(temporariesIn((out / path).parent_path()), std::vector<std::string>{});
            }
            EXPECT_EQ(testsupport::readFile(out / "d" / "ok"), "good\n");
        }
    }
}

// --- archive names and links ---

struct NameCase {
    std::string what;
    std::string name;
};

class LongArchiveNames : public testing::TestWithParam<NameCase> {};

TEST_P(LongArchiveNames, CanBeWrittenUpdatedAndShrunk)
{
    testsupport::TempFolder temp;
    const std::string &name = GetParam().name;
    temp.writeFile("f1", "one");
    temp.writeFile("f2", "two");
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"a", name, "f1"}, std::vector<std::string>{"a", name, "f2"},
          std::vector<std::string>{"d", name, "f1"}}) {
        const Result r = runLzh(args, temp.path());
        EXPECT_EQ(r.code, 0) << args[0] << ": " << r.err;
    }
    const std::string members = listing(temp.path(), name);
    EXPECT_NE(members.find("f2"), std::string::npos) << members;
    EXPECT_EQ(members.find("f1"), std::string::npos) << members;
    std::vector<std::string> expected{"f1", "f2", name};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entriesOf(temp.path()), expected) << "nothing left beside the archive";
}

std::string repeated(std::string_view piece, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

INSTANTIATE_TEST_SUITE_P(Table, LongArchiveNames,
                         testing::Values(NameCase{"235 bytes", repeated("a", 231) + ".lzh"},
                                         NameCase{"250 bytes", repeated("b", 246) + ".lzh"},
                                         NameCase{"255 bytes", repeated("c", 251) + ".lzh"},
                                         NameCase{"255 bytes of three-byte characters",
                                                  repeated("\xe3\x81\x82", 83) + "x.lzh"}),
                         testsupport::NameFromWhat());

// `archive` is a link (through `links`, each "path -> target" made in that order); the file
// at `target` is the archive.
struct LinkCase {
    std::string what;
    std::vector<std::pair<std::string, std::string>> links;
    std::string target;
};

class LinkedArchives : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkedArchives, UpdateTheFileTheLinkNames)
{
    const LinkCase &c = GetParam();
    testsupport::TempFolder temp;
    fs::create_directories(temp.path() / "store");
    temp.writeFile("f1", "one");
    temp.writeFile("f2", "two");
    for (const auto &[path, target] : c.links) {
        // "/ABS/" stands for the test's folder.
        const std::string resolved =
            target.starts_with("/ABS/") ? temp.at(target.substr(5)) : target;
        fs::create_symlink(resolved, temp.path() / path);
    }
    const std::string archive = c.links.front().first;
    for (const std::vector<std::string> &args : {std::vector<std::string>{"a", archive, "f1"},
                                                 std::vector<std::string>{"a", archive, "f2"},
                                                 std::vector<std::string>{"d", archive, "f1"}}) {
        const Result r = runLzh(args, temp.path());
        EXPECT_EQ(r.code, 0) << args[0] << ": " << r.err;
        for (const auto &[path, target] : c.links) {
            EXPECT_TRUE(fs::is_symlink(temp.path() / path)) << path << " after " << args[0];
        }
    }
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(temp.path() / c.target)));
    const std::string members = listing(temp.path(), c.target);
    EXPECT_NE(members.find("f2"), std::string::npos) << members;
    EXPECT_EQ(members.find("f1"), std::string::npos) << members;
    for (const std::string &entry : entriesOf(temp.path())) {
        EXPECT_FALSE(entry.ends_with(".tmp")) << entry;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinkedArchives,
    testing::Values(
        LinkCase{"to an archive beside it", {{"link.lzh", "real.lzh"}}, "real.lzh"},
        LinkCase{"to another folder", {{"link.lzh", "store/a.lzh"}}, "store/a.lzh"},
        LinkCase{"through a link in another folder",
                 {{"link.lzh", "store/hop.lzh"}, {"store/hop.lzh", "../final.lzh"}},
                 "final.lzh"},
        LinkCase{"by an absolute path", {{"link.lzh", "/ABS/store/abs.lzh"}}, "store/abs.lzh"}),
    testsupport::NameFromWhat());

} // namespace
