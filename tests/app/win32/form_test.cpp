// form_test.cpp - the Win32 window under wine: its layout at 96 dpi, the captions, the report
// box and the bar, the tab order, the notifications at the window procedure, and the five
// buttons clicked (BM_CLICK) with their dialogs answered by a script and the component
// running against the fake library beside this program: the command lines it received, the
// report in Memo1, the version and the error display.
#include "Unit1.h"
#include "dialogs.h"

#include "core/path_rules.h"
#include "core/window_layout.h"

#include "fake_library_client.h"
#include "temp_folder.h"

#include "unlha32.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using core::Text;
using core::TextList;

// Stands in for the user: a test sets an answer before clicking, and every request is recorded for
// checking afterwards. No real dialog opens, so a click cannot block the test run.
class ScriptedDialogs : public app::Dialogs {
public:
    // An answer serves one dialog only. Once it is taken the field is empty again, so a test that
    // clicks twice must set it twice or the second dialog counts as cancelled.
    std::optional<TextList> filesAnswer; // nothing = the user cancels
    std::optional<Text> folderAnswer;
    platform::SystemVersion version{10, 0};

    std::vector<core::FileOpenSettings> fileOpens;
    std::vector<Text> folders;
    std::vector<Text> messages;
    std::vector<Text> errors;
    HWND fileOpenOwner = nullptr;

    bool showFileOpen(HWND owner, core::FileOpenSettings &dialog) override
    {
        fileOpenOwner = owner;
        // The settings are copied before the answer is written into them, so the record shows what
        // the command asked for and not what was chosen.
        fileOpens.push_back(dialog);
        // The exchange takes the answer and leaves nothing behind, which makes the next dialog a
        // cancel.
        const std::optional<TextList> answer = std::exchange(filesAnswer, std::nullopt);
        if (!answer) {
            return false;
        }
        dialog.files = *answer;
        // front() needs at least one element, so a test must express a cancel by leaving
        // filesAnswer unset, never by an empty list.
        dialog.fileName = answer->front();
        return true;
    }
    std::optional<Text> pickFolder(const Text &folder) override
    {
        folders.push_back(folder);
        return std::exchange(folderAnswer, std::nullopt);
    }
    // Shares its record and its answer with pickFolder, so a test reading `folders` cannot tell
    // which of the two choosers was used. The dialog's title is ignored.
    std::optional<Text> browseForFolder(core::TextView, const Text &folder) override
    {
        folders.push_back(folder);
        return std::exchange(folderAnswer, std::nullopt);
    }
    void showMessage(HWND, const Text &text) override { messages.push_back(text); }
    void showError(HWND, const Text &text) override { errors.push_back(text); }
    platform::SystemVersion systemVersion() override { return version; }
};

Text windowText(HWND window)
{
    // The reported length leaves out the terminating null, so one more element is reserved for
    // GetWindowTextW to write it.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    // GetWindowTextW returns the characters copied without the null; cutting to that count also
    // removes the spare element.
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    // On Windows wchar_t and char16_t are both 16 bits wide, so copying element by element keeps
    // the UTF-16 text intact, surrogate pairs included.
    return Text(text.begin(), text.end());
}

// `control`'s rectangle in the client area of `form`.
RECT placeIn(HWND form, HWND control)
{
    RECT rect{};
    GetWindowRect(control, &rect);
    // A RECT has the memory layout of two POINTs, top left and bottom right, hence the count of 2.
    // The null source window means screen coordinates, which is what GetWindowRect delivers.
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

// Gives each test its own fake library, temporary folder, dialogs and window. The order of the
// members matters: they are built from top to bottom and destroyed in reverse, so the window,
// which is constructed with a reference to `dialogs`, is gone before the dialogs and the fake are.
class Form : public testing::Test {
protected:
    fakeunlha::Client fake;
    testsupport::TempFolder temp;
    ScriptedDialogs dialogs;
    TForm1 form{dialogs};
    Text exePath = core::programFolderPath();

    Text at(const std::string &name) const { return (temp.path() / name).u16string(); }
    std::string ansi(const Text &text) const { return core::toAnsi(text); }
    std::string quoted(const Text &path) const { return '"' + ansi(path) + '"'; }
    // A missing call yields a marker text instead of an access past the end, so the comparison
    // fails with a readable message.
    std::string sent(std::size_t index)
    {
        const auto &calls = fake.state().calls;
        return index < calls.size() ? calls[index].commandLine : "<no call>";
    }
    // `button` counts from 1 like the captions' order in the tests, while the array counts from 0.
    // SendMessageW returns only after the click has been handled, so the whole command has run by
    // the next line of a test.
    void click(int button)
    {
        SendMessageW(form.Buttons[static_cast<std::size_t>(button - 1)], BM_CLICK, 0, 0);
    }
    // `info` lives on the stack and is passed by address. That works because SendMessageW waits
    // for the window procedure; a posted message would read it after it was gone.
    LRESULT notify(std::uintptr_t kind, std::uint32_t fileSize, std::uint32_t writeSize)
    {
        ExtractingInfo info{};
        info.FileSize = fileSize;
        info.WriteSize = writeSize;
        return SendMessageW(form.Handle, ArcExtractMsg, kind, reinterpret_cast<LPARAM>(&info));
    }
    int barPosition()
    {
        return static_cast<int>(SendMessageW(form.ProgressBar1, PBM_GETPOS, 0, 0));
    }
};

// --- layout ---

TEST_F(Form, HasTheDesignedClientAreaTitleAndStyle)
{
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
    RECT client{};
    GetClientRect(form.Handle, &client);
    EXPECT_EQ(client.right, form.scaled(334));
    EXPECT_EQ(client.bottom, form.scaled(294));
    EXPECT_EQ(windowText(form.Handle), u"Form1");
    const LONG_PTR style = GetWindowLongPtrW(form.Handle, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_THICKFRAME); // sizeable
    EXPECT_FALSE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
}

TEST_F(Form, ButtonsSitInTheirColumnWithTheirCaptions)
{
    // The layout table holds design units, so each expected value goes through scaled() before it
    // is compared with real pixels.
    for (std::size_t i = 0; i < form.Buttons.size(); ++i) {
        const core::layout::ButtonLayout &layout = core::layout::kButtons[i];
        const RECT place = placeIn(form.Handle, form.Buttons[i]);
        EXPECT_EQ(place.left, form.scaled(layout.place.left)) << layout.name;
        EXPECT_EQ(place.top, form.scaled(layout.place.top)) << layout.name;
        EXPECT_EQ(place.right - place.left, form.scaled(layout.place.width)) << layout.name;
        EXPECT_EQ(place.bottom - place.top, form.scaled(layout.place.height)) << layout.name;
        EXPECT_EQ(windowText(form.Buttons[i]), Text(layout.caption)) << layout.name;
    }
    // The loop compares with the table only; these two literals also catch a caption changed in
    // the table itself.
    EXPECT_EQ(windowText(form.Buttons[0]), u"選択ファイル LZH 圧縮");
    EXPECT_EQ(windowText(form.Buttons[4]), u"DLL のバージョン");
}

TEST_F(Form, ReportBoxAndBarFillTheirPanelsAndFollowAResize)
{
    // Reads the client area afresh on each call, so the same expectations serve before and after
    // the resize. In unscaled units with a height of 294, the report box runs from 138 to 294 - 26
    // = 268 and the bar starts at 268 + 4 = 272.
    const auto expectPlaces = [this] {
        RECT client{};
        GetClientRect(form.Handle, &client);
        const RECT memo = placeIn(form.Handle, form.Memo1);
        EXPECT_EQ(memo.left, 0);
        EXPECT_EQ(memo.top, form.scaled(138));
        EXPECT_EQ(memo.right, client.right);
        EXPECT_EQ(memo.bottom, client.bottom - form.scaled(26));
        const RECT bar = placeIn(form.Handle, form.ProgressBar1);
        EXPECT_EQ(bar.left, form.scaled(12));
        EXPECT_EQ(bar.top, client.bottom - form.scaled(26) + form.scaled(4));
        EXPECT_EQ(bar.right - bar.left, form.scaled(310));
        EXPECT_EQ(bar.bottom - bar.top, form.scaled(17));
    };
    expectPlaces();
    RECT frame{};
    GetWindowRect(form.Handle, &frame);
    // The outer size grows by 100 by 80, and the client area with it since the frame stays as
    // thick. The two zeros for the position are ignored because of SWP_NOMOVE.
    SetWindowPos(form.Handle, nullptr, 0, 0, frame.right - frame.left + 100,
                 frame.bottom - frame.top + 80, SWP_NOMOVE | SWP_NOZORDER);
    expectPlaces();
}

TEST_F(Form, ReportBoxIsReadOnlyWithScrollBarsAndStartsWithMemo1)
{
    const LONG_PTR style = GetWindowLongPtrW(form.Memo1, GWL_STYLE);
    EXPECT_TRUE(style & ES_READONLY);
    EXPECT_TRUE(style & ES_MULTILINE);
    EXPECT_TRUE(style & WS_HSCROLL);
    EXPECT_TRUE(style & WS_VSCROLL);
    EXPECT_EQ(windowText(form.Memo1), u"Memo1");
    PBRANGE range{};
    SendMessageW(form.ProgressBar1, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 100);
    EXPECT_EQ(barPosition(), 0);
}

TEST_F(Form, TabRunsFromTheReportThroughTheButtons)
{
    // The report box stands at both ends, so the last step checks that Tab wraps round from the
    // fifth button.
    const std::vector<HWND> order{form.Memo1,      form.Buttons[0], form.Buttons[1],
                                  form.Buttons[2], form.Buttons[3], form.Buttons[4],
                                  form.Memo1};
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        EXPECT_EQ(GetNextDlgTabItem(form.Handle, order[i], FALSE), order[i + 1]) << i;
    }
    // The report box leaves Tab to the dialog navigation instead of keeping it.
    MSG tab{form.Memo1, WM_KEYDOWN, VK_TAB, 0, 0, {}};
    // Asks the question the dialog navigation asks before it acts on a key. Either of the two bits
    // in the answer would hand Tab to the report box and stop the focus there.
    const LRESULT code =
        SendMessageW(form.Memo1, WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&tab));
    EXPECT_EQ(code & (DLGC_WANTALLKEYS | DLGC_WANTTAB), 0);
}

// --- notifications ---

TEST_F(Form, NotificationsDriveTheBar)
{
    // Constructing an archiver gives ArcExtractMsg its value. Doing it here lets the test run
    // alone, without relying on an earlier test having registered the message.
    const core::Archiver registering([] { return std::uintptr_t{0}; });
    ASSERT_NE(ArcExtractMsg, 0u);
    // 1 of 3 is 100 / 3 = 33.3, which is cut to 33.
    EXPECT_EQ(notify(UNLHA_NOTIFY_PROGRESS, 3, 1), 0);
    EXPECT_EQ(barPosition(), 33);
    // Taken as progress, 3 of 3 would fill the bar, and the size of 0 that follows would divide by
    // zero. The single check that the bar is still at 33 covers both messages.
    EXPECT_EQ(notify(UNLHA_NOTIFY_ITEM_BEGIN, 3, 3), 0);
    EXPECT_EQ(notify(UNLHA_NOTIFY_PROGRESS, 0, 0), 0);
    EXPECT_EQ(barPosition(), 33);
    EXPECT_EQ(notify(UNLHA_NOTIFY_PROGRESS, 200, 200), 0);
    EXPECT_EQ(barPosition(), 100);
    EXPECT_EQ(notify(UNLHA_NOTIFY_DONE, 0, 0), 0);
    EXPECT_EQ(barPosition(), 0);
}

TEST_F(Form, TheLibrarysNotificationsReachTheWindowDuringACommand)
{
    using N = fakeunlha::Notification;
    // 1 of 4 and then 3 of 4 move the bar to 25 and 75. No done notification follows, as that
    // would empty the bar, so the last position can still be read after the click.
    fake.state().replies.push_back(
        {.report = "done",
         .notifications = {N{UNLHA_NOTIFY_PROGRESS, 4, 1}, N{UNLHA_NOTIFY_PROGRESS, 4, 3}}});
    dialogs.filesAnswer = TextList{at("x.lzh")};
    click(3);
    EXPECT_EQ(barPosition(), 75);
    ASSERT_EQ(fake.state().calls.size(), 1u);
    EXPECT_EQ(fake.state().calls[0].window, reinterpret_cast<std::uintptr_t>(form.Handle));
}

// --- the buttons ---

TEST_F(Form, Button1PacksTheChosenFilesIntoTestABesideTheProgram)
{
    dialogs.filesAnswer = TextList{at("a.txt"), at("b.txt")};
    // The library reports in the ANSI code page; a lone line feed shows as a line break.
    fake.state().replies.push_back({.report = core::toAnsi(u"圧縮しました\n2 files")});
    click(1);
    ASSERT_EQ(dialogs.fileOpens.size(), 1u);
    EXPECT_TRUE(dialogs.fileOpens[0].multiSelect);
    EXPECT_EQ(dialogs.fileOpens[0].initialFolder, exePath + u"AAA");
    EXPECT_EQ(dialogs.fileOpenOwner, form.Handle);
    // The folder shared by both files is sent once, with its delimiter, and the files follow as
    // bare quoted names. The blank after the last name is part of the expected line.
    EXPECT_EQ(sent(0), "a -a1 -r2 -x1 -l1 -jp0 -n1 " + quoted(exePath + uR"(TEST_A\TestA.LZH)") +
                           ' ' + quoted(core::AddDelimiter(temp.path().u16string())) +
                           R"( "a.txt" "b.txt" )");
    EXPECT_EQ(windowText(form.Memo1), u"圧縮しました\r\n2 files");
}

TEST_F(Form, Button2PacksTheChosenFolderIntoTestB)
{
    fs::create_directories(temp.path() / "d");
    dialogs.folderAnswer = at("d");
    click(2);
    EXPECT_EQ(dialogs.folders, TextList{exePath + u"AAA"});
    // The chosen folder comes without a delimiter and must be sent with one. The star stays
    // outside the quotes.
    EXPECT_EQ(sent(0), "a -a1 -r2 -x1 -l1 -jp0 -n1 " + quoted(exePath + uR"(TEST_B\TestB.LZH)") +
                           ' ' + quoted(at("d") + u'\\') + " *");
    // No reply was queued here, so this is the report the fake gives by default.
    EXPECT_EQ(windowText(form.Memo1), u"ok");
}

TEST_F(Form, Button3ExtractsIntoTemp)
{
    dialogs.filesAnswer = TextList{at("書庫.lzh")};
    click(3);
    ASSERT_EQ(dialogs.fileOpens.size(), 1u);
    // exePath ends in a delimiter, but the file dialog must be given the folder without it.
    EXPECT_EQ(dialogs.fileOpens[0].initialFolder, core::withoutTrailingDelimiter(exePath));
    EXPECT_EQ(dialogs.fileOpens[0].defaultSuffix, u"LZH");
    EXPECT_EQ(sent(0), "e -a1 -r2 -x1 -jp0 -c1 -m1 -n1 " + quoted(at("書庫.lzh")) + ' ' +
                           quoted(exePath + uR"(Temp\)"));
}

TEST_F(Form, Button4MakesAbcExeAndAnErrorIsShownWhileTheWindowGoesOn)
{
    const Text archive = at("x.lzh");
    temp.writeFile("x.lzh", "LZH");
    // A folder already holding the name makes creating a file called $ fail, which forces the
    // error path without touching access rights.
    fs::create_directory(temp.path() / "$"); // the auto-run file cannot be made
    dialogs.filesAnswer = TextList{archive};
    click(4);
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_NE(dialogs.errors[0].find(u"$"), Text::npos);
    EXPECT_EQ(windowText(form.Memo1), u"Memo1");
    // The failure comes before the library is called, so neither a half-done command nor a report
    // may appear.
    EXPECT_TRUE(fake.state().calls.empty());

    // With the obstacle gone, the same window must work again after the error. The answer is set
    // once more because the first click used it up.
    fs::remove(temp.path() / "$");
    fake.state().replies.push_back({.report = "added"});
    fake.state().replies.push_back({.report = "made ABC.EXE"});
    dialogs.filesAnswer = TextList{archive};
    click(4);
    // The command makes two library calls. The second one builds the program, and its report is
    // the one left in Memo1, not "added" from the first.
    ASSERT_EQ(fake.state().calls.size(), 2u);
    EXPECT_EQ(sent(1), "s -gx11 -gw4 " + quoted(archive) + " -x1 -r2 -gr\"ABC.EXE\"");
    EXPECT_EQ(windowText(form.Memo1), u"made ABC.EXE");
}

TEST_F(Form, Button5ShowsTheVersion)
{
    click(5);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // Both decimal separators are accepted, so the test does not depend on the regional settings.
    EXPECT_TRUE(dialogs.messages[0] == u"Ver. 2.91" || dialogs.messages[0] == u"Ver. 2,91")
        << core::toAnsi(dialogs.messages[0]);
    EXPECT_EQ(windowText(form.Memo1), u"Memo1");
}

TEST_F(Form, CancelledDialogsTouchNothing)
{
    // Starts the bar away from 0, so a command that reset it before asking the user would be
    // noticed.
    SendMessageW(form.ProgressBar1, PBM_SETPOS, 40, 0);
    for (int button = 1; button <= 4; ++button) {
        click(button);
    }
    // Buttons 1, 3 and 4 ask for files and button 2 for a folder, one dialog each. The total shows
    // that every command really reached its dialog before it was cancelled.
    EXPECT_EQ(dialogs.fileOpens.size() + dialogs.folders.size(), 4u);
    EXPECT_EQ(windowText(form.Memo1), u"Memo1");
    EXPECT_EQ(barPosition(), 40);
    EXPECT_TRUE(fake.state().calls.empty());
}

} // namespace
