// unbound_test.cpp - TkxArchieverLZH when no library can be loaded (this program's folder
// holds none): every operation returns false at once, leaves the report text and the list
// as they were, writes nothing, and the version text is empty.
#include "kxArchieverLZH.h"

#include "temp_folder.h"

#include "platform/library.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

TEST(Unbound, NoLibraryIsReachableFromHere)
{
    platform::LibraryHandle library = platform::loadLibrary("UNLHA32.DLL");
    EXPECT_EQ(library, nullptr) << "a library was found; these tests would not be unbound";
    platform::freeLibrary(library);
}

TEST(Unbound, EveryOperationReturnsFalseAndTouchesNothing)
{
    testsupport::TempFolder temp;
    const QString archive = QString::fromStdString(temp.writeFile("x.lzh", "LZH"));
    QWidget owner;
    TkxArchieverLZH archiver(&owner);

    QString msg = "untouched";
    QStringList entries{"/d/a.txt", "/d/b.txt"};
    EXPECT_FALSE(archiver.PackFiles(entries, "/x/T.LZH", msg));
    EXPECT_EQ(entries, (QStringList{"/d/a.txt", "/d/b.txt"}));
    EXPECT_FALSE(archiver.PackFiles(QString("/d/a.txt"), "/x/T.LZH", msg));
    EXPECT_FALSE(archiver.UnPackFiles(archive, "/out", msg));
    EXPECT_FALSE(archiver.MakeSFX(archive, "ABC.EXE", "AA1.txt", msg));
    EXPECT_EQ(msg, "untouched");
    EXPECT_FALSE(fs::exists(temp.at("$")));
    EXPECT_EQ(archiver.GetVersion(), "");
}

TEST(Unbound, NothingIsRegisteredAndTheOwnerKeepsNoWindow)
{
    QWidget owner;
    TkxArchieverLZH archiver(&owner);
    EXPECT_EQ(ArcExtractMsg, 0u);
    EXPECT_FALSE(owner.testAttribute(Qt::WA_WState_Created));
}

} // namespace
