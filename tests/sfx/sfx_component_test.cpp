// sfx_component_test.cpp - TkxArchieverLZH::MakeSFX on the real library, the way the fourth
// button uses it: an archive packed by the component, "ABC.EXE" beside it with the auto-run
// entry "AA1.txt", then the program run in a folder of its own.
#include "kxArchieverLZH.h"
#include "library_support.h"
#include "sfx_fixture.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace unlhatest;

// Goes through the component's whole path in one test: PackFiles packs a folder, MakeSFX turns the
// archive into a program, and the program runs as a child process. Each stage uses the files left
// by the one before, so the calls must stay in this order. A fake xdg-open logs what would have
// been opened on a desktop.
QString q(const fs::path &path)
{
    return QString::fromStdString(path.string());
}

TEST(ComponentMakeSfx, WritesTheProgramBesideTheArchiveAndItOpensTheAutoRunFile)
{
    testsupport::TempFolder temp;
    const fs::path root = temp.path();
    writeText(root / "AAA/AA1.txt", "read me first\r\n");
    writeText(root / "AAA/docs/manual.txt", std::string(10'000, 'm'));
    const fs::path archive = root / "TEST_B/TestB.LZH";

    QWidget owner;
    TkxArchieverLZH archiver(&owner);
    QString msg;
    // Nothing in the test creates TEST_B, so packing also has to bring the target folder into
    // being.
    ASSERT_TRUE(archiver.PackFiles(q(root / "AAA"), q(archive), msg)) << msg.toStdString();
    ASSERT_TRUE(archiver.MakeSFX(q(archive), q(root / "TEST_B/ABC.EXE"), "AA1.txt", msg));
    EXPECT_NE(msg.toStdString().find((root / "TEST_B/ABC.EXE").string() +
                                     ": self-extracting program written"),
              std::string::npos)
        << msg.toStdString();

    EXPECT_EQ(namesIn(root / "TEST_B"), (std::vector<std::string>{"ABC.EXE", "TestB.LZH"}))
        << "the auto-run file is deleted again";
    EXPECT_EQ(fs::status(root / "TEST_B/ABC.EXE").permissions() & fs::perms::all, fs::perms(0755));
    const std::map<std::string, std::string> members = contentsOf(archive);
    // MakeSFX leaves the entry in the archive itself, not only in the program. at() throws when
    // the member is missing, which fails the test.
    EXPECT_EQ(members.at("$"), "$Command=\"AA1.txt\"\r\n");
    EXPECT_EQ(members.at("AA1.txt"), "read me first\r\n");

    sfxtest::writeFakeOpener(root / "bin", (root / "opener.log").string());
    sfxtest::RunSetup setup = sfxtest::desktopSetup((root / "bin").string());
    fs::create_directories(root / "work");
    setup.workingFolder = (root / "work").string();
    const sfxtest::ProgramResult result =
        sfxtest::runProgram((root / "TEST_B/ABC.EXE").string(), {}, setup, root / "scratch");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const fs::path out = fs::canonical(root / "work/ABC");
    // The packed folder has no "$", so the extracted tree must not contain one either.
    EXPECT_EQ(contentsOfTree(out), contentsOfTree(root / "AAA"));
    EXPECT_EQ(testsupport::readFile(root / "opener.log"),
              out.string() + "|1|" + out.string() + "/AA1.txt\n");
}

} // namespace
