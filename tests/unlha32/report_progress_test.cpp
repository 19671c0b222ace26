// report_progress_test.cpp - the report text cut into buffers of every awkward size, line
// sanitising, the ratio in report lines, and the notification sequence: kinds, throttling,
// monotone progress, scaling of items of 4 GiB and more.
#include "commands/commands.h"
#include "progress.h"
#include "report.h"

#include "platform/codepage.h"
#include "platform/path.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using unlha::Report;

// Renders into a buffer that has 16 marker bytes after the capacity and returns the text before
// the zero byte. `capacity` must be at least 1: with 0 there is no room for a zero byte and the
// check below fails.
std::string rendered(const Report &report, std::size_t capacity)
{
    std::vector<char> buffer(capacity + 16, '#'); // guard bytes past the capacity
    report.render(buffer.data(), capacity);
    for (std::size_t i = capacity; i < buffer.size(); ++i) {
        EXPECT_EQ(buffer[i], '#') << "wrote past the capacity at " << i;
    }
    // The search stops at the capacity, so a missing zero byte shows up as a failed check and not
    // as a read into the guard bytes.
    const auto end = std::find(buffer.begin(), buffer.begin() + static_cast<long>(capacity), '\0');
    EXPECT_NE(end, buffer.begin() + static_cast<long>(capacity))
        << "no zero byte inside the buffer";
    return std::string(buffer.begin(), end);
}

// The report's line end on this system.
const std::string kEnd(platform::kLineEnd);

// Whether `text` (the ANSI code page, UTF-8 on Linux) holds only whole characters:
// sanitizeLine changes nothing in valid UTF-8 without controls, and a character cut in half
// comes back from the code page as U+FFFD, which sanitizeLine keeps but this compares.
bool validText(const std::string &text)
{
    std::string withoutLineEnds = platform::ansiToUtf8(text);
    // Line ends are controls too, so sanitizeLine would turn them into '?' and the comparison
    // would fail for a good report; they are taken out first.
    std::erase(withoutLineEnds, '\n');
    std::erase(withoutLineEnds, '\r');
    return unlha::sanitizeLine(withoutLineEnds) == withoutLineEnds &&
           withoutLineEnds.find("\xEF\xBF\xBD") == std::string::npos;
}

TEST(Report, FitsWhole)
{
    Report report(8192);
    report.line("first");
    report.problem("dir/a.txt", "cannot open: Permission denied");
    // The path as the system writes paths: dir\a.txt on Windows.
    const std::string whole = "first" + kEnd + platform::nativePath("dir/a.txt") +
                              ": cannot open: Permission denied" + kEnd;
    EXPECT_EQ(rendered(report, 8192), whole);
    EXPECT_EQ(rendered(report, whole.size() + 1), whole) << "exactly the text plus its zero byte";
}

TEST(Report, NullAndZeroSizedBuffersAreAllowed)
{
    // Even with a capacity of 0, taking a line and rendering it must work. A null buffer is
    // skipped whatever size is claimed for it, and a buffer of one byte has room for the zero byte
    // alone.
    Report report(0);
    report.line("text");
    report.render(nullptr, 8192);
    char one = 'x';
    report.render(&one, 0);
    EXPECT_EQ(one, 'x');
    report.render(&one, 1);
    EXPECT_EQ(one, '\0');
}

TEST(Report, CutAt8192EndsWithANoticeAfterAWholeLine)
{
    Report report(8192);
    for (int i = 0; i < 1000; ++i) {
        // A line takes about 48 bytes in UTF-8, so the 1000 lines need nearly six times the 8192
        // bytes.
        report.line("member-" + std::to_string(i) + " 日本語の名前.txt  12345 -> 678");
    }
    const std::string text = rendered(report, 8192);
    EXPECT_LE(text.size(), 8191u);
    EXPECT_GT(text.size(), 8000u) << "the buffer is used, not left mostly empty";
    EXPECT_TRUE(validText(text));
    // The search starts before the final line feed, which ends the notice itself, and so finds the
    // one that ends the last whole line.
    const std::size_t lastLine = text.rfind('\n', text.size() - 2);
    const std::string notice = text.substr(lastLine + 1);
    // The notice has a line end of its own, hence the - 1: with 161 line ends, 160 lines are shown
    // and the notice must say 840.
    const int shown = static_cast<int>(std::count(text.begin(), text.end(), '\n')) - 1;
    EXPECT_EQ(notice, "(report cut here: " + std::to_string(1000 - shown) +
                          " more lines not shown)" + kEnd);
    EXPECT_EQ(text.substr(0, 7), "member-");
}

TEST(Report, CutAtEverySmallSizeStaysValid)
{
    Report report(100);
    // The line mixes characters of 1, 2, 3 and 4 bytes. In UTF-8 with one-byte line ends the two
    // lines take 40 bytes, so capacities up to 40 cut the text at each possible place and those
    // from 41 hold it whole.
    report.line("aé日本語🙂 first line");
    report.line("second line");
    for (std::size_t capacity = 1; capacity < 80; ++capacity) {
        const std::string text = rendered(report, capacity);
        EXPECT_LT(text.size(), capacity);
        EXPECT_TRUE(validText(text)) << "capacity " << capacity;
    }
}

TEST(Report, OneLineLongerThanTheBufferIsCutAtACharacter)
{
    Report report(64);
    // Each stray byte becomes one '?', so the line is 30 + 20 + 54 = 104 bytes in UTF-8, more than
    // both the report's 64 and the buffer's 80. A line shown only in part counts as not shown,
    // which gives the 1 in the notice.
    report.line(std::string(30, 'a') + std::string(20, '\xe3') /* not UTF-8: becomes ? */ +
                "日本語日本語日本語日本語日本語日本語");
    const std::string text = rendered(report, 80);
    EXPECT_TRUE(validText(text));
    EXPECT_EQ(text.substr(text.find('\n') + 1), "(report cut here: 1 more line not shown)" + kEnd);
}

TEST(Report, LinesDroppedPastTheCapacityAreCounted)
{
    Report report(30);
    for (int i = 0; i < 10; ++i) {
        report.line("line " + std::to_string(i));
    }
    EXPECT_EQ(report.lineCount(), 10u);
    EXPECT_LT(report.text().size(), 40u) << "lines past the capacity are not stored";
    const std::string text = rendered(report, 64);
    EXPECT_NE(text.find("(report cut here: "), std::string::npos);
    // Lines that were never stored and lines cut by render() add up in one notice: whatever is not
    // shown of the 10 must be in its number.
    const int shown = static_cast<int>(std::count(text.begin(), text.end(), '\n')) - 1;
    EXPECT_NE(text.find(std::to_string(10 - shown) + " more lines"), std::string::npos) << text;
}

TEST(Report, LinesAreSanitised)
{
    EXPECT_EQ(unlha::sanitizeLine("a\nb\rc\td\x7f"), "a?b?c?d?");
    EXPECT_EQ(unlha::sanitizeLine("ok é 日"), "ok é 日");
    // Each bad byte gives its own '?', and the valid character after them is kept.
    EXPECT_EQ(unlha::sanitizeLine("\xff\xc0\xaf"
                                  "x"),
              "???x")
        << "invalid and overlong bytes";
    EXPECT_EQ(unlha::sanitizeLine("\xed\xa0\x80"), "???") << "a UTF-8 encoded surrogate";
    EXPECT_EQ(unlha::sanitizeLine("\xe6\x97"), "??") << "a sequence cut short";
    // A report keeps its line buffers from line to line: a shorter line after a longer one and
    // a clean one after those reach the sink and the text as they are, nothing of the last.
    std::vector<std::string> seen;
    // The sink's view is copied into a string at once, because the report uses the same line
    // buffer again for the next line.
    unlha::Report report(1000, [&](bool, std::string_view line) { seen.emplace_back(line); });
    for (const char *line : {"a long\tline", "x\ny", "clean", "\x7f"}) {
        report.line(line);
    }
    const std::vector<std::string> expected = {"a long?line", "x?y", "clean", "?"};
    EXPECT_EQ(seen, expected);
    std::string text;
    for (const std::string &line : expected) {
        // The sink gets a line without its line end, while the report's text has one after each
        // line.
        text += line + std::string(unlha::kLineEnd);
    }
    EXPECT_EQ(report.text(), text);
}

// The ratio in "added" lines and listings: one decimal rounded as printf's "%.1f" rounds it
// (ties of the binary value to even), so the text stays what it was.
TEST(ReportText, RatioRoundsAsPrintfDoes)
{
    struct Case {
        std::uint64_t original, packed;
        const char *text;
    };
    // The order is original, packed. An original of 0 has no ratio and gives "-". 1 of 16 is
    // exactly 6.25, a tie that goes to the even 6.2, and 3 of 16 is 18.75, which goes to 18.8. The
    // last case needs more digits than a 64-bit integer can hold.
    for (const Case &c :
         {Case{0, 0, "-"}, Case{0, 7, "-"}, Case{16, 1, "6.2%"}, Case{16, 3, "18.8%"},
          Case{3, 1, "33.3%"}, Case{3, 2, "66.7%"}, Case{1, 1, "100.0%"}, Case{2000, 1, "0.1%"},
          Case{1u << 30, 1, "0.0%"}, Case{1, 250, "25000.0%"},
          Case{1, UINT64_MAX, "1844674407370955161600.0%"}}) {
        EXPECT_EQ(unlha::ratioText(c.original, c.packed), c.text)
            << c.packed << " of " << c.original;
    }
    for (std::uint64_t original = 1; original <= 2000; original += 7) {
        // Packed sizes run to one and a half times the original, so ratios above 100% are compared
        // as well.
        for (std::uint64_t packed = 0; packed <= original + original / 2; packed += 3) {
            char expected[64];
            std::snprintf(expected, sizeof expected, "%.1f%%",
                          100.0 * static_cast<double>(packed) / static_cast<double>(original));
            ASSERT_EQ(unlha::ratioText(original, packed), expected) << packed << " of " << original;
        }
    }
}

// --- progress ---

struct Seen {
    // The fields are copies of the notification's, so that a test can look at them after the
    // callback has returned.
    int kind;
    std::uint32_t fileSize;
    std::uint32_t writeSize;
    std::uint32_t index;
    std::string name;
};

class ProgressTest : public testing::Test {
protected:
    // The callback writes to `seen`, which is declared after `progress` and so is constructed
    // later and destroyed earlier: it may run only while the fixture is complete.
    unlha::Progress progress{[this](int kind, const ExtractingInfo &info) {
        seen.push_back({kind, info.FileSize, info.WriteSize, info.ItemIndex, info.ItemName});
    }};
    std::vector<Seen> seen;

    std::vector<int> kinds() const
    {
        std::vector<int> k;
        for (const Seen &s : seen) {
            k.push_back(s.kind);
        }
        return k;
    }
};

TEST_F(ProgressTest, SequenceOfKindsForTwoItems)
{
    // advance(5) gives the first kind 1, at half; endItem() brings the item up to 10 with the
    // second and then sends kind 2. The second finish() sends nothing.
    progress.beginItem("a.txt", 10);
    progress.advance(5);
    progress.endItem();
    progress.beginItem("b.txt", 0);
    progress.endItem();
    progress.finish();
    progress.finish();
    EXPECT_EQ(kinds(), (std::vector<int>{0, 1, 1, 2, 0, 2, 3}))
        << "an empty item gets no kind 1; kind 3 once";
    EXPECT_EQ(seen[0].name, "a.txt");
    EXPECT_EQ(seen[4].name, "b.txt");
    // ItemIndex counts from 0, so the second item has 1.
    EXPECT_EQ(seen[4].index, 1u);
    EXPECT_EQ(seen[2].writeSize, 10u) << "the last kind 1 reaches FileSize";
}

TEST_F(ProgressTest, ThrottledToPercentStepsAndMonotone)
{
    const std::uint64_t size = 10'000'000;
    progress.beginItem("big", size);
    // There are 10,001 steps of 1000 bytes, but one percent is 100,000 bytes, so about one step in
    // a hundred is notified. The loop includes `size` itself, which brings the last notification
    // to the end.
    for (std::uint64_t done = 0; done <= size; done += 1000) {
        progress.advance(done);
        progress.advance(done / 2); // going back is ignored
    }
    progress.finish();
    std::uint32_t last = 0;
    int progressCount = 0;
    for (const Seen &s : seen) {
        if (s.kind == UNLHA_NOTIFY_PROGRESS) {
            ++progressCount;
            EXPECT_GE(s.writeSize, last);
            last = s.writeSize;
            EXPECT_EQ(s.fileSize, size);
        }
    }
    // One notification for each percent makes 100, or 101 if 0% is notified too.
    EXPECT_LE(progressCount, 101);
    EXPECT_GE(progressCount, 100);
    EXPECT_EQ(last, size);
}

TEST_F(ProgressTest, ItemsOf4GiBAndMoreAreScaledKeepingTheRatio)
{
    // 5 << 32 must be shifted right by 3 to fit 32 bits: 5 << 29 is 2,684,354,560, while a shift
    // of 2 would still leave 5,368,709,120. A quarter then becomes 671,088,640.
    const std::uint64_t size = 5ull << 32; // 20 GiB
    progress.beginItem("huge", size);
    progress.advance(size / 4);
    // This already reports the end, so endItem() adds no further kind 1 and the sequence has just
    // two.
    progress.advance(size + 99); // past the end counts as the end
    progress.endItem();
    ASSERT_EQ(kinds(), (std::vector<int>{0, 1, 1, 2}));
    EXPECT_LE(seen[1].fileSize, 0xFFFFFFFFu);
    EXPECT_GT(seen[1].fileSize, 0x7FFFFFFFu) << "the smallest shift keeps the most precision";
    EXPECT_DOUBLE_EQ(double(seen[1].writeSize) / seen[1].fileSize, 0.25);
    EXPECT_EQ(seen[2].writeSize, seen[2].fileSize);
}

TEST_F(ProgressTest, JustBelow4GiBIsNotScaled)
{
    progress.beginItem("edge", 0xFFFFFFFFull);
    progress.endItem();
    // The largest value 32 bits can hold goes through unchanged. Without a call to advance(), this
    // second notification comes from endItem().
    EXPECT_EQ(seen[1].fileSize, 0xFFFFFFFFu);
}

TEST_F(ProgressTest, LongNamesAreCutAtACharacter)
{
    std::string name;
    while (name.size() < 2000) {
        name += "日本";
    }
    progress.beginItem(name, 1);
    ASSERT_FALSE(seen.empty());
    const std::string &cut = seen[0].name;
    EXPECT_LT(cut.size(), std::size_t{UNLHA_ITEM_NAME_CAPACITY});
    // A three-byte character that doesn't fit leaves at most 2 bytes unused besides the zero byte,
    // so the cut name has at least the capacity - 3 bytes in UTF-8.
    EXPECT_GT(cut.size(), std::size_t{UNLHA_ITEM_NAME_CAPACITY} - 4) << "the record is used";
    // Names are notified in the ANSI code page, so the full name is converted before the cut one
    // is compared with its beginning.
    const std::string whole = unlha::toAnsi(name);
    EXPECT_EQ(whole.compare(0, cut.size(), cut), 0);
    EXPECT_TRUE(validText(cut)) << "no character cut in half";
}

} // namespace
