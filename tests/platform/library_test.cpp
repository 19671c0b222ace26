// library_test.cpp - loading libraries by name: which file wins (program folder before the
// loader's search, the name as given before its platform form), paths, failures and their
// reasons, resolving and freeing. The probe libraries are laid out by CMakeLists.txt.
#include "platform/library.h"

#include "case_name.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using ProbeOrigin = const char *(*)();

std::string originOf(platform::LibraryHandle library)
{
    auto probe = reinterpret_cast<ProbeOrigin>(platform::resolveEntry(library, "probeOrigin"));
    return probe != nullptr ? probe() : "<no probeOrigin>";
}

struct LoadCase {
    const char *what;           // the name to load
    const char *expectedOrigin; // which probe copy must answer
};

class LoadOrder : public testing::TestWithParam<LoadCase> {};

// Beside the program: GIVEN.DLL, libgiven.so, liborder.so, BROKEN.DLL (not a library).
// In the loader's search folder: GIVEN.DLL, ORDER.DLL, SEARCH.DLL, libsearch.so, libform.so,
// libbroken.so.
TEST_P(LoadOrder, TakesTheFirstFileInSearchOrder)
{
    const LoadCase &c = GetParam();
    platform::LibraryHandle library = platform::loadLibrary(c.what);
    ASSERT_NE(library, nullptr) << platform::lastLibraryError();
    EXPECT_EQ(originOf(library), c.expectedOrigin);
    platform::freeLibrary(library);
}

INSTANTIATE_TEST_SUITE_P(
    Names, LoadOrder,
    testing::Values(
        // program folder, as given, beats its platform form and the search folder
        LoadCase{"GIVEN.DLL", "folder/GIVEN.DLL"},
        // program folder's platform form beats the name as given in the search folder
        LoadCase{"ORDER.DLL", "folder/liborder.so"},
        // then the loader's search: as given before the platform form
        LoadCase{"SEARCH.DLL", "search/SEARCH.DLL"}, LoadCase{"FORM.DLL", "search/libform.so"},
        LoadCase{"form.dll", "search/libform.so"}, LoadCase{"libform.so", "search/libform.so"},
        // a file beside the program that is no library does not stop the search
        LoadCase{"BROKEN.DLL", "search/libbroken.so"}),
    testsupport::NameFromWhat());

TEST(LoadLibrary, NameWithAFolderIsLoadedAsGivenOnly)
{
    const std::string folder = platform::programFolder();
    platform::LibraryHandle library = platform::loadLibrary(folder + "/libgiven.so");
    ASSERT_NE(library, nullptr) << platform::lastLibraryError();
    EXPECT_EQ(originOf(library), "folder/libgiven.so");
    platform::freeLibrary(library);

    // search/libform.so exists, but a path is not turned into its platform form
    EXPECT_EQ(platform::loadLibrary(folder + "/search/FORM.DLL"), nullptr);
}

TEST(LoadLibrary, FailureIsNullWithAReason)
{
    EXPECT_EQ(platform::loadLibrary("MISSING.DLL"), nullptr);
    EXPECT_NE(platform::lastLibraryError().find("MISSING.DLL"), std::string::npos)
        << platform::lastLibraryError();

    EXPECT_EQ(platform::loadLibrary(""), nullptr);
    EXPECT_FALSE(platform::lastLibraryError().empty());
}

TEST(LoadLibrary, ABrokenFileIsNamedInTheReason)
{
    // Only the broken copy exists under this name: the reason must be about it, not "missing".
    EXPECT_EQ(platform::loadLibrary("BADONLY.DLL"), nullptr);
    const std::string reason = platform::lastLibraryError();
    EXPECT_NE(reason.find(platform::programFolder() + "/BADONLY.DLL"), std::string::npos) << reason;
}

TEST(LoadLibrary, SuccessClearsTheLastError)
{
    EXPECT_EQ(platform::loadLibrary("MISSING.DLL"), nullptr);
    platform::LibraryHandle library = platform::loadLibrary("GIVEN.DLL");
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(platform::lastLibraryError(), "");
    platform::freeLibrary(library);
}

TEST(ResolveEntry, UnknownEntryIsNullWithAReason)
{
    platform::LibraryHandle library = platform::loadLibrary("GIVEN.DLL");
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(platform::resolveEntry(library, "noSuchEntry"), nullptr);
    EXPECT_NE(platform::lastLibraryError().find("noSuchEntry"), std::string::npos)
        << platform::lastLibraryError();
    EXPECT_EQ(platform::resolveEntry(nullptr, "probeOrigin"), nullptr);
    EXPECT_EQ(platform::resolveEntry(library, nullptr), nullptr);
    platform::freeLibrary(library);
}

TEST(FreeLibrary, EachLoadIsFreedOnItsOwn)
{
    const std::string file = platform::programFolder() + "/GIVEN.DLL";
    const auto isLoaded = [&] {
        void *probe = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (probe != nullptr) {
            dlclose(probe); // RTLD_NOLOAD still counts a reference
        }
        return probe != nullptr;
    };
    platform::LibraryHandle first = platform::loadLibrary("GIVEN.DLL");
    platform::LibraryHandle second = platform::loadLibrary("GIVEN.DLL");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    platform::freeLibrary(first);
    EXPECT_TRUE(isLoaded());
    EXPECT_EQ(originOf(second), "folder/GIVEN.DLL");
    platform::freeLibrary(second);
    EXPECT_FALSE(isLoaded());
    platform::freeLibrary(nullptr); // ignored
}

TEST(PlatformLibraryName, LowerCaseStemWithPrefixAndSuffix)
{
    const std::pair<const char *, const char *> cases[] = {
        {"UNLHA32.DLL", "libunlha32.so"}, {"Unlha32.dll", "libunlha32.so"},
        {"UNLHA32", "libunlha32.so"},     {"libunlha32.so", "libunlha32.so"},
        {"a.b.DLL", "liba.b.so"},         {"", ""},
    };
    for (const auto &[name, expected] : cases) {
        EXPECT_EQ(platform::platformLibraryName(name), expected) << name;
    }
}

TEST(ProgramFolder, IsTheFolderOfThisTest)
{
    EXPECT_EQ(platform::programFolder(), PLATFORM_TEST_FOLDER);
}

} // namespace
