// self_archive.cpp - the program's own file, its trailer, and the extraction folder's name.
#include "sfx/self_archive.h"

namespace sfx {

namespace {

// How many numbered names are tried before giving up: enough for any real folder, and a
// bound so that a full disk of names cannot keep the program looping.
constexpr int kMaxFolderNumber = 9999;

// Number 1 is the bare name, so "demo" is followed by "demo-2", never "demo-1".
std::string numberedName(const std::string &name, int number)
{
    return number == 1 ? name : name + "-" + std::to_string(number);
}

} // namespace

// Offsets count from the start of the window, not of the underlying file. Reading at or past the
// window's end is Ok with gotSize 0.
lzh::Status WindowSource::readAt(std::uint64_t offset, std::uint8_t *dst, std::size_t capacity,
                                 std::size_t &gotSize)
{
    gotSize = 0;
    if (offset >= m_size) {
        return lzh::Status::Ok;
    }
    const std::uint64_t room = m_size - offset;
    // Keeps a read from running into bytes behind the window: with m_size 100, offset 90 and
    // capacity 64, only 10 are asked for. The cast cannot lose bits, because room is below
    // capacity there.
    const std::size_t wanted = room < capacity ? static_cast<std::size_t>(room) : capacity;
    return m_source.readAt(m_offset + offset, dst, wanted, gotSize);
}

// Success has two forms, told apart by out.trailerStatus: Ok sets options and window, while
// Missing resets the options and creates no window. Check the status before using the window.
platform::Failure openSelfArchive(const std::string &programPath, SelfArchive &out)
{
    if (const std::error_code openError = lzhfs::openFileSource(programPath, false, out.file)) {
        return platform::Failure("cannot read " + programPath, openError);
    }
    const std::uint64_t fileSize = out.file->size();
    std::array<std::uint8_t, lzhfs::kTrailerSize> tail{};
    std::size_t gotSize = 0;
    std::span<const std::uint8_t> tailBytes;
    // A file shorter than a trailer skips the read, as the unsigned subtraction would wrap;
    // decodeTrailer then gets an empty span and still decides the status.
    if (fileSize >= lzhfs::kTrailerSize) {
        if (out.file->readAt(fileSize - lzhfs::kTrailerSize, tail.data(), tail.size(), gotSize) !=
                lzh::Status::Ok ||
            gotSize != tail.size()) {
            return platform::Failure("cannot read " + programPath, out.file->lastError());
        }
        tailBytes = tail;
    }
    lzhfs::Trailer trailer;
    out.trailerStatus = lzhfs::decodeTrailer(tailBytes, fileSize, trailer);
    switch (out.trailerStatus) {
    case lzhfs::TrailerStatus::Ok:
        out.options = trailer.options;
        out.window =
            std::make_unique<WindowSource>(*out.file, trailer.archiveOffset, trailer.archiveSize);
        return {};
    case lzhfs::TrailerStatus::Missing:
        out.options = lzhfs::SfxOptions{};
        return {};
    default:
        return platform::Failure(std::string("this program is damaged: ") +
                                 lzhfs::trailerStatusText(out.trailerStatus));
    }
}

std::string folderNameFor(std::string_view programName)
{
    // Only the last extension goes: "a.tar.exe" gives "a.tar".
    const std::size_t dot = programName.rfind('.');
    // A leading dot starts a hidden name, not an extension.
    if (dot != std::string_view::npos && dot > 0) {
        programName = programName.substr(0, dot);
    }
    // Tested after the cut, because cutting can produce such a name: ".." becomes "." above.
    if (programName.empty() || programName == "." || programName == "..") {
        return "extracted";
    }
    return std::string(programName);
}

// Only looks and creates nothing. An empty result means that no number up to the limit was free.
std::string firstFreeFolderName(const platform::Folder &parent, const std::string &name)
{
    for (int number = 1; number <= kMaxFolderNumber; ++number) {
        const std::string candidate = numberedName(name, number);
        platform::FileInfo info;
        // Any other outcome, including an error such as denied access, counts the name as taken.
        if (parent.entryInfo(candidate, info) == std::errc::no_such_file_or_directory) {
            return candidate;
        }
    }
    return {};
}

platform::Failure createNumberedFolder(const platform::Folder &parent, const std::string &name,
                                       std::string &created)
{
    for (int number = 1; number <= kMaxFolderNumber; ++number) {
        const std::string candidate = numberedName(name, number);
        // Creating is itself the test for a free name, so nothing can take it between a check and
        // the creation.
        const std::error_code failure = parent.createChild(candidate);
        if (!failure) {
            created = candidate;
            return {};
        }
        // Only an existing name moves on to the next number; other errors end the search at once,
        // and created stays untouched.
        if (failure != std::errc::file_exists) {
            return platform::Failure("cannot create the folder " + candidate, failure);
        }
    }
    return platform::Failure("no free folder name " + name + "-N");
}

} // namespace sfx
