// component_test.cpp - TkxArchieverLZH against the fake library beside this program: the
// exact command lines of every operation, the rewritten list, the report text taken from
// the buffer, a library that throws, the version text, the auto-run file, two instances,
// and notifications reaching the owner's window procedure.
#include "kxArchieverLZH.h"

#include "case_name.h"
#include "fake_library_client.h"
#include "temp_folder.h"

#include "platform/messages.h"

#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using testsupport::TempFolder;

// Both directions go through UTF-8, so the Japanese paths in the tests reach the component and the
// compared command lines with their bytes intact.
QString q(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}
std::string s(const QString &text)
{
    return text.toStdString();
}

// Every test gets a fresh fake (the client loads it first) and an owner window.
class Component : public testing::Test {
protected:
    fakeunlha::Client fake; // declared first: the owner and its instances go before it
    QWidget owner;
    TempFolder temp;

    fakeunlha::State &state() { return fake.state(); }
    // The command line of call `index`, as sent.
    std::string sent(std::size_t index)
    {
        // An index past the recorded calls yields a text that matches no command line, so a
        // missing call shows up as a failed comparison and not as a read beyond the vector.
        return index < state().calls.size() ? state().calls[index].commandLine : "<no call>";
    }
    // A folder inside the temporary folder, created, as native text without a trailing '/'.
    std::string makeFolder(const std::string &name)
    {
        // A folder that already exists is accepted, and missing parents are created along the way.
        fs::create_directories(temp.at(name));
        return temp.at(name);
    }
};

// --- construction, binding, lifetime ---

TEST_F(Component, ConstructionCreatesTheOwnersWindowAndNamesItToTheLibrary)
{
    // A new QWidget has no native window yet. This has to be checked before winId() is called
    // below, because winId() itself creates the window and would hide a constructor that failed to
    // do so.
    ASSERT_FALSE(owner.testAttribute(Qt::WA_WState_Created));
    // The archiver is a local object with a parent. It is destroyed at the end of the test body,
    // before the fixture's owner, and its destructor takes it out of the owner's child list, so it
    // is not deleted twice.
    TkxArchieverLZH archiver(&owner);
    EXPECT_TRUE(owner.testAttribute(Qt::WA_WState_Created));
    ASSERT_EQ(state().ownerWindows.size(), 1u);
    EXPECT_EQ(state().ownerWindows[0], owner.winId());
    EXPECT_NE(owner.winId(), 0u);
    EXPECT_EQ(archiver.parent(), &owner);
}

TEST_F(Component, RegistersTheNotificationMessageOnce)
{
    TkxArchieverLZH first(&owner);
    // The value is copied before the second instance exists, since comparing the global with
    // itself afterwards would prove nothing.
    const std::uint32_t id = ArcExtractMsg;
    EXPECT_GE(id, platform::kFirstRegisteredMessage);
    EXPECT_EQ(id, platform::registerWindowMessage("WM_ARCEXTRACT"));
    TkxArchieverLZH second(&owner);
    EXPECT_EQ(ArcExtractMsg, id);
}

TEST_F(Component, TheOwnerFreesItsInstances)
{
    auto ownerWindow = std::make_unique<QWidget>();
    // QPointer turns null when its object is destroyed, so it can be asked safely after the owner
    // is gone. The test has no delete of its own: freeing is left to the Qt parent.
    QPointer<TkxArchieverLZH> archiver = new TkxArchieverLZH(ownerWindow.get());
    ownerWindow.reset();
    EXPECT_TRUE(archiver.isNull());
}

TEST_F(Component, EveryCommandGoesToTheOwnersWindowWithAZeroedBufferOf8192Bytes)
{
    TkxArchieverLZH archiver(&owner);
    // The first reply fills the whole buffer, so a buffer reused without zeroing would show.
    state().replies.push_back({.report = std::string(8192, 'R')});
    // With terminate off, nothing marks the end of these 5 bytes. Over the remains of the first
    // reply the text would read "short" followed by 8187 times 'R'.
    state().replies.push_back({.report = "short", .terminate = false});
    QString msg;
    ASSERT_TRUE(archiver.UnPackFiles("/a/x.lzh", "/out", msg));
    ASSERT_TRUE(archiver.UnPackFiles("/a/x.lzh", "/out", msg));
    EXPECT_EQ(msg, "short"); // the zeroed buffer ends the unterminated report
    ASSERT_EQ(state().calls.size(), 2u);
    for (const fakeunlha::Call &call : state().calls) {
        EXPECT_EQ(call.window, owner.winId());
        EXPECT_EQ(call.outputSize, 8192u);
        EXPECT_TRUE(call.outputWasZeroed);
    }
}

// The library stays loaded while any instance holds it, and goes with the last one.
TEST(ComponentLifetime, TwoInstancesEachHoldTheirOwnLoad)
{
    // This test does without the fixture, whose client loads the library itself and would keep it
    // in memory, making the final check for an unloaded library fail.
    const std::string file = platform::programFolder() + "/libunlha32.so";
    const auto isLoaded = [&] {
        // RTLD_NOLOAD returns a handle only if the library is already in the process and never
        // loads it. A successful probe still raises the reference count, so it must be closed
        // again or the probe would keep the library alive.
        void *probe = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (probe != nullptr) {
            dlclose(probe);
        }
        return probe != nullptr;
    };
    QWidget owner;
    ASSERT_FALSE(isLoaded());
    auto first = std::make_unique<TkxArchieverLZH>(&owner);
    auto second = std::make_unique<TkxArchieverLZH>(&owner);
    // Dropping the instance created first shows that the second does not borrow its load: it must
    // still run a command and read the version.
    first.reset();
    EXPECT_TRUE(isLoaded());
    QString msg;
    // The explicit QString selects the single-path form of PackFiles over the one that takes a
    // list.
    EXPECT_TRUE(second->PackFiles(QString("/d/a.txt"), "/x/T.LZH", msg));
    EXPECT_EQ(msg, "ok");
    EXPECT_EQ(second->GetVersion(), "Ver. 2.91");
    second.reset();
    EXPECT_FALSE(isLoaded());
}

// --- the command runner ---

TEST_F(Component, ReportOfExactly8192BytesWithoutZeroIsTakenWhole)
{
    TkxArchieverLZH archiver(&owner);
    // Markers sit at the two ends of the full buffer, bytes 0 to 5 and 8188 to 8191. Code that
    // reserved the last byte for a terminator would lose the 'd' and return 8191 characters.
    std::string report(8192, 'x');
    report.replace(0, 6, "start:");
    report.replace(8192 - 4, 4, ":end");
    state().replies.push_back({.report = report});
    QString msg;
    ASSERT_TRUE(archiver.UnPackFiles("/a/x.lzh", "/out", msg));
    EXPECT_EQ(msg.size(), 8192);
    EXPECT_TRUE(msg.startsWith("start:"));
    EXPECT_TRUE(msg.endsWith(":end"));
}

TEST_F(Component, ReportEndsAtItsFirstZeroByteAndIsDecodedFromUtf8)
{
    TkxArchieverLZH archiver(&owner);
    // The length is given because a plain literal would stop at the embedded zero: six characters
    // of 3 bytes make 18, plus the zero and the 6 bytes of "hidden" gives 25.
    state().replies.push_back({.report = std::string("圧縮しました\0hidden", 25)});
    // The byte 0xFF cannot occur in UTF-8. Decoding puts one replacement character in its place
    // and keeps the text on both sides, so a damaged report is still readable.
    state().replies.push_back({.report = "bad \xFF byte"});
    QString msg;
    ASSERT_TRUE(archiver.UnPackFiles("/a/x.lzh", "/out", msg));
    EXPECT_EQ(msg, QString::fromUtf8("圧縮しました"));
    ASSERT_TRUE(archiver.UnPackFiles("/a/x.lzh", "/out", msg));
    EXPECT_EQ(msg, QString::fromUtf16(u"bad \xFFFD byte"));
}

TEST_F(Component, ExceptionInsideTheLibraryGivesFalseAndKeepsTheReportSoFar)
{
    TkxArchieverLZH archiver(&owner);
    state().replies.push_back({.report = "half done", .throwAfterReport = true});
    QString msg = "before";
    // The exception does not leave UnPackFiles; it becomes the false result. The report is copied
    // out even then, replacing the caller's earlier text.
    EXPECT_FALSE(archiver.UnPackFiles("/a/x.lzh", "/out", msg));
    EXPECT_EQ(msg, "half done");
    // The instance is still usable afterwards.
    EXPECT_TRUE(archiver.UnPackFiles("/a/x.lzh", "/out", msg));
    EXPECT_EQ(msg, "ok");
}

TEST_F(Component, TheLibrarysOwnResultIsNotConsulted)
{
    TkxArchieverLZH archiver(&owner);
    // True means only that the call returned without throwing. A failure that the library signals
    // through its result is visible to the caller in the report text alone.
    state().replies.push_back({.report = "fatal error", .result = UNLHA_FATAL});
    QString msg;
    EXPECT_TRUE(archiver.UnPackFiles("/a/x.lzh", "/out", msg));
    EXPECT_EQ(msg, "fatal error");
}

TEST_F(Component, CommandLineIsSentAsUtf8)
{
    TkxArchieverLZH archiver(&owner);
    QString msg;
    ASSERT_TRUE(archiver.UnPackFiles(q("/書庫/日本語.lzh"), q("/出力"), msg));
    EXPECT_EQ(sent(0), "e -a1 -r2 -x1 -jp0 -c1 -m1 -n1 \"/書庫/日本語.lzh\" \"/出力/\"");
}

// --- notifications ---

struct Received {
    platform::MessageId message;
    std::uintptr_t kind;
    std::uint32_t fileSize;
    std::uint32_t writeSize;
};

// Window procedure for the test: `context` is the vector handed over at registration, and lParam
// carries the address of an ExtractingInfo. The fields are copied at once, so the record does not
// depend on how long that structure lives.
std::intptr_t recordNotification(void *context, platform::WindowHandle, platform::MessageId message,
                                 std::uintptr_t wParam, std::intptr_t lParam)
{
    const auto *info = reinterpret_cast<const ExtractingInfo *>(lParam);
    static_cast<std::vector<Received> *>(context)->push_back(
        {message, wParam, info->FileSize, info->WriteSize});
    return 0;
}

TEST_F(Component, NotificationsReachTheOwnersWindowProcedureDuringTheCall)
{
    TkxArchieverLZH archiver(&owner);
    std::vector<Received> received;
    platform::registerWindowProcedure(owner.winId(), recordNotification, &received);
    // Each entry gives the kind, the file size and the bytes written so far. The two progress
    // steps differ only in the last number, 50 and then 200 of 200, which also proves the order of
    // arrival.
    state().replies.push_back({.notifications = {{UNLHA_NOTIFY_PROGRESS, 200, 50},
                                                 {UNLHA_NOTIFY_PROGRESS, 200, 200},
                                                 {UNLHA_NOTIFY_DONE, 0, 0}}});
    QString msg;
    ASSERT_TRUE(archiver.PackFiles(QString("/d/a.txt"), "/x/T.LZH", msg));
    // The registration holds the address of the local vector, so it has to end before the vector
    // does.
    platform::unregisterWindowProcedure(owner.winId());

    // The count is asserted first because the checks below index the vector directly.
    ASSERT_EQ(received.size(), 3u);
    for (const Received &r : received) {
        EXPECT_EQ(r.message, ArcExtractMsg);
    }
    EXPECT_EQ(received[0].kind, std::uintptr_t{UNLHA_NOTIFY_PROGRESS});
    EXPECT_EQ(received[0].fileSize, 200u);
    EXPECT_EQ(received[0].writeSize, 50u);
    EXPECT_EQ(received[1].writeSize, 200u);
    EXPECT_EQ(received[2].kind, std::uintptr_t{UNLHA_NOTIFY_DONE});
}

// --- version ---

struct VersionCase {
    const char *what;
    // The version in hundredths, 16 bits wide, so 65535 is the largest that can be reported.
    std::uint16_t version;
    const char *expected;
};

class Version : public Component, public testing::WithParamInterface<VersionCase> {};

// The number is divided by 100 and printed without needless digits: 290 gives "2.9" and 300 gives
// "3" with no separator. The whole part is left out when it is zero, so 5 becomes ".05" and 0
// leaves just the prefix with its space.
TEST_P(Version, IsFormattedWithAtMostTwoFractionDigits)
{
    state().version = GetParam().version;
    TkxArchieverLZH archiver(&owner);
    EXPECT_EQ(archiver.GetVersion(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Numbers, Version,
                         testing::Values(VersionCase{"291", 291, "Ver. 2.91"},
                                         VersionCase{"290", 290, "Ver. 2.9"},
                                         VersionCase{"300", 300, "Ver. 3"},
                                         VersionCase{"1234", 1234, "Ver. 12.34"},
                                         VersionCase{"305", 305, "Ver. 3.05"},
                                         VersionCase{"5 has no leading zero", 5, "Ver. .05"},
                                         VersionCase{"0 has no digit", 0, "Ver. "},
                                         VersionCase{"65535", 65535, "Ver. 655.35"}),
                         testsupport::NameFromWhat());

TEST_F(Component, VersionUsesTheLocalesDecimalSeparator)
{
    // A default-constructed QLocale is a copy of the current default. The default belongs to the
    // whole process, so it is put back before the results are compared, and later tests see the
    // old one.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    state().version = 291;
    TkxArchieverLZH archiver(&owner);
    const QString withFraction = archiver.GetVersion();
    // Changed while the instance is alive: GetVersion must ask the library on each call and not
    // keep the number from construction.
    state().version = 300;
    const QString whole = archiver.GetVersion();
    QLocale::setDefault(saved);
    EXPECT_EQ(withFraction, "Ver. 2,91");
    EXPECT_EQ(whole, "Ver. 3");
}

// The exception is caught inside GetVersion, and the result is wholly empty, without even the
// "Ver. " that version 0 gives.
TEST_F(Component, VersionIsEmptyWhenTheLibraryThrows)
{
    state().throwFromVersion = true;
    TkxArchieverLZH archiver(&owner);
    EXPECT_EQ(archiver.GetVersion(), "");
}

// --- PackFiles, list form ---

struct PackCase {
    const char *what;
    QStringList entries;
    std::string command;      // exact bytes sent
    // With two or more entries each one becomes relative to the common folder; a list of one
    // entry, or an empty one, stays as it was.
    QStringList entriesAfter; // the list as the call leaves it
};

class PackList : public Component, public testing::WithParamInterface<PackCase> {};

TEST_P(PackList, SendsTheExactCommandAndRewritesTheList)
{
    const PackCase &c = GetParam();
    TkxArchieverLZH archiver(&owner);
    // PackFiles rewrites the list in place, so it works on a copy and the shared test parameter
    // stays unchanged.
    QStringList entries = c.entries;
    QString msg;
    ASSERT_TRUE(archiver.PackFiles(entries, "/x/T.LZH", msg));
    ASSERT_EQ(state().calls.size(), 1u);
    EXPECT_EQ(sent(0), c.command);
    EXPECT_EQ(entries, c.entriesAfter);
    EXPECT_EQ(msg, "ok");
}

// A macro and not a constant, because adjacent string literals are joined at compile time, which
// lets each case continue the text directly.
#define HEAD "a -a1 -r2 -x1 -l1 -jp0 -n1 \"/x/T.LZH\" "
// The first quoted text after the archive is the common folder, and the names follow relative to
// it. Only whole folder names count as common: "/ab/f" and "/abc/g" share the characters "/ab",
// yet the base is "/". Several names each end in a space, while a single entry ends without one,
// and the comparison is exact to that byte.
INSTANTIATE_TEST_SUITE_P(
    Examples, PackList,
    testing::Values(PackCase{"two files of one folder",
                             {"/d/a.txt", "/d/b.txt"},
                             HEAD R"("/d/" "a.txt" "b.txt" )",
                             {"a.txt", "b.txt"}},
                    PackCase{"one file", {"/d/a.txt"}, HEAD R"("/d/" "a.txt")", {"/d/a.txt"}},
                    PackCase{"empty list", {}, HEAD R"("" )", {}},
                    PackCase{"different sub folders",
                             {"/d/x/a", "/d/y/b"},
                             HEAD R"("/d/" "x/a" "y/b" )",
                             {"x/a", "y/b"}},
                    PackCase{"ab does not match abc",
                             {"/ab/f", "/abc/g"},
                             HEAD R"("/" "ab/f" "abc/g" )",
                             {"ab/f", "abc/g"}},
                    PackCase{"trailing delimiter kept in list not in command",
                             {"/d/sub/", "/d/b"},
                             HEAD R"("/d/" "sub" "b" )",
                             {"sub/", "b"}},
                    PackCase{"double quote doubled",
                             {"/d/a\"b", "/d/c"},
                             HEAD R"("/d/" "a""b" "c" )",
                             {"a\"b", "c"}},
                    PackCase{"relative names keep an empty base",
                             {"a/b", "c/d"},
                             HEAD R"("" "a/b" "c/d" )",
                             {"a/b", "c/d"}},
                    PackCase{
                        "Japanese names",
                        {QString::fromUtf8("/データ/一.txt"), QString::fromUtf8("/データ/二.txt")},
                        HEAD "\"/データ/\" \"一.txt\" \"二.txt\" ",
                        {QString::fromUtf8("一.txt"), QString::fromUtf8("二.txt")}}),
    testsupport::NameFromWhat());
#undef HEAD

TEST_F(Component, PackingOneFolderSendsItsContentsAsAsterisk)
{
    const std::string folder = makeFolder("d");
    // The link leads to a folder, so it must be treated as one, but the command has to carry the
    // link's own path and not the path it resolves to.
    fs::create_directory_symlink(folder, temp.at("link"));
    TkxArchieverLZH archiver(&owner);
    // The folder without and with its delimiter must give the same command, with exactly one '/'
    // before the closing quote. The asterisk stands outside the quotes.
    const QString forms[] = {q(folder), q(folder + "/"), q(temp.at("link"))};
    for (const QString &form : forms) {
        QStringList entries{form};
        QString msg;
        ASSERT_TRUE(archiver.PackFiles(entries, "/x/T.LZH", msg));
        EXPECT_EQ(entries, QStringList{form}); // one entry: not rewritten
    }
    const std::string head = "a -a1 -r2 -x1 -l1 -jp0 -n1 \"/x/T.LZH\" ";
    ASSERT_EQ(state().calls.size(), 3u);
    EXPECT_EQ(sent(0), head + "\"" + folder + "/\" *");
    EXPECT_EQ(sent(1), head + "\"" + folder + "/\" *");
    EXPECT_EQ(sent(2), head + "\"" + temp.at("link") + "/\" *");
}

TEST_F(Component, SinglePathFormSendsWhatTheOneEntryListSends)
{
    const std::string folder = makeFolder("d");
    const std::string file = temp.writeFile("d/a.txt", "x");
    TkxArchieverLZH archiver(&owner);
    QString msg;
    // Calls 0 and 1 use the single-path form, calls 2 and 3 the list form with the same folder and
    // file, so the commands are compared in pairs two apart.
    ASSERT_TRUE(archiver.PackFiles(q(folder), "/x/T.LZH", msg));
    ASSERT_TRUE(archiver.PackFiles(q(file), "/x/T.LZH", msg));
    QStringList folderList{q(folder)};
    QStringList fileList{q(file)};
    ASSERT_TRUE(archiver.PackFiles(folderList, "/x/T.LZH", msg));
    ASSERT_TRUE(archiver.PackFiles(fileList, "/x/T.LZH", msg));
    EXPECT_EQ(sent(0), sent(2));
    EXPECT_EQ(sent(1), sent(3));
    // Equal commands could still both be wrong, so one is also checked in full: a file is split
    // into its folder, as the base, and its bare name.
    EXPECT_EQ(sent(1), "a -a1 -r2 -x1 -l1 -jp0 -n1 \"/x/T.LZH\" \"" + folder + "/\" \"a.txt\"");
}

// --- UnPackFiles ---

TEST_F(Component, UnPackFilesSendsTheArchiveAndTheTargetWithItsDelimiter)
{
    TkxArchieverLZH archiver(&owner);
    // A delimiter is added only where the target lacks one. The empty target therefore becomes
    // "/", the root of the file system, and not the current folder.
    const std::pair<const char *, const char *> targets[] = {
        {"/out", "\"/out/\""}, {"/out/", "\"/out/\""}, {"", "\"/\""}};
    QString msg;
    for (const auto &[target, quoted] : targets) {
        ASSERT_TRUE(archiver.UnPackFiles("/a/x.lzh", target, msg));
    }
    for (std::size_t i = 0; i < std::size(targets); ++i) {
        EXPECT_EQ(sent(i),
                  std::string("e -a1 -r2 -x1 -jp0 -c1 -m1 -n1 \"/a/x.lzh\" ") + targets[i].second);
    }
}

// --- MakeSFX ---

class SelfExtracting : public Component {
protected:
    std::string folder;
    std::string archive;
    std::string cfg;

    void SetUp() override
    {
        folder = makeFolder("a");
        archive = temp.writeFile("a/x.lzh", "LZH");
        // The auto-run file is named "$" and is expected in the archive's own folder.
        cfg = folder + "/$";
        // The fake records the content of this file at each call, or nothing if it is absent. That
        // makes a file visible that MakeSFX has already deleted by the time it returns.
        state().snapshotPath = cfg;
    }
};

TEST_F(SelfExtracting, WithAutoRunWritesTheFileAddsItThenBuildsTheProgram)
{
    TkxArchieverLZH archiver(&owner);
    state().replies.push_back({.report = "added"});
    state().replies.push_back({.report = "built"});
    QString msg;
    ASSERT_TRUE(archiver.MakeSFX(q(archive), q(folder + "/ABC.EXE"), "AA1.txt", msg));
    ASSERT_EQ(state().calls.size(), 2u);
    EXPECT_EQ(sent(0), "a \"" + archive + "\" \"" + cfg + "\"");
    EXPECT_EQ(state().calls[0].snapshot, "$Command=\"AA1.txt\"\r\n");
    // Only the name part of the destination follows -gr; its folder does not appear in the
    // command.
    EXPECT_EQ(sent(1), "s -gx11 -gw4 \"" + archive + "\" -x1 -r2 -gr\"ABC.EXE\"");
    EXPECT_EQ(state().calls[1].snapshot, std::nullopt); // deleted before the second command
    EXPECT_FALSE(fs::exists(cfg));
    // Both commands report into the same text, so "added" is overwritten and the caller sees the
    // report of the last command that ran.
    EXPECT_EQ(msg, "built");
}

TEST_F(SelfExtracting, AutoRunFileIsUtf8WithoutByteOrderMarkAndReplacesAnOldOne)
{
    // The old content is longer than the new, so a file overwritten without being truncated would
    // leave a tail in the snapshot. The exact comparison also rules out a byte order mark at the
    // start.
    temp.writeFile("a/$", "an older and much longer auto-run file\r\n");
    TkxArchieverLZH archiver(&owner);
    QString msg;
    // Quotes inside the name are doubled within the quoted value, as in the command lines.
    ASSERT_TRUE(archiver.MakeSFX(q(archive), q(folder + "/ABC.EXE"), q("起動 \"A\".txt"), msg));
    EXPECT_EQ(state().calls.at(0).snapshot, "$Command=\"起動 \"\"A\"\".txt\"\r\n");
    EXPECT_FALSE(fs::exists(cfg));
}

TEST_F(SelfExtracting, WithoutAutoRunOnlyBuildsTheProgram)
{
    TkxArchieverLZH archiver(&owner);
    QString msg;
    // An empty auto-run name skips the adding step completely: there is no "a" command and no
    // file, and the build is the first and only call.
    ASSERT_TRUE(archiver.MakeSFX(q(archive), q(folder + "/ABC.EXE"), "", msg));
    ASSERT_EQ(state().calls.size(), 1u);
    EXPECT_EQ(sent(0), "s -gx11 -gw4 \"" + archive + "\" -x1 -r2 -gr\"ABC.EXE\"");
    EXPECT_EQ(state().calls[0].snapshot, std::nullopt);
}

TEST_F(SelfExtracting, ProgramNameComesFromTheDestinationNameOrTheArchive)
{
    const std::string bare = temp.writeFile("a/x", "LZH");
    // The name is what follows the last '/' of the destination. If that is empty or only blanks,
    // the archive's name is used with its extension replaced: "x.lzh" and "x" both give "x.EXE".
    // Otherwise it is taken as it stands, blanks and letter case included.
    struct Case {
        std::string source;
        QString destination;
        std::string expectedName;
    };
    const Case cases[] = {
        {archive, "/out/", "x.EXE"},
        {archive, "/out/ \t ", "x.EXE"}, // blank name part
        {archive, "", "x.EXE"},
        {bare, "/out/", "x.EXE"},                       // archive without extension
        {archive, "/elsewhere/ ABC.EXE ", " ABC.EXE "}, // kept untrimmed, folder unused
        {archive, "abc.exe", "abc.exe"},
    };
    TkxArchieverLZH archiver(&owner);
    for (const Case &c : cases) {
        // Cleared for each case, so that index 0 is the command of the case at hand.
        state().calls.clear();
        QString msg;
        ASSERT_TRUE(archiver.MakeSFX(q(c.source), c.destination, "", msg));
        EXPECT_EQ(sent(0),
                  "s -gx11 -gw4 \"" + c.source + "\" -x1 -r2 -gr\"" + c.expectedName + "\"")
            << s(c.destination);
    }
}

TEST_F(SelfExtracting, NoArchiveFileMeansFalseAndNothingWritten)
{
    const std::string linked = temp.at("a/link.lzh");
    fs::create_symlink(archive, linked);
    TkxArchieverLZH archiver(&owner);
    // Three ways of not being a file: a path that does not exist, a folder, and a link whose
    // target is gone. The last link is created just below, which is early enough because the array
    // holds only its path.
    const std::string missing[] = {temp.at("a/none.lzh"), folder, temp.at("a/dangling")};
    fs::create_symlink(temp.at("a/gone"), temp.at("a/dangling"));
    for (const std::string &source : missing) {
        QString msg = "untouched";
        // An auto-run name is passed on purpose: if the archive were checked after the auto-run
        // file was written, the file or an "a" command would give it away.
        EXPECT_FALSE(archiver.MakeSFX(q(source), "/out/ABC.EXE", "AA1.txt", msg)) << source;
        EXPECT_EQ(msg, "untouched");
    }
    EXPECT_TRUE(state().calls.empty());
    EXPECT_FALSE(fs::exists(cfg));

    QString msg;
    EXPECT_TRUE(archiver.MakeSFX(q(linked), "/out/ABC.EXE", "", msg)); // links are followed
}

TEST_F(SelfExtracting, FailedAddingStopsTheProgramAndStillDeletesTheAutoRunFile)
{
    TkxArchieverLZH archiver(&owner);
    // The exception hits the first command. The build must not start on an archive that lacks its
    // auto-run entry, and the clean-up has to run on this path as well.
    state().replies.push_back({.report = "adding failed", .throwAfterReport = true});
    QString msg;
    EXPECT_FALSE(archiver.MakeSFX(q(archive), q(folder + "/ABC.EXE"), "AA1.txt", msg));
    ASSERT_EQ(state().calls.size(), 1u);
    EXPECT_EQ(sent(0).substr(0, 2), "a ");
    EXPECT_EQ(msg, "adding failed");
    EXPECT_FALSE(fs::exists(cfg));
}

TEST_F(SelfExtracting, FailedBuildAfterAddingGivesFalseWithItsReport)
{
    TkxArchieverLZH archiver(&owner);
    state().replies.push_back({.report = "added"});
    // The replies are used in order, so the adding succeeds and only the build throws. Its report,
    // not the earlier "added", must reach the caller.
    state().replies.push_back({.report = "build failed", .throwAfterReport = true});
    QString msg;
    EXPECT_FALSE(archiver.MakeSFX(q(archive), q(folder + "/ABC.EXE"), "AA1.txt", msg));
    EXPECT_EQ(state().calls.size(), 2u);
    EXPECT_EQ(msg, "build failed");
}

TEST_F(SelfExtracting, AutoRunFileThatCannotBeCreatedThrowsNamingPathAndReason)
{
    // Opening a folder for writing fails for any user, so the test does not depend on file
    // permissions.
    fs::create_directory(cfg); // a folder stands where the file must go
    TkxArchieverLZH archiver(&owner);
    QString msg = "untouched";
    // Unlike a failure in the library, which gives false, a failure to write the auto-run file
    // leaves MakeSFX as an exception. Callers must be ready for both.
    try {
        archiver.MakeSFX(q(archive), q(folder + "/ABC.EXE"), "AA1.txt", msg);
        FAIL() << "no exception";
    } catch (const std::runtime_error &error) {
        const std::string text = error.what();
        EXPECT_NE(text.find(cfg), std::string::npos) << text;
        EXPECT_NE(text.find("Is a directory"), std::string::npos) << text;
    }
    // The file is written before the first command, so the exception leaves the archive untouched
    // and the caller's text as it was.
    EXPECT_TRUE(state().calls.empty());
    EXPECT_EQ(msg, "untouched");
    EXPECT_TRUE(fs::is_directory(cfg)); // the clean-up deletes files only
}

} // namespace
