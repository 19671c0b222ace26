// self_archive.h - finding the archive inside a self-extracting program's own file: the
// trailer says where it lies and how to extract it; a program without a trailer (an archive
// simply appended to the stub) is searched by the engine's scan and gets the default options.
// Also where the files go: the folder named after the program.
#pragma once

#include "lzhfs/file_io.h"
#include "lzhfs/sfx_trailer.h"
#include "platform/failure.h"
#include "platform/folder.h"

#include "lzh/byte_io.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace sfx {

// The range [offset, offset + size) of another source, seen as a whole source.
// Fields: m_source (not owned), m_offset, m_size; reads never leave the range.
class WindowSource final : public lzh::RandomSource {
public:
    WindowSource(lzh::RandomSource &source, std::uint64_t offset, std::uint64_t size)
        : m_source(source), m_offset(offset), m_size(size)
    {}
    [[nodiscard]] lzh::Status readAt(std::uint64_t offset, std::uint8_t *dst, std::size_t capacity,
                                     std::size_t &gotSize) override;
    [[nodiscard]] std::uint64_t size() const override { return m_size; }

private:
    lzh::RandomSource &m_source;
    std::uint64_t m_offset;
    std::uint64_t m_size;
};

// The program's file, open, and the archive inside it.
// Fields: file (the whole program), window (the archive's bytes when a trailer gave them;
// null otherwise), options (from the trailer, or the defaults), trailerStatus (Ok or Missing).
struct SelfArchive {
    std::unique_ptr<lzhfs::FileSource> file;
    std::unique_ptr<WindowSource> window;
    lzhfs::SfxOptions options;
    lzhfs::TrailerStatus trailerStatus = lzhfs::TrailerStatus::Missing;

    // Where the engine reads the archive: the window, else the whole file (scanned).
    lzh::RandomSource &source()
    {
        return window ? static_cast<lzh::RandomSource &>(*window) : *file;
    }
};

// Opens `programPath` (normally "/proc/self/exe") and reads its trailer. Fails when the file
// cannot be read or its trailer is damaged, inconsistent with the file's size, or of a newer
// layout (a missing trailer is not a failure).
platform::Failure openSelfArchive(const std::string &programPath, SelfArchive &out);

// The name of the folder a program called `programName` extracts into: the name without its
// extension ("ABC.EXE" -> "ABC"); a name that would leave nothing ("", ".EXE") gives
// "extracted".
std::string folderNameFor(std::string_view programName);

// Creates a new folder `name` in the open folder `parent`, or, when that name is taken,
// "name-2", "name-3", ... (never an existing one, so nothing already there is written
// into), and gives the name it created in `created`.
platform::Failure createNumberedFolder(const platform::Folder &parent, const std::string &name,
                                       std::string &created);

// The first of those names that is free now (what createNumberedFolder would create).
std::string firstFreeFolderName(const platform::Folder &parent, const std::string &name);

} // namespace sfx
