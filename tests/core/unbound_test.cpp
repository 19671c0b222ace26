// unbound_test.cpp - the component's and the window's logic when no archiver library can be
// loaded (this program's folder holds none): the operations return false and touch nothing,
// the reason is kept, and the window's report says that the library is missing instead of
// staying empty.
#include "core/archiver.h"
#include "core/window_commands.h"

#include "temp_folder.h"

#include "platform/library.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

TEST(Unbound, OperationsReturnFalseTouchNothingAndKeepTheReason)
{
    testsupport::TempFolder temp;
    temp.writeFile("x.lzh", "LZH");
    const core::Text archive = (temp.path() / "x.lzh").u16string();
    bool windowAsked = false;
    core::Archiver archiver([&] {
        windowAsked = true;
        return std::uintptr_t{1};
    });
    EXPECT_FALSE(archiver.bound());
    EXPECT_FALSE(windowAsked); // the owner gets no window for a library that is not there
    EXPECT_NE(archiver.loadError(), u"");

    core::Text msg = u"untouched";
    core::TextList entries{u"/d/a", u"/d/b"};
    EXPECT_FALSE(archiver.PackFiles(entries, u"/x/T.LZH", msg));
    EXPECT_EQ(entries, (core::TextList{u"/d/a", u"/d/b"}));
    EXPECT_FALSE(archiver.UnPackFiles(archive, u"/out", msg));
    EXPECT_FALSE(archiver.MakeSFX(archive, u"ABC.EXE", u"AA1.txt", msg));
    EXPECT_EQ(msg, u"untouched");
    EXPECT_FALSE(fs::exists(temp.at("$")));
    EXPECT_EQ(archiver.GetVersion(u"."), u"");
    EXPECT_EQ(ArcExtractMsg, 0u);
}

// A face that answers every dialog and keeps the report.
class AnsweringFace : public core::WindowFace {
public:
    core::Text answer;
    std::optional<core::Text> report;

    bool showFileOpen(core::FileOpenSettings &dialog) override
    {
        dialog.files = {answer};
        dialog.fileName = answer;
        return true;
    }
    std::optional<core::Text> pickFolder(const core::Text &) override { return answer; }
    std::optional<core::Text> browseForFolder(core::TextView, const core::Text &) override
    {
        return answer;
    }
    platform::SystemVersion systemVersion() override { return {6, 0}; }
    void repaintNow() override {}
    std::shared_ptr<core::Archiver> createArchiver() override
    {
        return std::make_shared<core::Archiver>([] { return std::uintptr_t{0}; });
    }
    void showReport(const core::Text &text) override { report = text; }
    void showMessage(const core::Text &) override {}
    core::Text decimalSeparator() override { return u"."; }
};

TEST(Unbound, TheReportSaysTheLibraryIsMissingAndWhy)
{
    testsupport::TempFolder temp;
    AnsweringFace face;
    temp.writeFile("x.lzh", "LZH");
    face.answer = (temp.path() / "x.lzh").u16string();
    core::WindowCommands commands(face, [&] {
        return core::WorkFolder{(temp.path() / "").u16string(), false};
    });
    const core::Text reason = core::Archiver([] { return std::uintptr_t{0}; }).loadError();
    for (void (core::WindowCommands::*button)() :
         {&core::WindowCommands::Button1Click, &core::WindowCommands::Button2Click,
          &core::WindowCommands::Button3Click, &core::WindowCommands::Button4Click}) {
        face.report.reset();
        (commands.*button)();
        ASSERT_TRUE(face.report);
        EXPECT_EQ(*face.report, core::missingLibraryReport(reason));
        EXPECT_NE(face.report->find(u"UNLHA32.DLL"), core::Text::npos);
        EXPECT_NE(face.report->find(reason), core::Text::npos);
    }
    EXPECT_FALSE(fs::exists(temp.at("$")));
}

} // namespace
