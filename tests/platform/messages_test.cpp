// messages_test.cpp - registered message ids (range, letter case, many names, many threads)
// and synchronous delivery to window procedures.
#include "platform/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::MessageId;
using platform::WindowHandle;

// Tests two process-wide tables: message names mapped to ids, and window handles mapped to
// procedures. Registering a name returns its id, and sending looks up the window's procedure,
// calls it with its context and passes its answer back. The tables outlive a single test, so the
// tests use names and window numbers of their own and unregister procedures whose context is a
// local object. The test that uses up the id range runs in a child process. Names are matched
// without regard to ASCII letter case; near misses, one letter longer or shorter, must get other
// ids.
TEST(RegisterWindowMessage, SameNameInAnyLetterCaseGivesTheSameId)
{
    const MessageId id = platform::registerWindowMessage("wm_arcextract");
    EXPECT_GE(id, platform::kFirstRegisteredMessage);
    EXPECT_EQ(platform::registerWindowMessage("wm_arcextract"), id);
    EXPECT_EQ(platform::registerWindowMessage("WM_ArcExtract"), id);
    EXPECT_EQ(platform::registerWindowMessage("WM_ARCEXTRACT"), id);
    EXPECT_NE(platform::registerWindowMessage("wm_arcextract2"), id);
    EXPECT_NE(platform::registerWindowMessage("wm_arcextrac"), id);
}

// Zero is the failure value and lies below the registered range, so a caller can tell it from an
// id.
TEST(RegisterWindowMessage, EmptyNameGivesZero)
{
    EXPECT_EQ(platform::registerWindowMessage(""), 0u);
}

TEST(RegisterWindowMessage, ManyNamesGetDistinctStableIdsInRange)
{
    std::map<std::string, MessageId> ids;
    std::set<MessageId> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::string name = "many-names-" + std::to_string(i);
        const MessageId id = platform::registerWindowMessage(name);
        EXPECT_GE(id, platform::kFirstRegisteredMessage);
        EXPECT_LE(id, 0xFFFFu);
        // insert reports false in second when the id was already there, which catches two names
        // sharing one id.
        EXPECT_TRUE(seen.insert(id).second) << name << " reused id " << id;
        ids[name] = id;
    }
    // The map walks the names in sorted order ("many-names-10" before "many-names-2"), so this
    // also shows that an id does not depend on the order of the calls.
    for (const auto &[name, id] : ids) {
        EXPECT_EQ(platform::registerWindowMessage(name), id) << name;
    }
}

TEST(RegisterWindowMessage, ThreadsRacingOnTheSameNamesAgree)
{
    constexpr int kThreadCount = 8;
    constexpr int kNameCount = 300;
    // Sized before the threads start: each thread writes only to its own row and nothing is
    // reallocated, so the results need no lock.
    std::vector<std::vector<MessageId>> results(kThreadCount, std::vector<MessageId>(kNameCount));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreadCount; ++t) {
        threads.emplace_back([t, &results] {
            // Each thread walks the names in its own order and letter case.
            for (int k = 0; k < kNameCount; ++k) {
                // 7 and 300 share no factor, so k * 7 reaches each index exactly once and no slot
                // stays unset; t * 37 shifts the start. Thread 1 begins with 37, 44, 51 and wraps
                // to 3 at k = 38.
                const int i = (k * 7 + t * 37) % kNameCount;
                std::string name = "racing-" + std::to_string(i);
                if (t % 2 == 1) {
                    std::transform(name.begin(), name.end(), name.begin(), ::toupper);
                }
                results[t][i] = platform::registerWindowMessage(name);
            }
        });
    }
    for (std::thread &thread : threads) {
        // The rows may be read only after all threads have been joined.
        thread.join();
    }
    std::set<MessageId> distinct(results[0].begin(), results[0].end());
    // Without this check, threads that all got the same wrong id for different names would still
    // agree.
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kNameCount));
    for (int t = 1; t < kThreadCount; ++t) {
        EXPECT_EQ(results[t], results[0]) << "thread " << t;
    }
}

// Runs in a child process so the used-up table does not leak into other tests.
TEST(RegisterWindowMessageDeathTest, FailsWithZeroOnceTheRangeIsUsedUp)
{
    // The child reports through its exit code, 0 when all conditions hold, because results of
    // checks inside it would not reach the parent.
    EXPECT_EXIT(
        {
            const MessageId early = platform::registerWindowMessage("kept-before-the-end");
            MessageId last = 0;
            for (int i = 0; i <= 0x4000; ++i) {
                // Up to 0x4001 (16385) new names are tried, and the first zero ends the loop. By
                // then the last id given must be 0xFFFF, a new name must fail, and a name
                // registered earlier must still be found, in another letter case too.
                const MessageId id = platform::registerWindowMessage("fill-" + std::to_string(i));
                if (id == 0) {
                    break;
                }
                last = id;
            }
            const bool ok = last == 0xFFFF && platform::registerWindowMessage("one-more") == 0 &&
                            platform::registerWindowMessage("KEPT-before-the-end") == early;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A procedure that records what it was called with and answers from its context.
struct Recorder {
    // Set by the test and returned to the sender; the other fields are filled in by
    // recordingProcedure.
    std::intptr_t answer = 0;
    int callCount = 0;
    WindowHandle window = 0;
    MessageId message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    // A default id stands for no thread, so it cannot match the sender's if the procedure was
    // never called.
    std::thread::id thread{};
};

// The context has to point to a Recorder that lives until the window is unregistered, as the cast
// is not checked.
std::intptr_t recordingProcedure(void *context, WindowHandle window, MessageId message,
                                 std::uintptr_t wParam, std::intptr_t lParam)
{
    auto *recorder = static_cast<Recorder *>(context);
    ++recorder->callCount;
    recorder->window = window;
    recorder->message = message;
    recorder->wParam = wParam;
    recorder->lParam = lParam;
    recorder->thread = std::this_thread::get_id();
    return recorder->answer;
}

TEST(SendMessage, CallsTheRegisteredProcedureOnThisThread)
{
    Recorder recorder{.answer = 42};
    platform::registerWindowProcedure(1001, recordingProcedure, &recorder);
    int payload = 0;
    // A pointer travels as an integer in lParam and must come back with the same value.
    const auto lParam = reinterpret_cast<std::intptr_t>(&payload);
    EXPECT_EQ(platform::sendMessage(1001, 0xC123, 7, lParam), 42);
    EXPECT_EQ(recorder.callCount, 1);
    EXPECT_EQ(recorder.window, 1001u);
    EXPECT_EQ(recorder.message, 0xC123u);
    EXPECT_EQ(recorder.wParam, 7u);
    EXPECT_EQ(recorder.lParam, lParam);
    EXPECT_EQ(recorder.thread, std::this_thread::get_id());
    // The table holds the address of the local recorder, so the entry has to go before the test
    // returns.
    platform::unregisterWindowProcedure(1001);
}

TEST(SendMessage, UnknownOrRemovedWindowGivesZero)
{
    Recorder recorder{.answer = 5};
    EXPECT_EQ(platform::sendMessage(1002, 0xC000, 0, 0), 0);
    platform::registerWindowProcedure(1002, recordingProcedure, &recorder);
    EXPECT_EQ(platform::sendMessage(1003, 0xC000, 0, 0), 0); // another window
    EXPECT_EQ(platform::sendMessage(1002, 0xC000, 0, 0), 5);
    platform::unregisterWindowProcedure(1002);
    EXPECT_EQ(platform::sendMessage(1002, 0xC000, 0, 0), 0);
    // Of the four sends, only the one to window 1002 while it was registered may reach the
    // procedure.
    EXPECT_EQ(recorder.callCount, 1);
    platform::unregisterWindowProcedure(1002); // again: ignored
}

TEST(SendMessage, RegisteringAgainReplacesTheProcedure)
{
    Recorder first{.answer = 1};
    Recorder second{.answer = 2};
    platform::registerWindowProcedure(1004, recordingProcedure, &first);
    platform::registerWindowProcedure(1004, recordingProcedure, &second);
    EXPECT_EQ(platform::sendMessage(1004, 0xC000, 0, 0), 2);
    // The replaced procedure must not be called at all, not even before the new one.
    EXPECT_EQ(first.callCount, 0);
    platform::unregisterWindowProcedure(1004);
}

// A procedure that forwards to window 1006 and then removes itself, to show that the
// table is not locked while a procedure runs.
std::intptr_t forwardingProcedure(void *, WindowHandle window, MessageId message,
                                  std::uintptr_t wParam, std::intptr_t lParam)
{
    // Nested delivery: this send runs inside another one, and a table lock held during the outer
    // call could block it or the unregistering below.
    const std::intptr_t inner = platform::sendMessage(1006, message, wParam, lParam);
    platform::unregisterWindowProcedure(window);
    return inner + 100;
}

TEST(SendMessage, AProcedureMaySendAndUnregisterWhileRunning)
{
    Recorder inner{.answer = 3};
    platform::registerWindowProcedure(1005, forwardingProcedure, nullptr);
    platform::registerWindowProcedure(1006, recordingProcedure, &inner);
    // Window 1006 answers 3 and the forwarder adds 100, which gives 103; the 9 shows that wParam
    // was passed on.
    EXPECT_EQ(platform::sendMessage(1005, 0xC001, 9, 0), 103);
    EXPECT_EQ(inner.wParam, 9u);
    EXPECT_EQ(platform::sendMessage(1005, 0xC001, 9, 0), 0); // it removed itself
    platform::unregisterWindowProcedure(1006);
}

} // namespace
