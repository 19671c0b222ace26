// notifications_test.cpp - what the owner window sees, through a window procedure registered
// with the platform layer: the kinds in order and the monotone progress of a multi-file pack
// and an extraction, kind 3 after errors, the owner window against the window of the call,
// one command at a time (busy from inside a handler, waiting from another thread), and the
// report cut at the component's 8192 bytes.
#include "library_support.h"

#include "platform/messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

using namespace unlhatest;

// A copy of one notification's values, so that tests can look at them after the handler has
// returned without keeping a pointer to the library's record.
struct Event {
    int kind;
    std::uint32_t fileSize;
    std::uint32_t writeSize;
    std::string name;
    // The thread the procedure ran on, which tells the commands of two threads apart.
    std::thread::id thread;
};

// A window that records every notification it gets. Fields: events (guarded by mutex),
// onEvent (runs inside the handler, on the library's calling thread).
struct RecordingWindow {
    std::mutex mutex;
    std::vector<Event> events;
    std::function<void(const Event &)> onEvent;

    // The object's own address serves as the handle, so two live windows never share one and it is
    // never the 0 that stands for no owner.
    platform::WindowHandle handle() { return reinterpret_cast<platform::WindowHandle>(this); }

    // The address is registered as handle and context alike, so the object must stay where it was
    // built; the mutex member already rules out copying and moving it.
    RecordingWindow() { platform::registerWindowProcedure(handle(), &procedure, this); }
    ~RecordingWindow() { platform::unregisterWindowProcedure(handle()); }

    static std::intptr_t procedure(void *context, platform::WindowHandle,
                                   platform::MessageId message, std::uintptr_t kind,
                                   std::intptr_t lParam)
    {
        auto *self = static_cast<RecordingWindow *>(context);
        EXPECT_EQ(message, platform::registerWindowMessage(UNLHA_NOTIFY_MESSAGE_NAME));
        const auto *info = reinterpret_cast<const ExtractingInfo *>(lParam);
        EXPECT_NE(info, nullptr) << "every kind carries the record";
        // If the record is null, zeros and an empty name are used, so the check above fails the
        // test instead of the handler crashing.
        Event event{static_cast<int>(kind), info ? info->FileSize : 0, info ? info->WriteSize : 0,
                    info ? info->ItemName : "", std::this_thread::get_id()};
        {
            // The lock ends before onEvent runs. A handler may start another command or sleep
            // while a second thread records its own events, and neither may meet a mutex still
            // held here.
            const std::lock_guard lock(self->mutex);
            self->events.push_back(event);
        }
        if (self->onEvent) {
            self->onEvent(event);
        }
        return 0;
    }

    // Reads events without the lock, so call it only when no command is running on another thread.
    std::vector<int> kinds()
    {
        std::vector<int> k;
        for (const Event &e : events) {
            k.push_back(e.kind);
        }
        return k;
    }
};

class Notifications : public testing::Test {
protected:
    testsupport::TempFolder temp;
    fs::path src = temp.path() / "src";
    fs::path archive = temp.path() / "arc.lzh";
    RecordingWindow window;

    void SetUp() override
    {
        std::string big;
        // The product is unsigned and wraps modulo 2^32, which varies the number at the start of
        // each line: 0, then 2654435761, then 1013904226 for i = 2. The loop stops with the first
        // line that reaches 3,000,000 bytes.
        for (int i = 0; big.size() < 3'000'000; ++i) {
            big += std::to_string(i * 2654435761u) + " text that compresses\n";
        }
        writeText(src / "big.txt", big);
        writeText(src / "small.txt", "small\n");
        writeText(src / "sub/empty.txt", "");
        Library::get().setOwnerWindow(window.handle());
    }
    // Runs before the members are destroyed, so the library no longer has this window as owner
    // when its procedure is unregistered.
    void TearDown() override { Library::get().setOwnerWindow(0); }

    // Checks the shape of one operation's events: items of kind 0, 1..., 2, then one kind 3;
    // within an item WriteSize only rises and ends at FileSize. Returns the item names.
    std::vector<std::string> checkSequence()
    {
        std::vector<std::string> names;
        EXPECT_FALSE(window.events.empty());
        EXPECT_EQ(window.events.back().kind, UNLHA_NOTIFY_DONE);
        bool inItem = false;
        std::uint32_t last = 0;
        int progressCount = 0;
        // The last event is left out because it was checked above. A DONE found earlier lands in
        // the default case and fails, which is how exactly one is enforced.
        for (std::size_t i = 0; i + 1 < window.events.size(); ++i) {
            const Event &e = window.events[i];
            EXPECT_EQ(e.thread, std::this_thread::get_id()) << "sent on the calling thread";
            switch (e.kind) {
            case UNLHA_NOTIFY_ITEM_BEGIN:
                EXPECT_FALSE(inItem);
                inItem = true;
                // Progress is counted per item, so both values start again; otherwise a small file
                // after a large one would seem to go backwards.
                last = 0;
                progressCount = 0;
                names.push_back(e.name);
                break;
            case UNLHA_NOTIFY_PROGRESS:
                EXPECT_TRUE(inItem);
                EXPECT_GE(e.writeSize, last) << e.name;
                EXPECT_LE(e.writeSize, e.fileSize) << e.name;
                last = e.writeSize;
                // Leaves room for one notification per whole percentage, 0 to 100 inclusive.
                EXPECT_LE(++progressCount, 101) << e.name;
                break;
            case UNLHA_NOTIFY_ITEM_END:
                EXPECT_TRUE(inItem);
                EXPECT_EQ(e.writeSize, e.fileSize) << "an item ends complete: " << e.name;
                EXPECT_EQ(e.name, names.back());
                inItem = false;
                break;
            default:
                ADD_FAILURE() << "kind " << e.kind << " before the end";
            }
        }
        // Catches a last item that was begun but never ended.
        EXPECT_FALSE(inItem);
        return names;
    }

    int progressCountOf(const std::string &name)
    {
        int count = 0;
        for (const Event &e : window.events) {
            count += e.kind == UNLHA_NOTIFY_PROGRESS && e.name == name;
        }
        return count;
    }
};

// With workers the calling thread samples their progress a few times a second, so a member
// done quickly shows only its end; on one thread a member of several pieces shows each.
TEST_F(Notifications, PackingSeveralFilesInOrder)
{
    for (const char *workers : {"-jp0", "-jp1"}) {
        window.events.clear();
        // Without this the second pass would add to the archive of the first instead of making a
        // new one.
        fs::remove(archive);
        const RunResult r = run("a -r2 " + std::string(workers) + " " + quote(archive.string()) +
                                " " + quote(src.string() + "/") + " *");
        ASSERT_EQ(r.code, UNLHA_OK) << r.report;
        // With -r2 the folder "sub" is an item of its own; the extraction test packs with -r1 and
        // expects no such entry.
        EXPECT_EQ(checkSequence(),
                  (std::vector<std::string>{"big.txt", "small.txt", "sub", "sub/empty.txt"}))
            << workers;
        EXPECT_EQ(progressCountOf("sub/empty.txt"), 0) << "an empty item has no percentage";
    }
    // Events are cleared at the start of each pass, so this looks at the -jp1 run alone.
    EXPECT_GE(progressCountOf("big.txt"), 2) << "a large file shows progress along the way";
}

TEST_F(Notifications, ExtractingAndTesting)
{
    ASSERT_EQ(run("a -r1 " + quote(archive.string()) + " " + quote(src.string() + "/") + " *").code,
              UNLHA_OK);
    for (const char *workers : {"-jp0", "-jp1"}) {
        window.events.clear();
        // Gives the second pass an empty destination, so no file from the first is in its way.
        fs::remove_all(temp.path() / "out");
        ASSERT_EQ(run("x " + std::string(workers) + " " + quote(archive.string()) + " " +
                      quote((temp.path() / "out/").string()))
                      .code,
                  UNLHA_OK);
        EXPECT_EQ(checkSequence(),
                  (std::vector<std::string>{"big.txt", "small.txt", "sub/empty.txt"}))
            << workers;
    }
    // Has to come before the next clear, since it counts the events left by the -jp1 extraction.
    EXPECT_GE(progressCountOf("big.txt"), 2) << "a large member shows progress along the way";
    window.events.clear();
    ASSERT_EQ(run("t " + quote(archive.string())).code, UNLHA_OK);
    EXPECT_EQ(checkSequence(), (std::vector<std::string>{"big.txt", "small.txt", "sub/empty.txt"}));
}

TEST_F(Notifications, TheEndIsSentAfterErrorsToo)
{
    EXPECT_EQ(run("q nonsense").code, UNLHA_BAD_COMMAND_LINE);
    EXPECT_EQ(window.kinds(), std::vector<int>{UNLHA_NOTIFY_DONE});
    // Otherwise the second check would find two DONE events, one from each command.
    window.events.clear();
    EXPECT_EQ(run("x " + quote((temp.path() / "missing.lzh").string())).code, UNLHA_FATAL);
    EXPECT_EQ(window.kinds(), std::vector<int>{UNLHA_NOTIFY_DONE});
}

TEST_F(Notifications, TheCallsWindowIsUsedWithoutAnOwner)
{
    // SetUp has already made the fixture's window the owner, so it is removed first.
    Library::get().setOwnerWindow(0);
    RecordingWindow other;
    EXPECT_EQ(run("l " + quote((temp.path() / "missing.lzh").string()), 8192, other.handle()).code,
              UNLHA_FATAL);
    EXPECT_EQ(other.kinds(), std::vector<int>{UNLHA_NOTIFY_DONE});
    EXPECT_TRUE(window.events.empty());
    Library::get().setOwnerWindow(window.handle());
    EXPECT_EQ(run("l " + quote((temp.path() / "missing.lzh").string()), 8192, other.handle()).code,
              UNLHA_FATAL);
    // The first call left this window empty, so the single DONE can only come from the second
    // call.
    EXPECT_EQ(window.kinds(), std::vector<int>{UNLHA_NOTIFY_DONE}) << "the owner window wins";
}

TEST_F(Notifications, ACallFromInsideAHandlerIsBusyAtOnce)
{
    RunResult inner;
    window.onEvent = [&](const Event &e) {
        // Relies on a fresh RunResult holding code -1, meaning that the inner command has not run
        // yet. Once it has returned another code, later items do not start it again.
        if (e.kind == UNLHA_NOTIFY_ITEM_BEGIN && inner.code == -1) {
            inner = run("l " + quote(archive.string()));
        }
    };
    ASSERT_EQ(
        run("a " + quote(archive.string()) + " " + quote(src.string() + "/") + " small.txt").code,
        UNLHA_OK);
    // Waiting here would never end: the outer command cannot go on until this handler returns.
    EXPECT_EQ(inner.code, UNLHA_BUSY);
    EXPECT_EQ(inner.report, "busy: another command of this library is running on this thread\n");
    const std::vector<int> kinds = window.kinds();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), UNLHA_NOTIFY_DONE), 1)
        << "the refused call sends nothing";
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), UNLHA_NOTIFY_ITEM_BEGIN), 1);
}

TEST_F(Notifications, ASecondThreadWaitsForTheFirstCommand)
{
    std::thread second;
    std::atomic<bool> started{false};
    window.onEvent = [&](const Event &e) {
        // The second command reports its items to this same handler, on its own thread. The
        // exchange lets only the first item start a thread; assigning to a std::thread that is
        // still joinable would end the program. The flag is atomic because both threads use it.
        if (e.kind == UNLHA_NOTIFY_ITEM_BEGIN && !started.exchange(true)) {
            second = std::thread([&] { run("t " + quote(archive.string())); });
            // Give the second call every chance to run now if it did not wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    };
    ASSERT_EQ(
        run("a " + quote(archive.string()) + " " + quote(src.string() + "/") + " small.txt").code,
        UNLHA_OK);
    // The second command must be over before its events are examined.
    second.join();
    const std::lock_guard lock(window.mutex);
    // Index of the first DONE, which closes the first command. For kinds begin, end, DONE it is 2,
    // so events 0 to 2 must come from this thread and those from 3 on from the other.
    std::size_t firstDone = 0;
    while (window.events[firstDone].kind != UNLHA_NOTIFY_DONE) {
        ++firstDone;
    }
    for (std::size_t i = 0; i <= firstDone; ++i) {
        EXPECT_EQ(window.events[i].thread, std::this_thread::get_id()) << "event " << i;
    }
    ASSERT_GT(window.events.size(), firstDone + 1) << "the second command ran afterwards";
    for (std::size_t i = firstDone + 1; i < window.events.size(); ++i) {
        EXPECT_NE(window.events[i].thread, std::this_thread::get_id()) << "event " << i;
    }
}

TEST(Report, ALongReportIsCutAt8192WithANotice)
{
    testsupport::TempFolder temp;
    // The names have 44 to 46 characters, so 400 of them come to more than 17,600 bytes, over
    // twice what the buffer holds.
    for (int i = 0; i < 400; ++i) {
        writeText(temp.path() / "src" /
                      ("a file with a rather long name, number " + std::to_string(i) + ".txt"),
                  "x");
    }
    const fs::path archive = temp.path() / "arc.lzh";
    ASSERT_EQ(
        run("a " + quote(archive.string()) + " " + quote((temp.path() / "src/").string()) + " *")
            .code,
        UNLHA_OK);
    const RunResult r = run("l " + quote(archive.string()));
    EXPECT_EQ(r.code, UNLHA_OK);
    // One byte of the 8192 goes to the terminating zero. The lower bound below makes sure the
    // report is cut near the end of the buffer and not far too early.
    EXPECT_LE(r.report.size(), 8191u);
    EXPECT_GT(r.report.size(), 7800u);
    // Starting at size - 2 skips the newline that ends the report, so the one found ends the line
    // before the last. In "a\nb\n" the search starts at 2 and finds 1, and the last line begins at
    // 2.
    const std::size_t lastLine = r.report.rfind('\n', r.report.size() - 2);
    EXPECT_TRUE(r.report.substr(lastLine + 1).starts_with("(report cut here: "))
        << r.report.substr(lastLine + 1);
    EXPECT_TRUE(r.report.ends_with(" more lines not shown)\n"));
    const RunResult tiny = run("l " + quote(archive.string()), 16);
    // A buffer of 16 holds 15 characters and the zero, so even the notice is cut.
    EXPECT_EQ(tiny.report, "(report cut her");
    char untouched = 'x';
    // With no buffer, or one of size 0, the command still runs and returns its usual code; only
    // the report is dropped.
    EXPECT_EQ(Library::get().unlha(0, ("l " + quote(archive.string())).c_str(), nullptr, 8192),
              UNLHA_OK);
    EXPECT_EQ(Library::get().unlha(0, ("l " + quote(archive.string())).c_str(), &untouched, 0),
              UNLHA_OK);
    EXPECT_EQ(untouched, 'x') << "a buffer of size 0 receives nothing";
    EXPECT_EQ(Library::get().unlha(0, nullptr, nullptr, 0), UNLHA_BAD_COMMAND_LINE);
}

TEST(Version, IsTheLibrarysVersionTimes100)
{
    // The expected number is written out here, so it has to change together with the library's
    // version.
    EXPECT_EQ(Library::get().getVersion(), 101);
}

} // namespace
