// partial_test.cpp - TkxArchieverLZH bound to a library that exports UnlhaSetOwnerWindow but
// neither Unlha nor UnlhaGetVersion: the instance is bound, yet no command can run, so
// every operation gives false with an empty report, and the version text is empty.
#include "kxArchieverLZH.h"

#include "fake_library_client.h"
#include "temp_folder.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

TEST(UnresolvedEntries, CommandsFailWithAnEmptyReport)
{
    fakeunlha::Client fake;
    testsupport::TempFolder temp;
    const QString archive = QString::fromStdString(temp.writeFile("x.lzh", "LZH"));
    QWidget owner;
    TkxArchieverLZH archiver(&owner);
    ASSERT_EQ(fake.state().ownerWindows.size(), 1u);
    EXPECT_EQ(fake.state().ownerWindows[0], owner.winId());

    QString msg = "untouched";
    EXPECT_FALSE(archiver.UnPackFiles(archive, "/out", msg));
    EXPECT_EQ(msg, ""); // the runner was reached: the report is the empty buffer
    msg = "untouched";
    QStringList entries{"/d/a.txt", "/d/b.txt"};
    EXPECT_FALSE(archiver.PackFiles(entries, "/x/T.LZH", msg));
    EXPECT_EQ(msg, "");
    EXPECT_EQ(entries, (QStringList{"a.txt", "b.txt"}));

    // The auto-run file is written and removed again; the failed adding stops the rest.
    msg = "untouched";
    EXPECT_FALSE(archiver.MakeSFX(archive, "ABC.EXE", "AA1.txt", msg));
    EXPECT_EQ(msg, "");
    EXPECT_FALSE(fs::exists(temp.at("$")));
}

TEST(UnresolvedEntries, VersionIsEmpty)
{
    fakeunlha::Client fake;
    QWidget owner;
    TkxArchieverLZH archiver(&owner);
    EXPECT_EQ(archiver.GetVersion(), "");
}

} // namespace
