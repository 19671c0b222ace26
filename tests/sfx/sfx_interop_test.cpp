// sfx_interop_test.cpp - a program written by the s command opened by 7-Zip, which looks for
// an archive inside any file: it must find ours after the stub and extract it exactly.
// (bsdtar and unar do not look inside a program that is not a Windows one, so they are not
// asked.)
#include "library_support.h"

#include <gtest/gtest.h>

namespace {

using namespace unlhatest;

TEST(SfxInterop, SevenZipExtractsTheArchiveInsideTheProgram)
{
    if (!haveProgram("7zz")) {
        GTEST_SKIP() << "7zz is not installed";
    }
    testsupport::TempFolder temp;
    const fs::path root = temp.path();
    writeText(root / "d/AA1.txt", "read me first\r\n");
    std::string data(200'000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>((i * 7919) >> 7);
    }
    writeText(root / "d/sub/data.bin", data);
    const fs::path archive = root / "a/x.lzh";
    ASSERT_EQ(run("a -a1 -r2 -x1 -l1 -jp0 -n1 " + quote(archive.string()) + " " +
                  quote((root / "d/").string()) + " *")
                  .code,
              UNLHA_OK);
    const RunResult made =
        run("s -gx11 -gw4 " + quote(archive.string()) + " -x1 -r2 -gr" + quote("ABC.EXE"));
    ASSERT_EQ(made.code, UNLHA_OK) << made.report;

    int status = -1;
    const std::string log = shell("7zz x -y -o'" + (root / "out").string() + "' '" +
                                      (root / "a/ABC.EXE").string() + "' 2>&1",
                                  &status);
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(contentsOfTree(root / "out"), contentsOfTree(root / "d")) << log;
}

} // namespace
