// commands_test.cpp - the commands a, u, d, e, x, l, v, t on real trees through the real
// library: what replacing keeps, updating by time, deleting, extracting with and without
// folders and over existing files, modes under any creation mask or default ACL, the list
// columns, a flipped bit found by t, and the switches that change what is stored.
#include "library_support.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using namespace unlhatest;

// googletest builds a new fixture for each test, so each one starts with an empty temporary folder
// and no archive. A test that wants the usual tree calls makeTree itself.
class Commands : public testing::Test {
protected:
    // Has to stay the first member: the paths below are initialised from it in order of
    // declaration.
    testsupport::TempFolder temp;
    fs::path root = temp.path();
    fs::path src = root / "src";
    fs::path archive = root / "arc.lzh";

    // Quoting keeps a path with blanks one token, and keeps it a name whatever character it starts
    // with.
    std::string q(const fs::path &path) const { return quote(path.string()); }
    // The base folder token: the folder with its trailing '/'.
    std::string base(const fs::path &folder) const { return quote(folder.string() + "/"); }

    // The tree holds one of each thing the commands treat differently: small files, a long run of
    // one byte, a subfolder, a hidden file and an empty folder, which shows in an archive only
    // when folders get entries of their own.
    void makeTree()
    {
        writeText(src / "a.txt", "alpha alpha alpha\n");
        writeText(src / "b.txt", std::string(20000, 'b'));
        writeText(src / "c.txt", "gamma\n");
        writeText(src / "sub/d.txt", "delta\n");
        writeText(src / "sub/.e", "hidden\n");
        fs::create_directories(src / "sub/empty");
    }

    // The raw bytes (header and data) of every member, by stored path.
    std::map<std::string, std::vector<std::uint8_t>> rawMembers()
    {
        // Slices the archive file at the offsets of each parsed header, from the start of the
        // header to the end of the data. Comparing two such maps shows whether a member was copied
        // untouched, which comparing unpacked contents would not.
        const std::vector<std::uint8_t> bytes = readBytes(archive);
        std::map<std::string, std::vector<std::uint8_t>> raw;
        for (const ReadMember &m : readArchive(archive)) {
            raw[m.header.path].assign(bytes.begin() + static_cast<long>(m.header.headerOffset),
                                      bytes.begin() + static_cast<long>(m.header.endOffset()));
        }
        return raw;
    }

    // Keeps the order of the archive and would show a path stored twice, both of which the maps of
    // rawMembers and contentsOf lose.
    std::vector<std::string> memberPaths()
    {
        std::vector<std::string> paths;
        for (const ReadMember &m : readArchive(archive)) {
            paths.push_back(m.header.path);
        }
        return paths;
    }
};

TEST_F(Commands, ReplacingAMemberKeepsTheOthersByteForByteAndInPlace)
{
    makeTree();
    ASSERT_EQ(run("a -r2 " + q(archive) + " " + base(src) + " a.txt b.txt c.txt").code, UNLHA_OK);
    // Taken before b.txt changes, as the reference for the members that must be copied unchanged.
    const auto before = rawMembers();
    writeText(src / "b.txt", "b was rewritten\n");
    // b.txt is already a member and sub/d.txt is not, so this one call both replaces and adds. The
    // replaced member stays in second place and the new one goes to the end; a.txt and c.txt make
    // up the "2 kept".
    const RunResult r = run("a " + q(archive) + " " + base(src) + " b.txt sub/d.txt");
    ASSERT_EQ(r.code, UNLHA_OK) << r.report;
    EXPECT_EQ(memberPaths(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "sub/d.txt"}));
    const auto after = rawMembers();
    EXPECT_EQ(after.at("a.txt"), before.at("a.txt"));
    EXPECT_EQ(after.at("c.txt"), before.at("c.txt"));
    EXPECT_EQ(contentsOf(archive).at("b.txt"), "b was rewritten\n");
    EXPECT_NE(r.report.find("replaced b.txt"), std::string::npos) << r.report;
    EXPECT_NE(r.report.find("1 added, 1 replaced, 2 kept"), std::string::npos) << r.report;
}

TEST_F(Commands, UpdateTakesOnlyWhatIsNewerOrMissing)
{
    makeTree();
    // Fixed times make the comparison independent of when the test runs. c.txt gets one too but is
    // not packed at first, so it later plays the missing member.
    for (const char *name : {"a.txt", "b.txt", "c.txt"}) {
        setMtime(src / name, 1'600'000'000);
    }
    ASSERT_EQ(run("a " + q(archive) + " " + base(src) + " a.txt b.txt").code, UNLHA_OK);
    const auto before = rawMembers();
    writeText(src / "a.txt", "newer a\n");
    // Writing a file renews its time, so the time is set after the text. a.txt is now later than
    // the stored 1'600'000'000, and b.txt below is earlier.
    setMtime(src / "a.txt", 1'700'000'000);
    writeText(src / "b.txt", "older b\n");
    setMtime(src / "b.txt", 1'500'000'000);
    const RunResult r = run("u " + q(archive) + " " + base(src) + " a.txt b.txt c.txt");
    ASSERT_EQ(r.code, UNLHA_OK) << r.report;
    const auto contents = contentsOf(archive);
    EXPECT_EQ(contents.at("a.txt"), "newer a\n");
    EXPECT_EQ(rawMembers().at("b.txt"), before.at("b.txt")) << "an older file does not replace";
    EXPECT_EQ(contents.at("c.txt"), "gamma\n") << "a missing file is added";

    const std::vector<std::uint8_t> bytes = readBytes(archive);
    // Both files now have the same time as their members. Equal is not newer, so nothing is taken,
    // the report is that one line and the archive keeps its bytes.
    const RunResult again = run("u " + q(archive) + " " + base(src) + " a.txt c.txt");
    EXPECT_EQ(again.code, UNLHA_OK);
    EXPECT_EQ(again.report, "every member is up to date\n");
    EXPECT_EQ(readBytes(archive), bytes);
}

TEST_F(Commands, DeleteRemovesSelectedMembersAndKeepsTheRest)
{
    makeTree();
    ASSERT_EQ(run("a -r2 -a1 " + q(archive) + " " + base(src) + " *").code, UNLHA_OK);
    const auto before = rawMembers();
    // The name sub has no wildcard and still takes sub/d.txt, sub/.e and sub/empty along with the
    // folder's own entry.
    const RunResult r = run("d " + q(archive) + " sub b.txt");
    ASSERT_EQ(r.code, UNLHA_OK) << r.report;
    EXPECT_EQ(memberPaths(), (std::vector<std::string>{"a.txt", "c.txt"}))
        << "a folder takes what is in it";
    EXPECT_EQ(rawMembers().at("a.txt"), before.at("a.txt"));
    EXPECT_NE(r.report.find("deleted  sub/d.txt"), std::string::npos) << r.report;

    const std::vector<std::uint8_t> bytes = readBytes(archive);
    // A pattern without a match is a warning, not a fatal error, and must leave the archive as it
    // was.
    const RunResult none = run("d " + q(archive) + " nothing*");
    EXPECT_EQ(none.code, UNLHA_WARNING);
    EXPECT_NE(none.report.find("nothing*: no member matches"), std::string::npos) << none.report;
    EXPECT_EQ(readBytes(archive), bytes);

    const RunResult all = run("d " + q(archive) + " *");
    EXPECT_EQ(all.code, UNLHA_OK) << all.report;
    EXPECT_FALSE(fs::exists(archive)) << "an archive without members is removed";
}

TEST_F(Commands, DeleteWithoutNamesIsABadCommandLine)
{
    makeTree();
    ASSERT_EQ(run("a " + q(archive) + " " + base(src) + " a.txt").code, UNLHA_OK);
    // Without names x, l and t take the whole archive; d refuses instead, so a forgotten name
    // cannot empty it.
    const RunResult r = run("d " + q(archive));
    EXPECT_EQ(r.code, UNLHA_BAD_COMMAND_LINE);
    EXPECT_TRUE(fs::exists(archive));
}

TEST_F(Commands, ExtractWithAndWithoutFoldersRestoresTimesAndModes)
{
    makeTree();
    setMtime(src / "sub/d.txt", 1'234'567'890);
    // The setuid bit is set on purpose: extraction must give back 0750 and drop that bit.
    fs::permissions(src / "c.txt", fs::perms(0750) | fs::perms::set_uid);
    // Comes after makeTree has filled the folder, because creating an entry in a folder renews the
    // folder's time.
    setMtime(src / "sub", 1'111'111'111);
    ASSERT_EQ(run("a -r2 -a1 " + q(archive) + " " + base(src) + " *").code, UNLHA_OK);

    const fs::path withFolders = root / "x";
    const RunResult x = run("x -a1 " + q(archive) + " " + base(withFolders));
    ASSERT_EQ(x.code, UNLHA_OK) << x.report;
    EXPECT_EQ(contentsOfTree(withFolders), contentsOfTree(src));
    struct stat st {};
    ASSERT_EQ(::stat((withFolders / "sub/d.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1'234'567'890);
    // The stored folder time survives only if it is set once the files are in place; creating
    // sub/d.txt afterwards would replace it with the current time.
    ASSERT_EQ(::stat((withFolders / "sub").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1'111'111'111) << "folder times are set after their contents";
    ASSERT_EQ(::stat((withFolders / "c.txt").c_str(), &st), 0);
    // The mask 07777 keeps the setuid, setgid and sticky bits in the comparison, so a setuid bit
    // that came through would give 04750 and fail.
    EXPECT_EQ(st.st_mode & 07777, 0750u) << "permission bits without setuid";

    const fs::path flat = root / "e";
    const RunResult e = run("e " + q(archive) + " " + base(flat));
    ASSERT_EQ(e.code, UNLHA_OK) << e.report;
    // With e the files of sub land directly in the target, and the entries for sub and sub/empty
    // create no folders there.
    EXPECT_EQ(namesIn(flat), (std::vector<std::string>{".e", "a.txt", "b.txt", "c.txt", "d.txt"}));
    ASSERT_EQ(::stat((flat / "c.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u) << "modes are restored without a switch too";

    const fs::path plain = root / "a0";
    ASSERT_EQ(run("e -a0 " + q(archive) + " " + base(plain)).code, UNLHA_OK);
    ASSERT_EQ(::stat((plain / "c.txt").c_str(), &st), 0);
    // c.txt is stored as 0750, so an execute bit here would mean the stored mode was applied.
    EXPECT_EQ(st.st_mode & 0111, 0u) << "-a0 leaves the modes to the umask";
}

// Sets a default ACL on `folder` that gives new files no bits for others, whatever the file
// creation mask says (u::rwx,g::r-x,o::---); false where the file system has no ACLs.
bool setDefaultAclWithoutOthers(const fs::path &folder)
{
    // Matches the layout the kernel expects for this attribute: a 4-byte version followed by
    // entries of 8 bytes each, 28 bytes in all without padding. Changing a field's type or order
    // makes the call fail or set other rights.
    struct Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    struct Acl {
        std::uint32_t version = 2;
        // The permissions 7, 5 and 0 are the rwx, r-x and --- named above. The entries carry no
        // user or group of their own, hence the id ~0u.
        Entry entries[3] = {{0x01, 7, ~0u}, {0x04, 5, ~0u}, {0x20, 0, ~0u}};
    } acl;
    return ::setxattr(folder.c_str(), "system.posix_acl_default", &acl, sizeof acl, 0) == 0;
}

// The modes come out as stored however the system would have given new files theirs: by the
// usual mask, by a mask that takes what the members have, or by a default ACL of the folder
// (which a folder made by the extraction inherits: sub/h.txt's mode is one the mask alone
// would give exactly).
TEST_F(Commands, ExtractedModesAreExactUnderAnyMaskOrDefaultAcl)
{
    // The modes are chosen so that creation alone gets some wrong in each case: mask 022 would cut
    // 0664 to 0644, mask 077 would cut 0644 to 0600, and the default ACL would leave 0644 without
    // its bit for others.
    const std::map<std::string, unsigned> modes = {{"a.txt", 0644},     {"run.sh", 0755},
                                                   {"secret", 0600},    {"ro.txt", 0444},
                                                   {"sub/g.txt", 0664}, {"sub/h.txt", 0644}};
    for (const auto &[name, mode] : modes) {
        writeText(src / name, name);
        // The mode is set after writing, since 0444 would keep an ordinary user from writing
        // ro.txt.
        fs::permissions(src / name, fs::perms(mode));
    }
    ASSERT_EQ(run("a -r2 -a1 " + q(archive) + " " + base(src) + " *").code, UNLHA_OK);
    struct Case {
        std::string what;
        ::mode_t mask;
        bool acl;
    };
    for (const Case &c : {Case{"usual mask", 022, false}, Case{"mask 077", 077, false},
                          Case{"default ACL", 022, true}}) {
        SCOPED_TRACE(c.what);
        const fs::path out = root / ("out " + c.what);
        // The folder is made here, before the extraction, so that it can be given the ACL and is
        // not itself created under the tested mask.
        fs::create_directories(out);
        if (c.acl && !setDefaultAclWithoutOthers(out)) {
            // The ACL case is the last in the list, so on such a file system the two mask cases
            // have still been checked.
            continue; // no ACLs on this file system
        }
        // The mask belongs to the whole process, so it is changed just around the call and put
        // back before the ASSERT below, which could leave the test early and pass it on to later
        // tests.
        const ::mode_t before = ::umask(c.mask);
        const RunResult x = run("x -a1 " + q(archive) + " " + base(out));
        ::umask(before);
        ASSERT_EQ(x.code, UNLHA_OK) << x.report;
        for (const auto &[name, mode] : modes) {
            struct stat st {};
            ASSERT_EQ(::stat((out / name).c_str(), &st), 0) << name;
            EXPECT_EQ(st.st_mode & 07777, mode) << name;
        }
    }
}

TEST_F(Commands, ExtractSelectsMembersByPattern)
{
    makeTree();
    ASSERT_EQ(run("a -r2 " + q(archive) + " " + base(src) + " *").code, UNLHA_OK);
    const fs::path out = root / "out";
    // The pattern ?.txt takes a.txt, b.txt and c.txt but not sub/d.txt; sub/d* takes d.txt and
    // leaves .e and empty. The third name matches nothing, which turns the result into a warning
    // while the matches of the others are still extracted.
    const RunResult r = run("x " + q(archive) + " " + base(out) + " ?.txt sub/d* nomatch");
    EXPECT_EQ(r.code, UNLHA_WARNING) << r.report;
    EXPECT_NE(r.report.find("nomatch: no member matches"), std::string::npos);
    // No pattern matched sub itself; it is there because d.txt needs its folder.
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "sub"}));
    EXPECT_EQ(namesIn(out / "sub"), std::vector<std::string>{"d.txt"});
}

TEST_F(Commands, ExistingFilesAreKeptOrReplacedAsTheSwitchesSay)
{
    makeTree();
    setMtime(src / "a.txt", 1'600'000'000);
    ASSERT_EQ(run("a " + q(archive) + " " + base(src) + " a.txt").code, UNLHA_OK);
    const fs::path out = root / "out";
    struct Case {
        std::string switches;
        std::int64_t diskTime;
        bool replaced;
    };
    // The member's time is 1'600'000'000. -m0 keeps even an older file on disk; -m1 replaces the
    // older one at 1'500'000'000 but keeps the newer one at 1'700'000'000; adding -c1 replaces the
    // newer one too.
    for (const Case &c : {Case{"-m0", 1'500'000'000, false}, Case{"-m1", 1'700'000'000, false},
                          Case{"-m1", 1'500'000'000, true}, Case{"-m1 -c1", 1'700'000'000, true}}) {
        // Written again in each pass, because an earlier pass may have replaced it, and dated
        // afterwards, because writing renews the time.
        writeText(out / "a.txt", "on disk\n");
        setMtime(out / "a.txt", c.diskTime);
        const RunResult r = run("x " + c.switches + " " + q(archive) + " " + base(out));
        EXPECT_EQ(testsupport::readFile(out / "a.txt"),
                  c.replaced ? "alpha alpha alpha\n" : "on disk\n")
            << c.switches << " over a file from " << c.diskTime;
        // A file that was kept counts as something not done, so the result is a warning even
        // though nothing failed.
        EXPECT_EQ(r.code, c.replaced ? UNLHA_OK : UNLHA_WARNING) << r.report;
    }
}

TEST_F(Commands, ListShowsTheColumns)
{
    makeTree();
    setMtime(src / "a.txt", 1'600'000'000);
    // The warning is expected: -a0 leaves out the hidden sub/.e. What remains is a.txt, sub,
    // sub/d.txt and sub/empty, the 4 members checked below.
    ASSERT_EQ(run("a -r2 -a0 " + q(archive) + " " + base(src) + " a.txt sub").code, UNLHA_WARNING);
    const RunResult l = run("l " + q(archive));
    ASSERT_EQ(l.code, UNLHA_OK) << l.report;
    std::istringstream lines(l.report);
    std::string header, rule, first;
    std::getline(lines, header);
    std::getline(lines, rule);
    // The third line is the first row, after the heading and the rule. Rows follow the archive, so
    // it is a.txt.
    std::getline(lines, first);
    EXPECT_EQ(header, "    Original       Packed  Ratio Modified            Name");
    std::istringstream columns(first);
    std::uint64_t original = 0, packed = 0;
    std::string ratio, date, time, name;
    columns >> original >> packed >> ratio >> date >> time >> name;
    // Three words of 5 letters, two blanks and the line end make 18.
    EXPECT_EQ(original, 18u);
    EXPECT_EQ(name, "a.txt");
    EXPECT_EQ(ratio.back(), '%');
    EXPECT_EQ(date.size(), 10u);
    // The name is the last column, so the line end straight after the '/' rules out a match in
    // sub/d.txt.
    EXPECT_NE(l.report.find(" sub/\n"), std::string::npos) << "folders end with '/'";
    EXPECT_NE(l.report.find(" 4 members\n"), std::string::npos) << l.report;

    const RunResult v = run("v " + q(archive) + " a.txt");
    ASSERT_EQ(v.code, UNLHA_OK);
    std::istringstream vlines(v.report);
    std::getline(vlines, header);
    std::getline(vlines, rule);
    std::getline(vlines, first);
    std::istringstream vcolumns(first);
    std::string method, crc, attributes, level, os;
    // Reads the row in column order; v adds method, CRC, attributes, header level and system to
    // what l shows. The shared variables are overwritten with the values of this row.
    vcolumns >> method >> original >> packed >> ratio >> crc >> date >> time >> attributes >>
        level >> os >> name;
    EXPECT_EQ(method, "-lh0-") << "18 bytes do not shrink";
    EXPECT_EQ(crc.size(), 4u);
    EXPECT_EQ(attributes.substr(0, 4), "-rw-");
    EXPECT_EQ(level, "2");
    EXPECT_EQ(os, "U");
    EXPECT_EQ(name, "a.txt");
    EXPECT_NE(v.report.find(" 1 member\n"), std::string::npos);
}

TEST_F(Commands, TestFindsAFlippedBitAndExtractionLeavesNoFileForIt)
{
    std::string text;
    for (int i = 0; i < 4000; ++i) {
        // Lines that are alike but not equal, so the text shrinks yet leaves plenty of packed data
        // to damage. The largest product, 3999 * 7919, is about 31.7 million and fits an int.
        text += "line " + std::to_string(i * 7919 % 1000) + " of some text\n";
    }
    writeText(src / "big.txt", text);
    writeText(src / "small.txt", "fine\n");
    ASSERT_EQ(run("a " + q(archive) + " " + base(src) + " big.txt small.txt").code, UNLHA_OK);
    ASSERT_EQ(run("t " + q(archive)).code, UNLHA_OK);
    const std::vector<ReadMember> members = readArchive(archive);
    // Makes sure the first member is really compressed, so that the flip below hits an -lh5-
    // stream and not stored text.
    ASSERT_EQ(members[0].header.methodId, "-lh5-");
    std::vector<std::uint8_t> bytes = readBytes(archive);
    // Flips one bit halfway through the packed data. The header stays intact, so the member is
    // still found and the damage shows only on decoding.
    bytes[members[0].header.dataOffset + members[0].header.packedSize / 2] ^= 0x10;
    writeBytes(archive, bytes);

    const RunResult t = run("t " + q(archive));
    EXPECT_EQ(t.code, UNLHA_FATAL);
    EXPECT_NE(t.report.find("big.txt: "), std::string::npos) << t.report;
    // The damaged member comes first, so this line shows that testing goes on after it.
    EXPECT_NE(t.report.find("OK       small.txt"), std::string::npos) << t.report;
    EXPECT_NE(t.report.find("2 tested, 1 damaged"), std::string::npos) << t.report;

    const fs::path out = root / "out";
    const RunResult x = run("x " + q(archive) + " " + base(out));
    EXPECT_EQ(x.code, UNLHA_FATAL);
    // An extraction that fails must remove its partial output, while the healthy member beside it
    // is still written.
    EXPECT_EQ(namesIn(out), std::vector<std::string>{"small.txt"})
        << "no file, no temporary left for big.txt";
}

TEST_F(Commands, TestOfACutArchiveDoesNotSayAllOK)
{
    writeText(src / "a.txt", "alpha\n");
    writeText(src / "b.txt", std::string(5000, 'b'));
    // Stored without compression and from the base folder alone, which packs what is in it: a.txt
    // first, then b.txt.
    ASSERT_EQ(run("a -o0 " + q(archive) + " " + base(src)).code, UNLHA_OK);
    const std::vector<ReadMember> members = readArchive(archive);
    ASSERT_EQ(members.size(), 2u);
    std::vector<std::uint8_t> bytes = readBytes(archive);
    // The cut leaves the first member whole and 10 bytes of the next header, so one member tests
    // well and the rest cannot be parsed. A result based on the tested members alone would wrongly
    // look good.
    bytes.resize(members[1].header.headerOffset + 10); // inside the second member's header
    writeBytes(archive, bytes);
    const RunResult t = run("t " + q(archive));
    EXPECT_EQ(t.code, UNLHA_FATAL) << t.report;
    EXPECT_EQ(t.report.find("all OK"), std::string::npos) << t.report;
    EXPECT_NE(t.report.find("1 tested, 0 damaged; the rest of the archive cannot be read"),
              std::string::npos)
        << t.report;
}

TEST_F(Commands, MissingOrForeignArchivesAreFatalAndUntouched)
{
    EXPECT_EQ(run("l " + q(root / "missing.lzh")).code, UNLHA_FATAL);
    EXPECT_EQ(run("x " + q(root / "missing.lzh") + " " + base(root / "out")).code, UNLHA_FATAL);
    writeText(root / "notes.txt", "not an archive\n");
    writeText(src / "a.txt", "a\n");
    // Adding to a file that exists but is no archive must not overwrite it, unlike adding to a
    // path where there is no file yet.
    const RunResult r = run("a " + q(root / "notes.txt") + " " + base(src) + " a.txt");
    EXPECT_EQ(r.code, UNLHA_FATAL);
    EXPECT_NE(r.report.find("not an LZH archive; left as it is"), std::string::npos) << r.report;
    EXPECT_EQ(testsupport::readFile(root / "notes.txt"), "not an archive\n");
}

TEST_F(Commands, AnArchiveInsideAProgramIsReadButNeverRewritten)
{
    makeTree();
    ASSERT_EQ(run("a " + q(archive) + " " + base(src) + " a.txt").code, UNLHA_OK);
    // The 3000 bytes put in front are the number the message must name below; changing the size
    // means changing that text as well.
    std::vector<std::uint8_t> program(3000, 0x90); // a stand-in for a self-extracting stub
    const std::vector<std::uint8_t> bytes = readBytes(archive);
    program.insert(program.end(), bytes.begin(), bytes.end());
    const fs::path exe = root / "prog.exe";
    writeBytes(exe, program);
    // Reading works because the archive is found behind the leading bytes.
    EXPECT_EQ(run("t " + q(exe)).code, UNLHA_OK);
    for (const std::string &line :
         {"a " + q(exe) + " " + base(src) + " b.txt", "d " + q(exe) + " a.txt"}) {
        const RunResult r = run(line);
        EXPECT_EQ(r.code, UNLHA_FATAL) << line;
        EXPECT_NE(r.report.find("sits inside a program (3000 bytes before it); not rewritten"),
                  std::string::npos)
            << r.report;
    }
    // Compared after both attempts, so neither a nor d may have changed a single byte.
    EXPECT_EQ(readBytes(exe), program);
}

TEST_F(Commands, ArchiveBytesDoNotDependOnTheNumberOfWorkers)
{
    makeTree();
    // One file above the in-memory limit, streamed by the calling thread between the others.
    std::string large;
    // 17 << 20 is 17,825,792 bytes. The number in each line is taken from the size before it is
    // appended, so the lines differ and the text is not one short repeat.
    while (large.size() < (17u << 20)) {
        large +=
            "a line of text that compresses, number " + std::to_string(large.size() % 9973) + "\n";
    }
    writeText(src / "large.txt", large);
    for (int i = 0; i < 40; ++i) {
        // The sizes run from 3 bytes for f0, which is just "end", to 39 * 997 + 3 = 38,886, so the
        // workers finish at different moments and results that were not put back in order would
        // show.
        writeText(src / ("many/f" + std::to_string(i)),
                  std::string(static_cast<std::size_t>(i) * 997, char('a' + i % 26)) + "end");
    }
    std::vector<std::uint8_t> first;
    for (const char *workers : {"-jp1", "-jp2", "-jp8", "-jp0"}) {
        // Without this the second pass would replace members in the existing archive instead of
        // building a new one.
        fs::remove(archive);
        const RunResult r =
            run(std::string("a -r2 -a1 ") + workers + " " + q(archive) + " " + base(src) + " *");
        ASSERT_EQ(r.code, UNLHA_OK) << r.report;
        // The first pass, with one worker, supplies the reference. It is checked against the
        // source tree once; the later ones need only equal it byte for byte.
        if (first.empty()) {
            first = readBytes(archive);
            EXPECT_EQ(contentsOf(archive), contentsOfTree(src));
        } else {
            EXPECT_EQ(readBytes(archive), first) << workers;
        }
    }
}

// Every entry under `root` with its content (or link target), modification time and
// permission bits, links not followed.
std::map<std::string, std::string> treeWithTimesAndModes(const fs::path &root)
{
    std::map<std::string, std::string> tree = contentsOfTree(root);
    for (auto &[path, description] : tree) {
        // lstat describes the link itself, so a link's own time takes part in the comparison. A
        // failure is recorded with EXPECT because ASSERT cannot be used in a function that returns
        // a value.
        struct stat st {};
        EXPECT_EQ(::lstat((root / path).c_str(), &st), 0) << path;
        description +=
            " @" + std::to_string(st.st_mtim.tv_sec) + " " + std::to_string(st.st_mode & 07777);
    }
    return tree;
}

TEST_F(Commands, ExtractionGivesTheSameTreeAndReportForAnyNumberOfWorkers)
{
    // Folders of many files (each taken by one worker), nested folders whose times and modes
    // are set after their files, and a link.
    for (int d = 0; d < 12; ++d) {
        // For d of 0, 3, 6 and 9 the files go one level deeper, so extraction has to finish a
        // folder inside a folder. For the others the empty part adds no level.
        const fs::path folder = src / ("d" + std::to_string(d)) / (d % 3 == 0 ? "inner" : "");
        // From 1 file in d0 to 78 in d11, so the folders are very uneven pieces of work.
        for (int f = 0; f < d * 7 + 1; ++f) {
            const fs::path file = folder / ("f" + std::to_string(f));
            writeText(file, std::string(static_cast<std::size_t>(f * 131 + d), char('a' + f % 26)) +
                                "\n");
            // f stays below 1000, so each file has a time of its own and one given to the wrong
            // file is noticed.
            setMtime(file, 1'600'000'000 + d * 1000 + f);
        }
        fs::permissions(folder, d % 2 ? fs::perms(0750) : fs::perms(0755));
        // Set after the files are written, as each new file renews the folder's time.
        setMtime(folder, 1'500'000'000 + d);
    }
    fs::create_symlink("d1/f0", src / "link");
    ASSERT_EQ(run("a -r2 -a1 " + q(archive) + " " + base(src) + " *").code, UNLHA_OK);
    std::string firstReport;
    for (const char *workers : {"-jp1", "-jp8"}) {
        const fs::path out = root / (std::string("out") + workers);
        const RunResult r =
            run(std::string("x -a1 ") + workers + " " + q(archive) + " " + base(out));
        ASSERT_EQ(r.code, UNLHA_OK) << r.report;
        EXPECT_EQ(treeWithTimesAndModes(out), treeWithTimesAndModes(src)) << workers;
        // The report names the output folder, which differs from pass to pass; with a common word
        // in its place the two reports can be compared as text.
        const std::string report = std::regex_replace(r.report, std::regex(out.string()), "OUT");
        if (firstReport.empty()) {
            firstReport = report;
        } else {
            // With 8 workers files may finish in another order, so equal text shows that the lines
            // are sorted back before they are reported.
            EXPECT_EQ(report, firstReport) << "reported in archive order";
        }
    }
}

// One set of switches with the method and header level they must leave in the archive; the level
// is read from the first member, text.txt.
struct FormatCase {
    std::string what;
    std::string switches;
    std::string method; // expected method of the compressible file
    int level;
};

class StoredFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(StoredFormats, RoundTripThroughTheLibraryAndTheEngine)
{
    testsupport::TempFolder temp;
    const fs::path src = temp.path() / "src";
    const fs::path archive = temp.path() / "arc.lzh";
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        // Only 97 different rows, so the text shrinks well and the compressing methods are not
        // given up for plain storage, as happens to the 18-byte file in ListShowsTheColumns.
        text += "row " + std::to_string(i % 97) + "\n";
    }
    writeText(src / "text.txt", text);
    writeText(src / "日本/表.txt", "表\n"); // 0x5C as a CP932 trail byte
    // -r1 takes the file inside the folder without an entry for the folder, so exactly two members
    // are expected. The names sort with text.txt first, which the indexes below rely on.
    const RunResult r = run("a -r1 " + GetParam().switches + " " + quote(archive.string()) + " " +
                            quote(src.string() + "/") + " *");
    ASSERT_EQ(r.code, UNLHA_OK) << r.report;
    const std::vector<ReadMember> members = readArchive(archive);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].header.methodId, GetParam().method);
    EXPECT_EQ(members[0].header.level, GetParam().level);
    // Read back through the test's own archive reader, so with -jc932 this shows that the name was
    // stored in a form others can decode, not just one that this library reverses.
    EXPECT_EQ(members[1].header.path, "日本/表.txt");
    const fs::path out = temp.path() / "out";
    // Extraction gets the same switches as packing, so they must also be accepted by x, and -jc932
    // applies in both directions.
    ASSERT_EQ(run("x " + GetParam().switches + " " + quote(archive.string()) + " " +
                  quote(out.string() + "/"))
                  .code,
              UNLHA_OK);
    EXPECT_EQ(contentsOfTree(out), contentsOfTree(src));
}

// The first row gives the same method and level that the parser has as defaults, Lh5 and 2; the
// other rows change one of the method, the level or the name encoding.
INSTANTIATE_TEST_SUITE_P(Switches, StoredFormats,
                         testing::Values(FormatCase{"default", "", "-lh5-", 2},
                                         FormatCase{"stored", "-o0", "-lh0-", 2},
                                         FormatCase{"lh6 best", "-o6 -jl9", "-lh6-", 2},
                                         FormatCase{"lh7 fast", "-o7 -jl1", "-lh7-", 2},
                                         FormatCase{"level 1 header", "-h1", "-lh5-", 1},
                                         FormatCase{"level 0 header", "-h0", "-lh5-", 0},
                                         FormatCase{"CP932 names", "-jc932", "-lh5-", 2}),
                         testsupport::NameFromWhat());

// --- what the walk takes ---

// What adding takes without switches and with each switch that leaves something out: a
// folder is packed whole unless a switch says otherwise, and what a switch leaves out is
// said (result 1), never dropped without a word.
struct TakeCase {
    std::string what;
    std::string switches;
    std::string names; // after the archive; "BASE" stands for the source folder's token
    // In archive order, so a row fixes the sequence as well as the selection: a folder's entry
    // comes before what is in it.
    std::vector<std::string> stored;
    int code;
    std::vector<std::string> said; // in the report
};

// Commands already derives from testing::Test, so the parameter comes in through the interface
// class; TestWithParam would bring a second Test base.
class WhatAddingTakes : public Commands, public testing::WithParamInterface<TakeCase> {};

TEST_P(WhatAddingTakes, IsStoredOrSaid)
{
    makeTree();
    writeText(src / ".top", "hidden at the top\n");
    fs::create_directories(src / "sub/deep");
    writeText(src / "sub/deep/f", "deep\n");
    const TakeCase &c = GetParam();
    std::string names = c.names;
    if (const std::size_t at = names.find("BASE"); at != std::string::npos) {
        // The 4 is the length of "BASE". The token put in its place brings its own quotes and
        // trailing '/', so the table has none around the word.
        names.replace(at, 4, base(src));
    }
    const fs::path previous = fs::current_path();
    // Rows without BASE name things relative to the current folder. That folder belongs to the
    // whole process, so it is put back before the checks.
    fs::current_path(src);
    const RunResult r = run("a " + c.switches + " " + q(archive) + " " + names);
    fs::current_path(previous);
    EXPECT_EQ(r.code, c.code) << r.report;
    EXPECT_EQ(memberPaths(), c.stored) << r.report;
    for (const std::string &text : c.said) {
        EXPECT_NE(r.report.find(text), std::string::npos) << text << " in\n" << r.report;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WhatAddingTakes,
    testing::Values(TakeCase{"a base folder alone is packed whole",
                             "",
                             "BASE",
                             {".top", "a.txt", "b.txt", "c.txt", "sub", "sub/.e", "sub/d.txt",
                              "sub/deep", "sub/deep/f", "sub/empty"},
                             UNLHA_OK,
                             {}},
                    TakeCase{"a wildcard keeps the folders it matches",
                             "",
                             "\"sub/*\"",
                             {"sub/.e", "sub/d.txt", "sub/deep", "sub/deep/f", "sub/empty"},
                             UNLHA_OK,
                             {}},
                    TakeCase{"a named folder is packed whole",
                             "",
                             "sub",
                             {"sub", "sub/.e", "sub/d.txt", "sub/deep", "sub/deep/f", "sub/empty"},
                             UNLHA_OK,
                             {}},
                    TakeCase{"-a0 leaves hidden files out and says so",
                             "-a0",
                             "BASE",
                             {"a.txt", "b.txt", "c.txt", "sub", "sub/d.txt", "sub/deep",
                              "sub/deep/f", "sub/empty"},
                             UNLHA_WARNING,
                             {"src/.top: hidden; -a0 leaves it out",
                              "sub/.e: hidden; -a0 leaves it out"}},
                    TakeCase{"a hidden file named is taken even under -a0",
                             "-a0",
                             "sub/.e",
                             {"sub/.e"},
                             UNLHA_OK,
                             {}},
                    TakeCase{"-r0 leaves folders out and says so, matched or named",
                             "-r0",
                             "BASE * sub",
                             {".top", "a.txt", "b.txt", "c.txt"},
                             UNLHA_WARNING,
                             {"src/sub: is a folder; -r0 leaves it out", "added    c.txt"}},
                    TakeCase{"-r1 recurses without folder entries",
                             "-r1",
                             "sub",
                             {"sub/.e", "sub/d.txt", "sub/deep/f"},
                             UNLHA_OK,
                             {}}),
    testsupport::NameFromWhat());

TEST_F(Commands, LinksAreStoredAsLinksOrFollowed)
{
    makeTree();
    fs::create_symlink("a.txt", src / "link");
    // The target is relative to sub, so loop leads back to src and following it without a limit
    // would never end.
    fs::create_directory_symlink("..", src / "sub/loop");
    ASSERT_EQ(run("a -r1 " + q(archive) + " " + base(src) + " link sub").code, UNLHA_OK);
    auto contents = contentsOf(archive);
    EXPECT_EQ(contents.at("link"), "-> a.txt");
    EXPECT_EQ(contents.at("sub/loop"), "-> ..");
    // Starts from a new archive, so members stored as links by the first run cannot be mistaken
    // for results of the second.
    fs::remove(archive);
    const RunResult followed = run("a -r1 -l1 " + q(archive) + " " + base(src) + " link sub");
    EXPECT_EQ(followed.code, UNLHA_WARNING) << followed.report;
    EXPECT_NE(followed.report.find("a link loop"), std::string::npos) << followed.report;
    contents = contentsOf(archive);
    EXPECT_EQ(contents.at("link"), "alpha alpha alpha\n");
    // Going through the loop once reaches src again and stores its a.txt; going into sub from
    // there would be a second time round, which is where the walk stops and warns.
    EXPECT_EQ(contents.count("sub/loop/a.txt"), 1u) << "the link is followed once";
    EXPECT_EQ(contents.count("sub/loop/sub/d.txt"), 0u) << "but not round the loop";
}

TEST_F(Commands, SpecialFilesAreSkippedWithAWarning)
{
    makeTree();
    // Opening a fifo for reading normally waits for a writer, so a walk that tried to read it
    // would hang here rather than fail.
    ASSERT_EQ(::mkfifo((src / "fifo").c_str(), 0644), 0);
    const RunResult r = run("a -r1 " + q(archive) + " " + base(src) + " *");
    EXPECT_EQ(r.code, UNLHA_WARNING);
    EXPECT_NE(r.report.find("fifo: is a fifo, skipped"), std::string::npos) << r.report;
    EXPECT_EQ(contentsOf(archive).count("fifo"), 0u);
    EXPECT_EQ(contentsOf(archive).count("a.txt"), 1u);
}

TEST_F(Commands, UnreadableFilesAreSkippedWithAWarning)
{
    // Permission bits do not stop root from reading, so the case cannot be set up there.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    makeTree();
    fs::permissions(src / "b.txt", fs::perms::none);
    const RunResult r = run("a " + q(archive) + " " + base(src) + " a.txt b.txt");
    EXPECT_EQ(r.code, UNLHA_WARNING) << r.report;
    EXPECT_NE(r.report.find("b.txt: cannot read: Permission denied, skipped"), std::string::npos)
        << r.report;
    // The unreadable file costs only itself: the archive is still written with the other one.
    EXPECT_EQ(memberPaths(), std::vector<std::string>{"a.txt"});
}

TEST_F(Commands, TheArchiveIsNeverPackedIntoItself)
{
    makeTree();
    const fs::path inside = src / "self.lzh";
    // The first pass creates the archive in the folder being packed; in the second it is already
    // there and the asterisk matches it. Leaving it out is no warning, so both passes must return
    // UNLHA_OK.
    for (int pass = 0; pass < 2; ++pass) {
        const RunResult r = run("a -r2 -a1 " + q(inside) + " " + base(src) + " *");
        ASSERT_EQ(r.code, UNLHA_OK) << r.report;
    }
    for (const ReadMember &m : readArchive(inside)) {
        EXPECT_EQ(m.header.path.find("self.lzh"), std::string::npos) << m.header.path;
        // The name of a temporary file beside the archive must not turn up either, should one
        // exist during the walk.
        EXPECT_EQ(m.header.path.find(".tmp"), std::string::npos) << m.header.path;
    }
}

struct StoredPathCase {
    std::string what;
    std::string base; // relative to the test folder, "" for none
    std::string name; // "@" stands for the test folder's absolute path
    std::string stored;
};

class StoredPaths : public testing::TestWithParam<StoredPathCase> {};

TEST_P(StoredPaths, FollowTheDocumentedRule)
{
    testsupport::TempFolder temp;
    writeText(temp.path() / "d/sub/f.txt", "f\n");
    writeText(temp.path() / "d/g.txt", "g\n");
    std::string name = GetParam().name;
    if (name.starts_with("@")) {
        // Only the "@" is removed; the rest begins with '/', so the two parts join into one
        // absolute path.
        name = temp.path().string() + name.substr(1);
    }
    const std::string base =
        GetParam().base.empty() ? "" : quote((temp.path() / GetParam().base).string() + "/") + " ";
    const fs::path archive = temp.path() / "arc.lzh";
    const RunResult r = run("a " + quote(archive.string()) + " " + base + quote(name));
    ASSERT_EQ(r.code, UNLHA_OK) << r.report;
    const std::vector<ReadMember> members = readArchive(archive);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].header.path, GetParam().stored);
}

// A relative name is judged by its path: from d/sub, "../sub/../../d/sub/f.txt" ends at a file
// inside the base, but it climbs out on the way, so only f.txt is stored. "sub/../sub/f.txt" never
// leaves d and keeps sub/f.txt. An absolute name is resolved first and then loses the base:
// /d/sub/../sub/f.txt becomes /d/sub/f.txt and, with base d, sub/f.txt. Outside the base, or
// without one, just the last part remains.
INSTANTIATE_TEST_SUITE_P(
    Rule, StoredPaths,
    testing::Values(
        StoredPathCase{"relative to the base", "d", "sub/f.txt", "sub/f.txt"},
        StoredPathCase{"dot parts dropped", "d", "./sub/./f.txt", "sub/f.txt"},
        StoredPathCase{"dot dot resolved", "d", "sub/../sub/f.txt", "sub/f.txt"},
        StoredPathCase{"climbing out stores the name", "d/sub", "../sub/../../d/sub/f.txt",
                       "f.txt"},
        StoredPathCase{"absolute inside the base", "d", "@/d/sub/f.txt", "sub/f.txt"},
        StoredPathCase{"absolute with dot dot inside the base", "d", "@/d/sub/../sub/f.txt",
                       "sub/f.txt"},
        StoredPathCase{"absolute outside the base stores the name", "d/sub", "@/d/g.txt", "g.txt"},
        StoredPathCase{"absolute without a base stores the name", "", "@/d/sub/f.txt", "f.txt"}),
    testsupport::NameFromWhat());

} // namespace
