// library_support.h - test helpers for the archiver library: the real libunlha32.so loaded by
// name through the platform layer (as the component loads it), a command runner that returns
// the result code and report, the engine reading an archive back, small file-tree helpers
// and running the black-box peers (bsdtar). Header-only test support.
#pragma once

#include "temp_folder.h"

#include "command_builder.h"

#include "lzh/archive_reader.h"
#include "lzh/byte_io.h"
#include "platform/library.h"
#include "unlha32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace unlhatest {

namespace fs = std::filesystem;

// The library, loaded once per test program and kept loaded.
struct Library {
    UnlhaFunction unlha = nullptr;
    UnlhaSetOwnerWindowFunction setOwnerWindow = nullptr;
    UnlhaGetVersionFunction getVersion = nullptr;
    UnlhaSetProgressCallbackFunction setProgressCallback = nullptr;
    UnlhaSetReportCallbackFunction setReportCallback = nullptr;

    static const Library &get()
    {
        static const Library library = [] {
            Library lib;
            platform::LibraryHandle handle = platform::loadLibrary("UNLHA32.DLL");
            if (handle == nullptr) {
                ADD_FAILURE() << "cannot load the library: " << platform::lastLibraryError();
                return lib;
            }
            lib.unlha = reinterpret_cast<UnlhaFunction>(platform::resolveEntry(handle, "Unlha"));
            lib.setOwnerWindow = reinterpret_cast<UnlhaSetOwnerWindowFunction>(
                platform::resolveEntry(handle, "UnlhaSetOwnerWindow"));
            lib.getVersion = reinterpret_cast<UnlhaGetVersionFunction>(
                platform::resolveEntry(handle, "UnlhaGetVersion"));
            lib.setProgressCallback = reinterpret_cast<UnlhaSetProgressCallbackFunction>(
                platform::resolveEntry(handle, "UnlhaSetProgressCallback"));
            lib.setReportCallback = reinterpret_cast<UnlhaSetReportCallbackFunction>(
                platform::resolveEntry(handle, "UnlhaSetReportCallback"));
            return lib;
        }();
        return library;
    }
};

struct RunResult {
    int code = -1;
    std::string report;
};

// Runs one command line with a report buffer of `capacity` bytes (the component's 8192 unless
// told otherwise) and no window.
inline RunResult run(const std::string &line, std::size_t capacity = UNLHA_REPORT_BUFFER_SIZE,
                     UnlhaWindow window = 0)
{
    const Library &lib = Library::get();
    RunResult result;
    if (lib.unlha == nullptr) {
        ADD_FAILURE() << "the library has no Unlha entry";
        return result;
    }
    std::vector<char> buffer(capacity + 1, '\x7f');
    result.code =
        lib.unlha(window, line.c_str(), buffer.data(), static_cast<std::uint32_t>(capacity));
    EXPECT_EQ(buffer[capacity], '\x7f') << "wrote past the report buffer";
    const auto end = std::find(buffer.begin(), buffer.begin() + static_cast<long>(capacity), '\0');
    EXPECT_NE(end, buffer.begin() + static_cast<long>(capacity)) << "report without a zero byte";
    result.report.assign(buffer.begin(), end);
    return result;
}

// The library's quoting rule, as the component applies it.
inline std::string quote(const std::string &text)
{
    return lzhtool::quoted(text);
}

inline std::vector<std::uint8_t> readBytes(const fs::path &file)
{
    const std::string text = testsupport::readFile(file);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

inline void writeBytes(const fs::path &file, const std::vector<std::uint8_t> &bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

inline void writeText(const fs::path &file, const std::string &text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A member as the engine reads it back, with its decoded data (empty for folders and links).
struct ReadMember {
    lzh::MemberHeader header;
    std::string data;
    lzh::Status status = lzh::Status::Ok;
};

// Every member of the archive at `file`, decoded by the engine alone.
inline std::vector<ReadMember> readArchive(const fs::path &file)
{
    const std::vector<std::uint8_t> bytes = readBytes(file);
    lzh::MemorySource source(bytes);
    lzh::ArchiveReader reader(source);
    std::vector<ReadMember> members;
    if (reader.open() != lzh::Status::Ok) {
        ADD_FAILURE() << file << " does not open as an archive";
        return members;
    }
    while (true) {
        ReadMember member;
        bool atEnd = false;
        const lzh::Status status = reader.next(member.header, atEnd);
        EXPECT_EQ(status, lzh::Status::Ok) << "walking " << file;
        if (status != lzh::Status::Ok || atEnd) {
            return members;
        }
        if (!member.header.isDirectory() && !member.header.isSymlink()) {
            lzh::VectorSink sink;
            member.status = reader.extract(member.header, sink);
            member.data.assign(sink.bytes().begin(), sink.bytes().end());
        }
        members.push_back(std::move(member));
    }
}

// Stored path -> data of every file member (folders as "<dir>", links as "-> target").
inline std::map<std::string, std::string> contentsOf(const fs::path &archive)
{
    std::map<std::string, std::string> contents;
    for (const ReadMember &m : readArchive(archive)) {
        EXPECT_EQ(m.status, lzh::Status::Ok) << m.header.path;
        contents[m.header.path] = m.header.isSymlink()     ? "-> " + m.header.linkTarget
                                  : m.header.isDirectory() ? std::string("<dir>")
                                                           : m.data;
    }
    return contents;
}

// The same description of a tree on disk, relative to `root`, links not followed.
inline std::map<std::string, std::string> contentsOfTree(const fs::path &root)
{
    std::map<std::string, std::string> contents;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string path = it->path().lexically_relative(root).generic_string();
        if (it->is_symlink()) {
            contents[path] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            contents[path] = "<dir>";
        } else {
            contents[path] = testsupport::readFile(it->path());
        }
    }
    return contents;
}

// Output of a shell command (stdout only) and its exit status.
inline std::string shell(const std::string &command, int *status = nullptr)
{
    std::string output;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    const int rc = ::pclose(pipe);
    if (status != nullptr) {
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    return output;
}

inline bool haveProgram(const std::string &name)
{
    int status = 0;
    shell("command -v " + name + " >/dev/null 2>&1", &status);
    return status == 0;
}

// Names of the files in `folder` (not recursive), sorted.
inline std::vector<std::string> namesIn(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Sets a file's modification time to `seconds` (Unix), leaving its access time.
inline void setMtime(const fs::path &file, std::int64_t seconds)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    ::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

} // namespace unlhatest
