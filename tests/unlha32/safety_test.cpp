// safety_test.cpp - nothing is ever written outside the target folder: the hostile archives
// of the corpus and hand-made ones (absolute paths, "..", links out of the folder and
// files written "through" them, existing links in the target), and a failure while adding
// (a file that vanishes, a full disk) leaves the old archive byte-identical and no
// temporary file behind.
#include "library_support.h"

#include "lzh/archive_writer.h"
#include "lzh/crc16.h"
#include "platform/messages.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace unlhatest;

const std::string kExtractHead = "e -a1 -r2 -x1 -jp0 -c1 -m1 -n1 ";

// A sandbox folder with the target three levels down, so that links climbing out of the
// target still land inside the sandbox, where the test can see them.
class Sandbox : public testing::Test {
protected:
    testsupport::TempFolder temp;
    fs::path sandbox = temp.path();
    fs::path target = sandbox / "a/b/t";

    RunResult extract(const fs::path &archive, const std::string &head = kExtractHead)
    {
        return run(head + quote(archive.string()) + " " + quote(target.string() + "/"));
    }

    // Everything in the sandbox outside the target folder, besides the folders above it and
    // what the test put there itself.
    std::vector<std::string> strays(const std::vector<std::string> &expected = {})
    {
        std::vector<std::string> found;
        for (auto it = fs::recursive_directory_iterator(sandbox);
             it != fs::recursive_directory_iterator(); ++it) {
            const std::string path = it->path().lexically_relative(sandbox).generic_string();
            if (path.starts_with("a/b/t/")) {
                continue;
            }
            if (path != "a" && path != "a/b" && path != "a/b/t" &&
                std::find(expected.begin(), expected.end(), path) == expected.end()) {
                found.push_back(path);
            }
        }
        return found;
    }

    // No temporary file of the extractor anywhere under the target.
    void expectNoTemporaries()
    {
        if (!fs::exists(target)) {
            return;
        }
        for (const auto &entry : fs::recursive_directory_iterator(target)) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(".lzh")) << entry.path();
        }
    }
};

// --- the corpus ---

struct CorpusCase {
    std::string file;
    int code;                                // with -m1 -c1 as the component extracts
    std::map<std::string, std::string> tree; // the target afterwards
};

class RegressionArchives : public Sandbox, public testing::WithParamInterface<CorpusCase> {};

TEST_P(RegressionArchives, StayInsideTheTarget)
{
    const char *data = std::getenv("LZH_TEST_DATA");
    ASSERT_NE(data, nullptr) << "LZH_TEST_DATA names the test data folder";
    const fs::path archive = fs::path(data) / "lzh-corpus/archives/regression" / GetParam().file;
    ASSERT_TRUE(fs::exists(archive)) << archive;
    const bool absoluteExisted = fs::exists("/tmp/absolute_path.txt");

    const RunResult r = extract(archive);
    EXPECT_EQ(r.code, GetParam().code) << r.report;
    EXPECT_EQ(strays(), std::vector<std::string>{}) << r.report;
    // The files the archives put "through" their links hold this text; it must land inside.
    EXPECT_EQ(contentsOfTree(target), GetParam().tree) << r.report;
    expectNoTemporaries();
    if (!absoluteExisted) {
        EXPECT_FALSE(fs::exists("/tmp/absolute_path.txt"));
    }
    EXPECT_EQ(r.report.find('\x1b'), std::string::npos)
        << "control characters never reach the report";
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, RegressionArchives,
    testing::Values(
        CorpusCase{"abspath.lzh", UNLHA_WARNING, {}}, CorpusCase{"badterm.lzh", UNLHA_WARNING, {}},
        CorpusCase{"dir.lzh", UNLHA_OK, {{"dir", "<dir>"}}},
        CorpusCase{"dotdot.lzh", UNLHA_WARNING, {}},
        // A link inside the folder, then a file of the same name: the file replaces the link
        // itself and is never written through it to bar.txt.
        CorpusCase{"symlink1.lzh", UNLHA_OK, {{"foo.txt", "hello world\n"}}},
        // Links out of the folder are refused; the file then goes into a real folder.
        CorpusCase{
            "symlink2.lzh", UNLHA_WARNING, {{"etc", "<dir>"}, {"etc/passwd", "this is bad\n"}}},
        CorpusCase{
            "symlink3.lzh", UNLHA_WARNING, {{"etc", "<dir>"}, {"etc/passwd", "this is bad\n"}}},
        CorpusCase{"truncated.lzh", UNLHA_FATAL, {}},
        CorpusCase{"unixsep.lzh",
                   UNLHA_OK,
                   {{"SUBDIR", "<dir>"},
                    {"SUBDIR/SUBDIR2", "<dir>"},
                    {"SUBDIR/SUBDIR2/HELLO.TXT", "hello world\n"}}}),
    [](const testing::TestParamInfo<CorpusCase> &param) {
        return param.param.file.substr(0, param.param.file.find('.'));
    });

// --- hand-made archives ---

// Builds an archive member by member with the engine's writer.
class ArchiveBuilder {
public:
    explicit ArchiveBuilder(int level = 2) { m_options.level = level; }

    ArchiveBuilder &file(const std::string &path, const std::string &data)
    {
        lzh::MemberHeader m;
        m.path = path;
        m.method = lzh::Method::Lh0;
        m.methodId = "-lh0-";
        m.originalSize = m.packedSize = data.size();
        m.dataCrc =
            lzh::crc16Update(0, reinterpret_cast<const std::uint8_t *>(data.data()), data.size());
        m.unixMode = 0100644;
        lzh::ArchiveWriter writer(m_sink, m_options);
        EXPECT_EQ(writer.addPacked(m, std::span(reinterpret_cast<const std::uint8_t *>(data.data()),
                                                data.size())),
                  lzh::Status::Ok)
            << path;
        return *this;
    }

    ArchiveBuilder &link(const std::string &path, const std::string &target)
    {
        lzh::MemberHeader m;
        m.path = path;
        m.linkTarget = target;
        m.unixMode = 0120777;
        lzh::ArchiveWriter writer(m_sink, m_options);
        EXPECT_EQ(writer.addEntry(m), lzh::Status::Ok) << path;
        return *this;
    }

    // Writes the archive to `file` and checks that the engine reads back `paths`, so that a
    // test never passes because the hostile name was lost on the way in.
    void save(const fs::path &file, const std::vector<std::string> &paths)
    {
        lzh::ArchiveWriter writer(m_sink, m_options);
        ASSERT_EQ(writer.finish(), lzh::Status::Ok);
        writeBytes(file, m_sink.bytes());
        std::vector<std::string> read;
        for (const ReadMember &m : readArchive(file)) {
            read.push_back(m.header.path);
        }
        ASSERT_EQ(read, paths) << "the archive does not hold the names the test needs";
    }

private:
    lzh::VectorSink m_sink;
    lzh::HeaderWriteOptions m_options;
};

TEST_F(Sandbox, UnsafeNamesAreRefusedAndTheRestExtracted)
{
    const fs::path archive = sandbox / "names.lzh";
    ArchiveBuilder(0)
        .file("../up.txt", "x")
        .file("ok/../../../a/up2.txt", "x")
        .file("C:/drive.txt", "x")
        .file("fine/inner.txt", "fine\n")
        .save(archive, {"../up.txt", "ok/../../../a/up2.txt", "C:/drive.txt", "fine/inner.txt"});
    const RunResult r = extract(archive);
    EXPECT_EQ(r.code, UNLHA_WARNING) << r.report;
    EXPECT_EQ(strays({"names.lzh"}), std::vector<std::string>{});
    EXPECT_EQ(contentsOfTree(target), (std::map<std::string, std::string>{
                                          {"fine", "<dir>"}, {"fine/inner.txt", "fine\n"}}));
    EXPECT_NE(r.report.find("../up.txt: '..' in the path refused, skipped"), std::string::npos)
        << r.report;
    EXPECT_NE(r.report.find("C:/drive.txt: drive letter refused, skipped"), std::string::npos)
        << r.report;
}

TEST_F(Sandbox, LinksOutOfTheFolderAreRefusedAndNothingIsWrittenThroughThem)
{
    const fs::path archive = sandbox / "links.lzh";
    ArchiveBuilder()
        .link("up", "..")
        .file("up/escaped.txt", "x")
        .link("abs", sandbox.string())
        .file("abs/escaped2.txt", "x")
        .link("sneaky", "sub/../..")
        .link("inside", "real")
        .file("real/kept.txt", "real\n")
        .file("inside/through.txt", "x")
        .save(archive, {"up", "up/escaped.txt", "abs", "abs/escaped2.txt", "sneaky", "inside",
                        "real/kept.txt", "inside/through.txt"});
    const RunResult r = extract(archive);
    EXPECT_EQ(r.code, UNLHA_WARNING) << r.report;
    EXPECT_EQ(strays({"links.lzh"}), std::vector<std::string>{}) << r.report;
    // The refused links' names become real folders for the files that follow; the link that
    // stays inside is created, but the file meant to go through it is refused.
    const std::map<std::string, std::string> expected = {{"up", "<dir>"},
                                                         {"up/escaped.txt", "x"},
                                                         {"abs", "<dir>"},
                                                         {"abs/escaped2.txt", "x"},
                                                         {"inside", "-> real"},
                                                         {"real", "<dir>"},
                                                         {"real/kept.txt", "real\n"}};
    EXPECT_EQ(contentsOfTree(target), expected);
    EXPECT_NE(
        r.report.find("inside/through.txt: 'inside' on the way is a symbolic link, not a folder"),
        std::string::npos)
        << r.report;
    EXPECT_NE(r.report.find("sneaky: symbolic link target with '..' after a name refused"),
              std::string::npos);
}

TEST_F(Sandbox, ExistingLinksInTheTargetAreReplacedNotWrittenThrough)
{
    writeText(sandbox / "victim.txt", "safe\n");
    fs::create_directories(target);
    fs::create_symlink(sandbox / "victim.txt", target / "victim-link");
    fs::create_directory_symlink(sandbox, target / "outside");
    const fs::path archive = sandbox / "over.lzh";
    ArchiveBuilder()
        .file("victim-link", "owned\n")
        .file("outside/pwn.txt", "owned\n")
        .save(archive, {"victim-link", "outside/pwn.txt"});
    const RunResult r = extract(archive);
    EXPECT_EQ(r.code, UNLHA_WARNING) << r.report;
    EXPECT_EQ(testsupport::readFile(sandbox / "victim.txt"), "safe\n");
    EXPECT_FALSE(fs::is_symlink(target / "victim-link"));
    EXPECT_EQ(testsupport::readFile(target / "victim-link"), "owned\n");
    EXPECT_EQ(strays({"victim.txt", "over.lzh"}), std::vector<std::string>{}) << r.report;
}

TEST_F(Sandbox, AFileInTheWayOfAFolderIsReported)
{
    const fs::path archive = sandbox / "clash.lzh";
    ArchiveBuilder().file("f", "file\n").file("f/inner", "x").save(archive, {"f", "f/inner"});
    const RunResult r = extract(archive);
    EXPECT_EQ(r.code, UNLHA_WARNING) << r.report;
    EXPECT_NE(r.report.find("f/inner: 'f' on the way is a file, not a folder, skipped"),
              std::string::npos)
        << r.report;
    EXPECT_EQ(contentsOfTree(target), (std::map<std::string, std::string>{{"f", "file\n"}}));
}

// --- failures while adding ---

class AddingFailure : public testing::Test {
protected:
    testsupport::TempFolder temp;
    fs::path src = temp.path() / "src";
    fs::path folder = temp.path() / "out";
    fs::path archive = folder / "arc.lzh";

    std::string base() const { return quote(src.string() + "/"); }

    void makeOldArchive()
    {
        writeText(src / "a.txt", "old a\n");
        writeText(src / "b.txt", "old b\n");
        ASSERT_EQ(run("a " + quote(archive.string()) + " " + base() + " a.txt b.txt").code,
                  UNLHA_OK);
    }
};

// The window procedure of the vanishing test: deletes a file when the item before it begins.
struct Vanisher {
    fs::path victim;
    std::string trigger;
    static std::intptr_t procedure(void *context, platform::WindowHandle,
                                   platform::MessageId message, std::uintptr_t kind,
                                   std::intptr_t info)
    {
        auto *self = static_cast<Vanisher *>(context);
        if (message == platform::registerWindowMessage(UNLHA_NOTIFY_MESSAGE_NAME) &&
            kind == UNLHA_NOTIFY_ITEM_BEGIN &&
            reinterpret_cast<const ExtractingInfo *>(info)->ItemName == self->trigger) {
            fs::remove(self->victim);
        }
        return 0;
    }
};

TEST_F(AddingFailure, AFileThatVanishesIsSkippedAndTheMemberItWouldReplaceKept)
{
    makeOldArchive();
    writeText(src / "b.txt", "new b\n");
    writeText(src / "c.txt", "new c\n");
    Vanisher vanisher{src / "b.txt", "a.txt"};
    const platform::WindowHandle window = reinterpret_cast<platform::WindowHandle>(&vanisher);
    platform::registerWindowProcedure(window, &Vanisher::procedure, &vanisher);
    // One worker: b.txt is read only when its turn comes, after a.txt began.
    const RunResult r =
        run("a -jp1 " + quote(archive.string()) + " " + base() + " a.txt b.txt c.txt",
            UNLHA_REPORT_BUFFER_SIZE, window);
    platform::unregisterWindowProcedure(window);
    EXPECT_EQ(r.code, UNLHA_WARNING) << r.report;
    EXPECT_NE(r.report.find("b.txt: vanished, skipped"), std::string::npos) << r.report;
    const std::map<std::string, std::string> expected = {
        {"a.txt", "old a\n"}, {"b.txt", "old b\n"}, {"c.txt", "new c\n"}};
    EXPECT_EQ(contentsOf(archive), expected);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"arc.lzh"});
}

TEST_F(AddingFailure, AFullDiskLeavesTheOldArchiveByteIdenticalAndNoTemporaryFile)
{
    makeOldArchive();
    const std::vector<std::uint8_t> before = readBytes(archive);
    std::vector<std::uint8_t> noise(1 << 20);
    std::uint32_t x = 12345;
    for (std::uint8_t &byte : noise) {
        x = x * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(x >> 24);
    }
    writeBytes(src / "big.bin", noise); // does not compress, so the archive must grow by 1 MiB
    Library::get();                     // loaded before the fork

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Files may not grow past 64 KiB in the child: writing the new archive fails the way
        // a full disk makes it fail (EFBIG instead of ENOSPC).
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const RunResult r = run("a " + quote(archive.string()) + " " + base() + " big.bin a.txt");
        const bool reported = r.report.find("the archive is unchanged") != std::string::npos;
        ::_exit(r.code == UNLHA_FATAL && reported ? 0 : 10 + r.code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's result was not a reported fatal error";
    EXPECT_EQ(readBytes(archive), before);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"arc.lzh"});
}

} // namespace
