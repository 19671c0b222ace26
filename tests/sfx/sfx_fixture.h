// sfx_fixture.h - what the self-extracting program's tests share: archives built member by
// member with the engine's writer (any name, hostile ones included), programs made from
// them like `s` makes them, and running a program as a child process with its own folder,
// environment and input, its output collected. Header-only test support.
#pragma once

#include "lzhfs/sfx_trailer.h"
#include "temp_folder.h"

#include "lzh/archive_reader.h"
#include "lzh/archive_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace sfxtest {

// One member to put in an archive.
struct Entry {
    enum class Kind { File, Folder, Link };
    std::string path;
    std::string content;  // a file's bytes, a link's target
    unsigned mode = 0644; // permission bits
    Kind kind = Kind::File;
};

inline Entry file(std::string path, std::string content, unsigned mode = 0644)
{
    return Entry{std::move(path), std::move(content), mode, Entry::Kind::File};
}
inline Entry folder(std::string path)
{
    return Entry{std::move(path), {}, 0755, Entry::Kind::Folder};
}
inline Entry linkTo(std::string path, std::string target)
{
    return Entry{std::move(path), std::move(target), 0777, Entry::Kind::Link};
}
// The auto-run configuration member with `text` as its content.
inline Entry autoRun(std::string text)
{
    return file("$", std::move(text));
}
// A script that appends the folder it runs in to `marker` (relative to that folder).
inline std::string markerScript(const std::string &marker)
{
    return "#!/bin/sh\npwd >> " + marker + "\n";
}

// An archive of `entries`, level-2 headers, -lh5- where it shrinks.
inline std::vector<std::uint8_t> buildArchive(const std::vector<Entry> &entries)
{
    lzh::VectorSink sink;
    lzh::ArchiveWriter writer(sink);
    for (const Entry &entry : entries) {
        lzh::MemberHeader member;
        member.path = entry.path;
        member.mtime = 1'700'000'000;
        lzh::Status status = lzh::Status::Ok;
        if (entry.kind == Entry::Kind::File) {
            member.unixMode = static_cast<std::uint16_t>(0100000 | entry.mode);
            member.originalSize = entry.content.size();
            lzh::MemorySource data({reinterpret_cast<const std::uint8_t *>(entry.content.data()),
                                    entry.content.size()});
            status = writer.addFile(member, data, lzh::EncodeOptions{});
        } else {
            member.method = lzh::Method::Lhd;
            member.methodId = "-lhd-";
            const unsigned type = entry.kind == Entry::Kind::Folder ? 040000 : 0120000;
            member.unixMode = static_cast<std::uint16_t>(type | entry.mode);
            member.linkTarget = entry.kind == Entry::Kind::Link ? entry.content : "";
            status = writer.addEntry(member);
        }
        EXPECT_EQ(status, lzh::Status::Ok) << entry.path;
    }
    EXPECT_EQ(writer.finish(), lzh::Status::Ok);
    return sink.bytes();
}

// Options as the component's `s -gx11 -gw4 ... -x1 -r2` asks for them.
inline lzhfs::SfxOptions componentOptions()
{
    lzhfs::SfxOptions options;
    options.askMode = 4;
    return options;
}

inline std::string stubBytes()
{
    return testsupport::readFile(LZHSFX_PATH);
}

// Whether an archive right after the stub lies within the engine's scan for a first header
// (not so for a sanitizer build's stub, which is several MiB).
inline bool stubFitsTheScan()
{
    return stubBytes().size() < lzh::kArchiveScanLimit;
}

// stub + archive + trailer, the layout `s` writes.
inline std::string programBytes(const std::vector<std::uint8_t> &archive,
                                const lzhfs::SfxOptions &options = componentOptions())
{
    const std::string stub = stubBytes();
    lzhfs::Trailer trailer;
    trailer.archiveOffset = stub.size();
    trailer.archiveSize = archive.size();
    trailer.options = options;
    const auto tail = lzhfs::encodeTrailer(trailer);
    return stub + std::string(archive.begin(), archive.end()) +
           std::string(tail.begin(), tail.end());
}

inline std::string writeExecutable(const std::filesystem::path &path, const std::string &bytes)
{
    std::filesystem::create_directories(path.parent_path());
    {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    ::chmod(path.c_str(), 0755);
    return path.string();
}

// A stand-in for the desktop's opener: `folder`/xdg-open, which appends
// "<its working folder>|<argument count>|<first argument>" to `log`.
inline void writeFakeOpener(const std::filesystem::path &folder, const std::string &log)
{
    writeExecutable(folder / "xdg-open", "#!/bin/sh\necho \"$PWD|$#|$1\" >> '" + log + "'\n");
}

// What a finished child process left.
struct ProgramResult {
    int exitStatus = -1; // 128 + signal when a signal ended it
    std::string out;
    std::string err;
};

// How to run a child: its folder, environment changes and standard input.
struct RunSetup {
    std::string workingFolder;
    std::vector<std::string> unsetEnv;                       // removed first
    std::vector<std::pair<std::string, std::string>> setEnv; // then added or replaced
    std::string input;
};

// A run with a display and `openerFolder` (holding the fake opener) first on PATH.
inline RunSetup desktopSetup(const std::string &openerFolder)
{
    RunSetup setup;
    setup.setEnv = {{"DISPLAY", ":99"}, {"PATH", openerFolder + ":/usr/bin:/bin"}};
    return setup;
}

// Runs `program` with `arguments` and waits. Output goes through files in `scratch`, so a
// chatty child can never block on a full pipe.
inline ProgramResult runProgram(const std::string &program,
                                const std::vector<std::string> &arguments, const RunSetup &setup,
                                const std::filesystem::path &scratch)
{
    std::filesystem::create_directories(scratch);
    const std::string inPath = (scratch / "stdin").string();
    const std::string outPath = (scratch / "stdout").string();
    const std::string errPath = (scratch / "stderr").string();
    std::ofstream(inPath, std::ios::binary) << setup.input;

    const pid_t child = ::fork();
    if (child == 0) {
        const int in = ::open(inPath.c_str(), O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0 ||
            (!setup.workingFolder.empty() && ::chdir(setup.workingFolder.c_str()) != 0)) {
            ::_exit(126);
        }
        for (const std::string &name : setup.unsetEnv) {
            ::unsetenv(name.c_str());
        }
        for (const auto &[name, value] : setup.setEnv) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        for (const std::string &argument : arguments) {
            argv.push_back(const_cast<char *>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ProgramResult result;
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child) {
        result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    result.out = testsupport::readFile(outPath);
    result.err = testsupport::readFile(errPath);
    return result;
}

// Every entry below `root` (relative paths, sorted), links not followed.
inline std::vector<std::string> listTree(const std::filesystem::path &root)
{
    std::vector<std::string> names;
    if (!std::filesystem::exists(root)) {
        return names;
    }
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
        names.push_back(entry.path().lexically_relative(root).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace sfxtest
