// commands_test.cpp - the component's and the window's logic against the fake library
// beside this program, through a scripted face: the exact command lines, what each button
// asks its dialogs and where it puts its files, that the window is repainted between the
// dialog and the library, the note about a per-user folder, the version text, and what the
// notifications do to the bar.
#include "core/archiver.h"
#include "core/path_rules.h"
#include "core/window_commands.h"

#include "case_name.h"
#include "fake_library_client.h"
#include "temp_folder.h"

#include "unlha32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using core::Text;
using core::TextList;
using testsupport::TempFolder;

// `path` written with '/' between folders, in the native style.
Text native(Text path)
{
    // The argument is taken by value, so the caller's text stays as it was. Where the native
    // delimiter is already '/', the replacement changes nothing.
    std::replace(path.begin(), path.end(), u'/', core::folderDelimiter(core::kNativePathStyle));
    return path;
}

// A command line as the library receives it: the ANSI code page, native paths.
std::string sentForm(const Text &line)
{
    // Delimiters are exchanged while the text is still UTF-16, and only then is it converted to
    // bytes. The exchange covers the whole line, so an expected line may use '/' for nothing but
    // folders.
    return core::toAnsi(native(line));
}

// Answers the dialogs from a script (each answer once, then "cancel") and records what the
// commands asked of the window, in order.
class ScriptedFace : public core::WindowFace {
public:
    // No value means cancel. An empty list is something else: the dialog is accepted with no file
    // chosen.
    std::optional<TextList> filesAnswer;
    std::optional<Text> folderAnswer;
    // Major version 6 leads Button2Click to pickFolder; Button2's test sets 5 to reach
    // browseForFolder.
    platform::SystemVersion version{6, 0};
    Text separator = u".";

    std::vector<std::string> events; // "open", "pick", "browse", "repaint", "archiver", ...
    // Copies taken before the answer is filled in, so they show what the command asked for and not
    // what the user chose.
    std::vector<core::FileOpenSettings> shownFileOpens;
    // Filled by both folder choosers; events tells which of them ran.
    std::vector<Text> shownFolders;
    Text browseCaption;
    // Holds the latest report. No value means that none was shown, which differs from an empty
    // one.
    std::optional<Text> report;
    std::vector<Text> messages;

    bool showFileOpen(core::FileOpenSettings &dialog) override
    {
        events.push_back("open");
        shownFileOpens.push_back(dialog);
        // Taking the answer leaves the slot empty, so a second dialog in the same test is
        // cancelled unless the test sets a new answer.
        const std::optional<TextList> answer = std::exchange(filesAnswer, std::nullopt);
        if (!answer) {
            return false;
        }
        dialog.files = *answer;
        // Mirrors the first chosen file into fileName, and leaves it empty when the accepted list
        // is empty.
        dialog.fileName = answer->empty() ? Text() : answer->front();
        return true;
    }
    std::optional<Text> pickFolder(const Text &folder) override
    {
        events.push_back("pick");
        shownFolders.push_back(folder);
        return std::exchange(folderAnswer, std::nullopt);
    }
    std::optional<Text> browseForFolder(core::TextView caption, const Text &folder) override
    {
        events.push_back("browse");
        // The caption arrives as a view, so it is copied into a text of its own that stays valid
        // after the call.
        browseCaption = Text(caption);
        shownFolders.push_back(folder);
        return std::exchange(folderAnswer, std::nullopt);
    }
    // Leaves no trace in events, and neither does decimalSeparator, so the exact event lists below
    // do not mention them.
    platform::SystemVersion systemVersion() override { return version; }
    void repaintNow() override { events.push_back("repaint"); }
    std::shared_ptr<core::Archiver> createArchiver() override
    {
        events.push_back("archiver");
        // This is the real component, not a double: a button's command line passes through it to
        // the fake library, where the tests read it.
        return std::make_shared<core::Archiver>([] { return std::uintptr_t{0x51}; });
    }
    void showReport(const Text &text) override
    {
        events.push_back("report");
        report = text;
    }
    void showMessage(const Text &text) override
    {
        events.push_back("message");
        messages.push_back(text);
    }
    Text decimalSeparator() override { return separator; }
};

// Members are built in the order written: work needs the path of temp, and commands needs face and
// work. Keep that order when adding members.
class Commands : public testing::Test {
protected:
    fakeunlha::Client fake;
    TempFolder temp;
    ScriptedFace face;
    // Appending "" gives the path a trailing delimiter. The folder starts as not per-user.
    core::WorkFolder work{(temp.path() / "").u16string(), false};
    // The work folder is handed over as a function, so a test can still change work after commands
    // has been built, as the per-user test does.
    core::WindowCommands commands{face, [this] { return work; }};

    Text at(const std::string &name) const
    {
        return (temp.path() / name).make_preferred().u16string();
    }
    // A missing call yields a marker text instead of an out-of-range read, so the comparison fails
    // with a readable message.
    std::string sent(std::size_t index)
    {
        const auto &calls = fake.state().calls;
        return index < calls.size() ? calls[index].commandLine : "<no call>";
    }
    // Only adds the outer quotes and does not double inner ones, so it suits paths that contain
    // none.
    std::string quoted(const Text &path) const { return '"' + core::toAnsi(path) + '"'; }
};

// --- the component ---

struct LineCase {
    const char *what;
    // Returns whether the operation succeeded; a row may add checks of its own to that result, as
    // the first one does for its list.
    std::function<bool(core::Archiver &, Text &AMsg)> operation;
    Text expected; // with '/' between folders
};

class CommandLines : public testing::TestWithParam<LineCase> {
protected:
    fakeunlha::Client fake;
};

// The asserts on success and on the number of calls come first because calls[0] must exist before
// it is read. No reply is queued, and the report is then "ok".
TEST_P(CommandLines, AreSentExactly)
{
    core::Archiver archiver([] { return std::uintptr_t{0}; });
    Text msg;
    ASSERT_TRUE(GetParam().operation(archiver, msg));
    ASSERT_EQ(fake.state().calls.size(), 1u);
    EXPECT_EQ(fake.state().calls[0].commandLine, sentForm(GetParam().expected));
    EXPECT_EQ(msg, u"ok");
}

// From a list, each name is followed by a blank, so the line ends in one; a single file given by
// name has none. An empty list is still sent, with "" as its base folder.
INSTANTIATE_TEST_SUITE_P(
    Operations, CommandLines,
    testing::Values(
        LineCase{"files of one folder",
                 [](core::Archiver &a, Text &m) {
                     TextList list{native(u"/d/a.txt"), native(u"/d/b.txt")};
                     const bool ok = a.PackFiles(list, native(u"/x/T.LZH"), m);
                     // Success alone is not enough here: the caller's list must also have been cut
                     // down to names relative to the base folder /d/.
                     return ok && list == TextList{u"a.txt", u"b.txt"};
                 },
                 uR"(a -a1 -r2 -x1 -l1 -jp0 -n1 "/x/T.LZH" "/d/" "a.txt" "b.txt" )"},
        LineCase{"one file by name",
                 [](core::Archiver &a, Text &m) {
                     // The view makes this the single-path call instead of the list one. It refers
                     // to a temporary, which lives until the call has returned.
                     return a.PackFiles(core::TextView(native(u"/d/a.txt")), native(u"/x/T.LZH"),
                                        m);
                 },
                 uR"(a -a1 -r2 -x1 -l1 -jp0 -n1 "/x/T.LZH" "/d/" "a.txt")"},
        LineCase{"empty list",
                 [](core::Archiver &a, Text &m) {
                     TextList list;
                     return a.PackFiles(list, native(u"/x/T.LZH"), m);
                 },
                 uR"(a -a1 -r2 -x1 -l1 -jp0 -n1 "/x/T.LZH" "" )"},
        LineCase{"Japanese names and a quote",
                 [](core::Archiver &a, Text &m) {
                     // The quote inside the first name must arrive doubled. In code page 932 the
                     // second byte of 表 equals the backslash, so this name would expose a path
                     // rule applied to bytes instead of characters.
                     TextList list{native(u"/データ/一\".txt"), native(u"/データ/表/二.txt")};
                     return a.PackFiles(list, native(u"/x/T.LZH"), m);
                 },
                 uR"(a -a1 -r2 -x1 -l1 -jp0 -n1 "/x/T.LZH" "/データ/" "一"".txt" "表/二.txt" )"},
        LineCase{"extract into a folder",
                 [](core::Archiver &a, Text &m) {
                     // The target is given without a delimiter and must be sent with one, as
                     // "/out/". The empty target in the next row therefore becomes a lone "/".
                     return a.UnPackFiles(native(u"/a/x.lzh"), native(u"/out"), m);
                 },
                 uR"(e -a1 -r2 -x1 -jp0 -c1 -m1 -n1 "/a/x.lzh" "/out/")"},
        LineCase{
            "extract into an empty target",
            [](core::Archiver &a, Text &m) { return a.UnPackFiles(native(u"/a/x.lzh"), u"", m); },
            uR"(e -a1 -r2 -x1 -jp0 -c1 -m1 -n1 "/a/x.lzh" "/")"}),
    testsupport::NameFromWhat());

TEST_F(Commands, OneFolderIsPackedWholeAndTheSelfExtractingProgramGetsItsAutoRunEntry)
{
    // The folder has to exist, as it is to be packed whole with *, whereas the absent /d/a.txt in
    // the table above is packed as a single file.
    fs::create_directories(temp.path() / "d");
    temp.writeFile("x.lzh", "LZH");
    const Text archive = at("x.lzh");
    // The auto-run file is gone by the time MakeSFX returns, so the fake has to capture its
    // content during the call.
    fake.state().snapshotPath = temp.at("$");
    core::Archiver archiver([] { return std::uintptr_t{0}; });
    Text msg;
    ASSERT_TRUE(archiver.PackFiles(core::TextView(at("d")), native(u"/x/T.LZH"), msg));
    ASSERT_TRUE(archiver.MakeSFX(archive, native(u"/elsewhere/ABC.EXE"), u"AA1.txt", msg));
    // One call comes from PackFiles and two from MakeSFX: the first adds the file $ to the
    // archive, the second makes the program.
    ASSERT_EQ(fake.state().calls.size(), 3u);
    EXPECT_EQ(sent(0),
              sentForm(u"a -a1 -r2 -x1 -l1 -jp0 -n1 \"/x/T.LZH\" ") + quoted(at("d/")) + " *");
    EXPECT_EQ(sent(1), "a " + quoted(archive) + ' ' + quoted(at("$")));
    EXPECT_EQ(fake.state().calls[1].snapshot, "$Command=\"AA1.txt\"\r\n");
    // Of /elsewhere/ABC.EXE only the name reaches the line; the folder is dropped.
    EXPECT_EQ(sent(2), "s -gx11 -gw4 " + quoted(archive) + " -x1 -r2 -gr\"ABC.EXE\"");
    EXPECT_FALSE(fs::exists(temp.at("$")));
}

TEST_F(Commands, ArchiverVersionUsesTheSeparatorGiven)
{
    core::Archiver archiver([] { return std::uintptr_t{0}; });
    EXPECT_TRUE(archiver.bound());
    EXPECT_EQ(archiver.loadError(), u"");
    EXPECT_EQ(archiver.GetVersion(u","), u"Ver. 2,91");
}

// --- the window's commands ---

TEST_F(Commands, Button1PacksTheChosenFilesIntoTestA)
{
    face.filesAnswer = TextList{at("d/a.txt"), at("d/b.txt")};
    // Replies are queued as bytes in the ANSI code page, so the comparison with the report also
    // covers the conversion back.
    fake.state().replies.push_back({.report = core::toAnsi(u"圧縮しました")});
    commands.Button1Click();

    ASSERT_EQ(face.shownFileOpens.size(), 1u);
    const core::FileOpenSettings &shown = face.shownFileOpens[0];
    EXPECT_TRUE(shown.multiSelect);
    EXPECT_EQ(shown.initialFolder, at("AAA"));
    EXPECT_TRUE(shown.filters.empty());
    EXPECT_EQ(shown.fileName, u"");
    EXPECT_EQ(sent(0), "a -a1 -r2 -x1 -l1 -jp0 -n1 " + quoted(at("TEST_A/TestA.LZH")) + ' ' +
                           quoted(at("d/")) + R"( "a.txt" "b.txt" )");
    EXPECT_EQ(face.report, u"圧縮しました");
    // The choice stays in the dialog settings after the click.
    EXPECT_EQ(commands.openDialog().files, (TextList{at("d/a.txt"), at("d/b.txt")}));
}

TEST_F(Commands, Button2OffersTheChooserOfTheSystemAndPacksTheFolderIntoTestB)
{
    fs::create_directories(temp.path() / "d");
    for (const int major : {6, 5}) {
        // Clears the events and folders of the previous round. It assigns to the same object, so
        // commands goes on using this face.
        face = ScriptedFace{};
        face.version = {major, 0};
        face.folderAnswer = at("d");
        commands.Button2Click();
        EXPECT_EQ(face.events.front(), major >= 6 ? "pick" : "browse");
        EXPECT_EQ(face.shownFolders, TextList{at("AAA")});
        EXPECT_EQ(face.browseCaption, major >= 6 ? u"" : u"フォルダ指定");
    }
    ASSERT_EQ(fake.state().calls.size(), 2u);
    const std::string expected = "a -a1 -r2 -x1 -l1 -jp0 -n1 " + quoted(at("TEST_B/TestB.LZH")) +
                                 ' ' + quoted(at("d/")) + " *";
    EXPECT_EQ(sent(0), expected);
    EXPECT_EQ(sent(1), expected);
}

TEST_F(Commands, Button3ExtractsTheChosenArchiveIntoTemp)
{
    face.filesAnswer = TextList{at("書庫.lzh")};
    commands.Button3Click();
    ASSERT_EQ(face.shownFileOpens.size(), 1u);
    const core::FileOpenSettings &shown = face.shownFileOpens[0];
    EXPECT_FALSE(shown.multiSelect);
    // The work folder carries a trailing delimiter, but the dialog must be given the path without
    // it.
    EXPECT_EQ(shown.initialFolder, (temp.path()).u16string());
    EXPECT_EQ(shown.defaultSuffix, u"LZH");
    EXPECT_EQ(shown.filters, (std::vector<core::FileFilter>{{u"LZH", u"*.LZH"}}));
    EXPECT_EQ(sent(0), "e -a1 -r2 -x1 -jp0 -c1 -m1 -n1 " + quoted(at("書庫.lzh")) + ' ' +
                           quoted(at("Temp/")));
}

TEST_F(Commands, Button4MakesAbcExeBesideTheChosenArchive)
{
    temp.writeFile("x.lzh", "LZH");
    const Text archive = at("x.lzh");
    face.filesAnswer = TextList{archive};
    // Making the program takes two library calls, so two replies are queued. The report shown must
    // be that of the second.
    fake.state().replies.push_back({.report = "added"});
    fake.state().replies.push_back({.report = "made ABC.EXE"});
    commands.Button4Click();
    ASSERT_EQ(fake.state().calls.size(), 2u);
    EXPECT_EQ(sent(1), "s -gx11 -gw4 " + quoted(archive) + " -x1 -r2 -gr\"ABC.EXE\"");
    EXPECT_EQ(face.report, u"made ABC.EXE");
}

TEST_F(Commands, Button5ShowsTheVersionWithTheUsersSeparator)
{
    face.separator = u",";
    commands.Button5Click();
    EXPECT_EQ(face.messages, std::vector<Text>{u"Ver. 2,91"});
    EXPECT_FALSE(face.report);
    EXPECT_TRUE(fake.state().calls.empty());
}

// Each command paints the window after its dialog closes and before the library takes the
// thread; a cancelled dialog makes no archiver and shows nothing.
TEST_F(Commands, TheWindowIsRepaintedBetweenTheDialogAndTheLibrary)
{
    temp.writeFile("x.lzh", "LZH");
    const Text archive = at("x.lzh");
    const std::pair<void (core::WindowCommands::*)(), const char *> buttons[] = {
        {&core::WindowCommands::Button1Click, "open"},
        {&core::WindowCommands::Button2Click, "pick"},
        {&core::WindowCommands::Button3Click, "open"},
        {&core::WindowCommands::Button4Click, "open"},
    };
    for (const auto &[button, dialog] : buttons) {
        face.events.clear();
        // Both answers are set because the buttons differ in which one they use. The unused one
        // stays behind, so the cancelled round below has to reset both.
        face.filesAnswer = TextList{archive};
        face.folderAnswer = at("d");
        (commands.*button)();
        EXPECT_EQ(face.events, (std::vector<std::string>{dialog, "repaint", "archiver", "report"}));

        face.events.clear();
        face.filesAnswer.reset();
        face.folderAnswer.reset();
        (commands.*button)();
        EXPECT_EQ(face.events, std::vector<std::string>{dialog});
    }
}

TEST_F(Commands, TheFirstReportFromAPerUserFolderSaysWhereThePlacesAre)
{
    work.perUser = true;
    face.filesAnswer = TextList{at("x.lzh")};
    fake.state().replies.push_back({.report = "first"});
    commands.Button3Click();
    ASSERT_TRUE(face.report);
    const Text note = core::perUserFolderNote(core::programFolderPath(), work.path);
    EXPECT_EQ(*face.report, note + u"\r\nfirst");
    // The expected text above comes from the same function as the note, so it would match even if
    // the note left the folder out. This line checks that the folder is named.
    EXPECT_NE(note.find(work.path), Text::npos);

    face.filesAnswer = TextList{at("x.lzh")};
    fake.state().replies.push_back({.report = "second"});
    // The second click uses the same commands object, and the note must not appear again.
    commands.Button3Click();
    EXPECT_EQ(face.report, u"second");
}

// --- the progress bar ---

struct ProgressCase {
    const char *what;
    std::uintptr_t kind;
    std::uint32_t fileSize;
    std::uint32_t writeSize;
    // No value means that the message leaves the bar as it is, which is not the same as setting it
    // to 0.
    std::optional<int> expected;
};

class Progress : public testing::TestWithParam<ProgressCase> {};

TEST_P(Progress, FollowsTheNotifications)
{
    fakeunlha::Client fake;
    // Nothing is called on this archiver; it is built because ArcExtractMsg gets its value when an
    // archiver binds the library.
    const core::Archiver registering([] { return std::uintptr_t{0}; });
    ASSERT_NE(ArcExtractMsg, 0u);
    const ProgressCase &c = GetParam();
    ExtractingInfo info{};
    info.FileSize = c.fileSize;
    info.WriteSize = c.writeSize;
    EXPECT_EQ(core::progressAfterMessage(ArcExtractMsg, c.kind, &info), c.expected);
    EXPECT_TRUE(core::isArchiverNotification(ArcExtractMsg));
    EXPECT_EQ(core::progressAfterMessage(ArcExtractMsg + 1, c.kind, &info), std::nullopt);
    EXPECT_FALSE(core::isArchiverNotification(ArcExtractMsg + 1));
}

// The percentage is cut, not rounded: 1 of 3 gives 33. Near 4 GiB, 100 times the written size no
// longer fits 32 bits, so the row needs wider arithmetic to reach 99. Writing 3 of 2 would be 150
// and is held at 100. A size of 0 must not be divided by and yields no value.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Progress,
    testing::Values(
        ProgressCase{"all of it", UNLHA_NOTIFY_PROGRESS, 200, 200, 100},
        ProgressCase{"1 of 3 is truncated", UNLHA_NOTIFY_PROGRESS, 3, 1, 33},
        ProgressCase{"none of it", UNLHA_NOTIFY_PROGRESS, 7, 0, 0},
        ProgressCase{"near 4 GiB", UNLHA_NOTIFY_PROGRESS, 0xFFFFFFFFu, 0xFFFFFFFEu, 99},
        ProgressCase{"overshoot shows as all", UNLHA_NOTIFY_PROGRESS, 2, 3, 100},
        ProgressCase{"size 0 leaves the bar", UNLHA_NOTIFY_PROGRESS, 0, 0, std::nullopt},
        ProgressCase{"done empties it", UNLHA_NOTIFY_DONE, 0, 0, 0},
        ProgressCase{"an item begins: left alone", UNLHA_NOTIFY_ITEM_BEGIN, 9, 9, std::nullopt},
        ProgressCase{"an item ends: left alone", UNLHA_NOTIFY_ITEM_END, 9, 9, std::nullopt}),
    testsupport::NameFromWhat());

} // namespace
