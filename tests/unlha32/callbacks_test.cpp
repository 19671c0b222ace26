// callbacks_test.cpp - the two C callbacks beside the entries: report lines arrive one by one
// while the command runs (before it ends, all of them, with no buffer limit, problems told
// apart), and the progress callback sees the notifications with the operation's totals.
#include "library_support.h"

#include <gtest/gtest.h>

namespace {

using namespace unlhatest;

struct Line {
    int kind;
    std::string text;
    bool afterDone; // the operation's kind-3 notification had already come
};

// Records what both callbacks receive during one call. Fields: lines, kinds (the notification
// kinds in order), totals (TotalSize64, TotalDone64 of each notification), done (kind 3 seen).
struct Recorder {
    std::vector<Line> lines;
    std::vector<int> kinds;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> totals;
    bool done = false;

    static void UNLHA_CALL onLine(void *context, int kind, const char *line)
    {
        auto *self = static_cast<Recorder *>(context);
        self->lines.push_back({kind, line, self->done});
    }
    static void UNLHA_CALL onProgress(void *context, int kind, const ExtractingInfo *info)
    {
        auto *self = static_cast<Recorder *>(context);
        self->kinds.push_back(kind);
        self->totals.emplace_back(info->TotalSize64, info->TotalDone64);
        self->done = self->done || kind == UNLHA_NOTIFY_DONE;
    }
};

// Runs `line` with both callbacks set to `recorder` and a null report buffer; clears them
// again afterwards.
int runRecorded(const std::string &line, Recorder &recorder)
{
    const Library &lib = Library::get();
    EXPECT_NE(lib.setReportCallback, nullptr);
    EXPECT_NE(lib.setProgressCallback, nullptr);
    EXPECT_EQ(lib.setReportCallback(&Recorder::onLine, &recorder), 1);
    EXPECT_EQ(lib.setProgressCallback(&Recorder::onProgress, &recorder), 1);
    const int code = lib.unlha(0, line.c_str(), nullptr, 0);
    lib.setReportCallback(nullptr, nullptr);
    lib.setProgressCallback(nullptr, nullptr);
    return code;
}

class Callbacks : public testing::Test {
protected:
    testsupport::TempFolder temp;
    fs::path src = temp.path() / "src";
    std::string archive = quote((temp.path() / "arc.lzh").string());
};

TEST_F(Callbacks, ReportLinesArriveWhileTheCommandRunsWithoutTheBufferLimit)
{
    // Enough members that their listing is far beyond the component's 8192 bytes.
    constexpr int kCount = 1500;
    for (int i = 0; i < kCount; ++i) {
        writeText(src / ("f" + std::to_string(i)), "");
    }
    ASSERT_EQ(run("a " + archive + " " + quote(src.string() + "/")).code, UNLHA_OK);

    Recorder recorder;
    EXPECT_EQ(runRecorded("l " + archive + " f1* nomatch", recorder), UNLHA_WARNING);
    for (const Line &line : recorder.lines) {
        EXPECT_FALSE(line.afterDone) << "every line comes before the command ends: " << line.text;
        EXPECT_EQ(line.text.find('\n'), std::string::npos) << "lines come without their end";
    }
    // f1, f10..f19, f100..f199, f1000..f1499; then heading, rules, total, the problem.
    ASSERT_EQ(recorder.lines.size(), 611u + 5u);
    EXPECT_TRUE(recorder.lines[615 - 1].text.ends_with(" 611 members"));
    EXPECT_EQ(recorder.lines.back().kind, UNLHA_LINE_PROBLEM);
    EXPECT_EQ(recorder.lines.back().text, "nomatch: no member matches");
    EXPECT_EQ(recorder.lines.front().kind, UNLHA_LINE_REPORT);

    Recorder whole;
    EXPECT_EQ(runRecorded("l " + archive, whole), UNLHA_OK);
    ASSERT_EQ(whole.lines.size(), kCount + 4u) << "heading, rule, rows, rule, total";
    EXPECT_TRUE(whole.lines.back().text.ends_with(" 1500 members")) << whole.lines.back().text;
    EXPECT_EQ(run("l " + archive).report.find(" 1500 members"), std::string::npos)
        << "the report buffer alone is still cut";
}

TEST_F(Callbacks, ProblemsAreMarkedAndTheBufferStillGetsTheReport)
{
    Recorder recorder;
    const Library &lib = Library::get();
    lib.setReportCallback(&Recorder::onLine, &recorder);
    char buffer[256];
    EXPECT_EQ(lib.unlha(0, "a -q9 x.lzh", buffer, sizeof buffer), UNLHA_BAD_COMMAND_LINE);
    lib.setReportCallback(nullptr, nullptr);
    ASSERT_EQ(recorder.lines.size(), 1u);
    EXPECT_EQ(recorder.lines[0].kind, UNLHA_LINE_PROBLEM);
    EXPECT_EQ(recorder.lines[0].text, "bad command line: unknown switch -q9");
    EXPECT_STREQ(buffer, "bad command line: unknown switch -q9\n");

    Recorder after;
    EXPECT_EQ(run("a -q9 x.lzh").code, UNLHA_BAD_COMMAND_LINE);
    EXPECT_TRUE(after.lines.empty()) << "a null callback turns it off";
}

TEST_F(Callbacks, ProgressCarriesTheOperationsTotals)
{
    writeText(src / "a", std::string(300'000, 'a'));
    writeText(src / "b", std::string(100'000, 'b'));
    writeText(src / "c", "");
    Recorder pack;
    ASSERT_EQ(runRecorded("a -jp1 " + archive + " " + quote(src.string() + "/"), pack), UNLHA_OK);
    ASSERT_FALSE(pack.kinds.empty());
    EXPECT_EQ(pack.kinds.front(), UNLHA_NOTIFY_ITEM_BEGIN);
    EXPECT_EQ(pack.kinds.back(), UNLHA_NOTIFY_DONE);
    std::uint64_t lastDone = 0;
    for (const auto &[total, done] : pack.totals) {
        EXPECT_EQ(total, 400'000u);
        EXPECT_GE(done, lastDone) << "the operation's count only rises";
        lastDone = done;
    }
    EXPECT_EQ(lastDone, 400'000u);

    Recorder test;
    ASSERT_EQ(runRecorded("t " + archive + " b c", test), UNLHA_OK);
    ASSERT_FALSE(test.totals.empty());
    EXPECT_EQ(test.totals.front().first, 100'000u) << "only the selected members count";
    EXPECT_EQ(test.totals.back().second, 100'000u);
}

} // namespace
