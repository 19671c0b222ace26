// self_archive_test.cpp - finding the archive's bytes in a program file through its
// trailer, and choosing the folder the files go to.
#include "sfx/self_archive.h"

#include "case_name.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using testsupport::TempFolder;

// Joins a short stub, some archive bytes and an encoded trailer into a program, writes it to a
// temporary folder and opens it with openSelfArchive. The trailer's offset and size come from the
// strings themselves, so the tests can compare what readAll returns with the text they put in.
// Cutting or changing bytes of the same layout gives the cases of a missing and a damaged trailer.
// The remaining tests turn a program's name into a folder name and number that name until it is
// free.
std::string programBytes(std::string_view stub, std::string_view archive,
                         const lzhfs::SfxOptions &options)
{
    lzhfs::Trailer trailer;
    trailer.archiveOffset = stub.size();
    trailer.archiveSize = archive.size();
    trailer.options = options;
    const auto tail = lzhfs::encodeTrailer(trailer);
    return std::string(stub).append(archive).append(tail.begin(), tail.end());
}

// Asks for capacity bytes and cuts the string to the number that arrived, so a short read shows as
// a shorter string. A read at or past the end must still return Ok, with nothing read.
std::string readAll(lzh::RandomSource &source, std::uint64_t offset, std::size_t capacity)
{
    std::string out(capacity, '\0');
    std::size_t got = 0;
    EXPECT_EQ(source.readAt(offset, reinterpret_cast<std::uint8_t *>(out.data()), capacity, got),
              lzh::Status::Ok);
    out.resize(got);
    return out;
}

TEST(SelfArchive, TheTrailerGivesTheArchiveBytesAndOptions)
{
    TempFolder folder;
    lzhfs::SfxOptions options;
    // A default SfxOptions has newFolder on, so turning it off shows that the options come from
    // the trailer.
    options.newFolder = false;
    options.askMode = 4;
    // The stub contains "-lh5-", a method mark as found in LZH headers, so the archive has to be
    // located by the trailer and not by the first such mark.
    const std::string program =
        folder.writeFile("p", programBytes("STUB-lh5-STUB", "ARCHIVE", options));

    sfx::SelfArchive self;
    ASSERT_FALSE(sfx::openSelfArchive(program, self));
    EXPECT_EQ(self.trailerStatus, lzhfs::TrailerStatus::Ok);
    EXPECT_EQ(self.options, options);
    EXPECT_EQ(self.source().size(), 7u);
    EXPECT_EQ(readAll(self.source(), 0, 100), "ARCHIVE") << "reads stop at the archive's end";
    // Offsets count from the archive's first byte, not the file's: 3 skips "ARC" and gives "HI".
    // The archive is 7 bytes long, so offset 7 is exactly its end.
    EXPECT_EQ(readAll(self.source(), 3, 2), "HI");
    EXPECT_EQ(readAll(self.source(), 7, 10), "");
    EXPECT_EQ(readAll(self.source(), 1000, 10), "");
}

TEST(SelfArchive, WithoutATrailerTheWholeFileIsSearchedWithDefaults)
{
    TempFolder folder;
    const std::string whole = programBytes("STUB", "ARCHIVE", {});
    // Without its last byte the trailer no longer sits at the end of the file, which counts as
    // missing and not as damaged. The source then covers the whole file, with the rest of the
    // trailer included.
    const std::string program = folder.writeFile("p", whole.substr(0, whole.size() - 1));

    sfx::SelfArchive self;
    ASSERT_FALSE(sfx::openSelfArchive(program, self));
    EXPECT_EQ(self.trailerStatus, lzhfs::TrailerStatus::Missing);
    EXPECT_EQ(self.options, lzhfs::SfxOptions{});
    EXPECT_EQ(self.source().size(), whole.size() - 1);

    // A file of one byte is too short for a trailer. self is used again here, so opening must
    // replace what it held.
    ASSERT_FALSE(sfx::openSelfArchive(folder.writeFile("tiny", "x"), self));
    EXPECT_EQ(self.trailerStatus, lzhfs::TrailerStatus::Missing);
}

TEST(SelfArchive, ADamagedTrailerOrAMissingFileIsAnError)
{
    TempFolder folder;
    std::string bytes = programBytes("STUB", "ARCHIVE", {});
    bytes[4] = 'X';                // inside the archive: fine
    // Counted from the end, so the place does not depend on the lengths of stub and archive;
    // flipping a bit changes the byte whatever its value.
    bytes[bytes.size() - 30] ^= 1; // inside the trailer's size field: not fine
    sfx::SelfArchive self;
    const platform::Failure damaged = sfx::openSelfArchive(folder.writeFile("p", bytes), self);
    EXPECT_NE(damaged.why().find("damaged"), std::string::npos) << damaged.why();
    const platform::Failure missing = sfx::openSelfArchive(folder.at("missing"), self);
    EXPECT_NE(missing.why().find("No such file"), std::string::npos) << missing.why();
    EXPECT_EQ(missing.code(), std::errc::no_such_file_or_directory);
}

struct FolderNameCase {
    const char *what;
    const char *program;
    const char *folder;
};

class FolderName : public testing::TestWithParam<FolderNameCase> {};

TEST_P(FolderName, IsTheProgramNameWithoutExtension)
{
    EXPECT_EQ(sfx::folderNameFor(GetParam().program), GetParam().folder);
}

// Only the last dot starts an extension, and a dot at the front does not, so ".setup" stays whole.
// "..EXE" would leave just ".", which names the current folder, so "extracted" is used, as it is
// for an empty name.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderName,
    testing::Values(FolderNameCase{"usual", "ABC.EXE", "ABC"},
                    FolderNameCase{"last extension only", "a.tar.exe", "a.tar"},
                    FolderNameCase{"no extension", "setup", "setup"},
                    FolderNameCase{"hidden name", ".setup", ".setup"},
                    FolderNameCase{"extension only after a dot", "..EXE", "extracted"},
                    FolderNameCase{"empty", "", "extracted"}),
    testsupport::NameFromWhat{});

TEST(NumberedFolder, NeverReusesAnExistingName)
{
    TempFolder folder;
    platform::Folder parent;
    ASSERT_FALSE(platform::openFolder(folder.path().string(), parent));
    const auto create = [&] {
        std::string created;
        const platform::Failure failure = sfx::createNumberedFolder(parent, "ABC", created);
        EXPECT_FALSE(failure) << failure.why();
        return created;
    };
    // Only looks for a free name and creates nothing, so the create() that follows still gets
    // "ABC".
    EXPECT_EQ(sfx::firstFreeFolderName(parent, "ABC"), "ABC");
    EXPECT_EQ(create(), "ABC");
    folder.writeFile("ABC-2", "a file takes the name too");
    // A check that follows links would take this name for free, since the target does not exist.
    std::filesystem::create_symlink("nowhere", folder.path() / "ABC-3"); // so does a dangling link
    EXPECT_EQ(sfx::firstFreeFolderName(parent, "ABC"), "ABC-4");
    EXPECT_EQ(create(), "ABC-4");
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "ABC-4"));
    EXPECT_EQ(create(), "ABC-5");
}

} // namespace
