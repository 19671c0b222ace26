// temp_folder.h - a fresh, empty folder under the system's temporary folder for one test,
// removed with everything in it when the object goes. Header-only test support.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

namespace testsupport {

// UTF-8 text <-> paths, the same on every system (on Windows a path made from a plain string
// would not read it as UTF-8).
inline std::filesystem::path pathOf(std::string_view utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string utf8Of(const std::filesystem::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

class TempFolder {
public:
    // A random name, made with create_directory (which fails on an existing folder), so
    // two tests never share one; the same code on every system.
    TempFolder()
    {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::random_device seed;
        std::mt19937_64 random((std::uint64_t{seed()} << 32) ^ seed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, "lzhtest-%016llx",
                          static_cast<unsigned long long>(random()));
            if (std::filesystem::create_directory(base / name)) {
                m_path = base / name;
                return;
            }
        }
        throw std::runtime_error("cannot create a temporary folder");
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    // The path of `name` inside the folder, as UTF-8 text.
    std::string at(std::string_view name) const { return utf8Of(m_path / pathOf(name)); }

    // Writes `content` to `name` inside the folder and returns its path.
    std::string writeFile(std::string_view name, std::string_view content) const
    {
        std::ofstream(m_path / pathOf(name), std::ios::binary) << content;
        return at(name);
    }

private:
    std::filesystem::path m_path;
};

// The whole content of a file, or "" when it cannot be read.
inline std::string readFile(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace testsupport
