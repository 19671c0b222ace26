// list.cpp - the l and v commands (a table of the selected members with a total line) and
// the t command (every selected member decoded and its CRC compared).
#include "commands/commands.h"
#include "patterns.h"

#include "lzhfs/extract.h"
#include "platform/clock.h"
#include "platform/path.h"
#include "unlha32.h"

#include <chrono>
#include <cstdio>

namespace unlha {

namespace {

// "YYYY-MM-DD hh:mm:ss" on the local clock: the zone's offset from the platform layer, the
// calendar from std::chrono.
std::string localTimeText(std::int64_t seconds)
{
    using namespace std::chrono;
    // The offset is asked for the member's own moment, not for now, so summer and winter times
    // each get theirs. The shifted value is local time held in a sys_seconds: 0 with an offset of
    // 3600 prints as 1970-01-01 01:00:00.
    const sys_seconds local{std::chrono::seconds{seconds + platform::localOffsetAt(seconds)}};
    // floor rounds towards the past, which keeps the time of day from going negative before 1970:
    // -1 falls on 1969-12-31 at 23:59:59, where truncation would give day 0 and minus one second.
    const sys_days day = floor<days>(local);
    const year_month_day date{day};
    const hh_mm_ss time{local - day};
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

// "drwxr-xr-x" from a Unix mode; the DOS attributes ("ra-h-" style) when there is none.
std::string attributesText(const lzh::MemberHeader &member)
{
    if (member.unixMode) {
        const unsigned mode = *member.unixMode;
        // The top four bits hold the file type; anything but a folder (0x4000) or a link (0xA000)
        // is shown as a plain file.
        const unsigned type = mode & 0xF000;
        std::string text(10, '-');
        text[0] = type == 0x4000 ? 'd' : type == 0xA000 ? 'l' : '-';
        static const char kLetters[] = "rwxrwxrwx";
        for (int bit = 0; bit < 9; ++bit) {
            // Walks from the owner's read bit (octal 400) down to the others' execute bit. Mode
            // 0x41ED is a folder with octal 755 and gives "drwxr-xr-x". The setuid, setgid and
            // sticky bits are not shown.
            if (mode & (0400u >> bit)) {
                text[static_cast<std::size_t>(bit) + 1] = kLetters[bit];
            }
        }
        return text;
    }
    // DOS bits: read-only, hidden, system, folder, archive (docs/format.md "4.3 Attributes").
    const std::uint16_t a = member.dosAttributes;
    // Ten characters, as wide as the Unix form, so that the column stays aligned; the last five
    // remain dashes. Attributes 0x21 give "-r--a-----".
    std::string text = "----------";
    text[0] = (a & 0x10) ? 'd' : '-';
    text[1] = (a & 0x01) ? 'r' : '-';
    text[2] = (a & 0x02) ? 'h' : '-';
    text[3] = (a & 0x04) ? 's' : '-';
    text[4] = (a & 0x20) ? 'a' : '-';
    return text;
}

std::string osIdText(std::uint8_t osId)
{
    // Printable ASCII without the space, which would look like an empty column. 0x55 is shown as
    // "U", 0x00 as "00"; both fit the two-character column.
    if (osId > 0x20 && osId < 0x7F) {
        return std::string(1, static_cast<char>(osId));
    }
    char text[8];
    std::snprintf(text, sizeof text, "%02X", osId);
    return text;
}

std::string displayName(const lzh::MemberHeader &member)
{
    // Links are tested first because a link may also count as a directory, and would then lose its
    // target.
    if (member.isSymlink()) {
        return platform::nativePath(member.path) + " -> " + platform::nativePath(member.linkTarget);
    }
    return platform::nativePath(member.isDirectory() ? member.path + "/" : member.path);
}

// The values go through C varargs, so each must match its specifier and strings must be passed as
// c_str(). Text beyond 255 characters is cut, which is why listLine appends names outside it.
std::string formatted(const char *format, auto... values)
{
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

std::string sizesColumns(std::uint64_t originalSize, std::uint64_t packedSize)
{
    // The casts make the arguments match %llu where uint64_t is another type. The widths 12, 12
    // and 6 are repeated in the heading and rule of runList and must change together with them.
    return formatted("%12llu %12llu %6s", static_cast<unsigned long long>(originalSize),
                     static_cast<unsigned long long>(packedSize),
                     ratioText(originalSize, packedSize).c_str());
}

// One member's line of l (sizes, time, name) or v (with method, CRC, attributes, level, OS).
std::string listLine(const lzh::MemberHeader &member, bool verbose)
{
    const std::string sizes = sizesColumns(member.originalSize, member.packedSize);
    const std::string time = localTimeText(lzhfs::memberTime(member));
    if (!verbose) {
        return sizes + " " + time + " " + displayName(member);
    }
    // The method column takes seven characters with its blank; the total line in runList is
    // indented by the same seven.
    return formatted("%-6s ", member.methodId.c_str()) + sizes +
           formatted(" %04X ", member.dataCrc) + time + " " + attributesText(member) +
           formatted(" %2d %-2s ", member.level, osIdText(member.osId).c_str()) +
           displayName(member);
}

} // namespace

int runList(CommandContext &context)
{
    const CommandLine &line = context.line;
    Report &report = context.report;
    const bool verbose = line.command == Command::ListVerbose;
    OpenedArchive archive;
    if (!openLineArchive(context, archive)) {
        return UNLHA_FATAL;
    }
    ResultCode result;
    MemberPatterns patterns(line.names);
    const std::string rule =
        verbose ? "------ ------------ ------------ ------ ---- ------------------- "
                  "---------- -- -- --------------------"
                : "------------ ------------ ------ ------------------- --------------------";
    report.line(verbose ? "Method     Original       Packed  Ratio CRC  Modified            "
                          "Attributes Lv OS Name"
                        : "    Original       Packed  Ratio Modified            Name");
    report.line(rule);
    std::uint64_t originalTotal = 0;
    std::uint64_t packedTotal = 0;
    std::size_t count = 0;
    for (const lzh::MemberHeader &member : archive.members) {
        // select() also notes which patterns have matched, so every member must be offered to it
        // before the unmatched ones are reported.
        if (!patterns.select(member.path)) {
            continue;
        }
        ++count;
        originalTotal += member.originalSize;
        packedTotal += member.packedSize;
        report.line(listLine(member, verbose));
    }
    report.line(rule);
    // The totals cover the selected members only. With nothing selected the table still ends in a
    // line of zeros and "0 members".
    report.line((verbose ? std::string(7, ' ') : std::string()) +
                sizesColumns(originalTotal, packedTotal) + " " + std::to_string(count) +
                (count == 1 ? " member" : " members"));
    reportUnmatchedAndUnread(line.archive, archive, patterns, report, result);
    return result.code();
}

namespace {

// Counts and drops decoded bytes.
class NullSink final : public lzh::ByteSink {
public:
    [[nodiscard]] lzh::Status write(const std::uint8_t *, std::size_t) override
    {
        return lzh::Status::Ok;
    }
};

// Decodes `member` (folders and links have no data to check) into nothing.
lzh::Status testMember(CommandContext &context, OpenedArchive &archive,
                       const lzh::MemberHeader &member)
{
    if (member.isDirectory() || member.isSymlink()) {
        return lzh::Status::Ok;
    }
    NullSink sink;
    // The callback returns true each time, so progress reporting never cancels the decoding of a
    // member.
    return archive.reader->extract(member, sink, [&](std::uint64_t size) {
        context.progress.advance(size);
        return true;
    });
}

} // namespace

int runTest(CommandContext &context)
{
    const CommandLine &line = context.line;
    Report &report = context.report;
    OpenedArchive archive;
    if (!openLineArchive(context, archive)) {
        return UNLHA_FATAL;
    }
    ResultCode result;
    MemberPatterns patterns(line.names);
    // Selection is finished before any decoding starts, so the patterns are fully matched by the
    // time they are reported below.
    const std::vector<const lzh::MemberHeader *> selected =
        selectMembers(archive, patterns, context.progress);
    std::size_t testedCount = 0;
    std::size_t badCount = 0;
    for (const lzh::MemberHeader *selectedMember : selected) {
        const lzh::MemberHeader &member = *selectedMember;
        ++testedCount;
        context.progress.beginItem(member.path, member.originalSize);
        const lzh::Status status = testMember(context, archive, member);
        context.progress.endItem();
        const std::string mismatch = sizeMismatchText(member);
        // A decoding error takes precedence: the mismatch text is reported only when the data
        // itself decoded well, so a member yields one line and counts as bad once.
        if (status == lzh::Status::Ok && mismatch.empty()) {
            report.line("OK       " + platform::nativePath(member.path));
        } else if (status == lzh::Status::Ok) {
            ++badCount; // the data checks, but the member is not what an archiver writes
            result.warning();
            report.problem(member.path, mismatch);
        } else {
            ++badCount;
            // Damaged data makes the result fatal, where a mismatch alone is a warning; testing
            // goes on with the next member either way.
            result.fatal();
            report.problem(member.path, lzh::statusText(status));
        }
    }
    // The call returns false when the archive could not be read to its end. It must run before the
    // summary, which needs the answer, and before code(), since it may change the result.
    const bool walkFailed =
        !reportUnmatchedAndUnread(line.archive, archive, patterns, report, result);
    // "all OK" only when the whole archive was read: members past damage were never tested.
    std::string summary = std::to_string(testedCount) + " tested, ";
    // The condition is (badCount == 0 && !walkFailed). Five good members before unreadable data
    // give "5 tested, 0 damaged; the rest of the archive cannot be read".
    summary += badCount == 0 && !walkFailed ? std::string("all OK")
                                            : std::to_string(badCount) + " damaged";
    if (walkFailed) {
        summary += "; the rest of the archive cannot be read";
    }
    report.line(summary);
    return result.code();
}

} // namespace unlha
