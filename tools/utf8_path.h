// utf8_path.h - `lzh` keeps paths as UTF-8 text (its arguments, the library's report lines);
// these turn such text into a file-system path and back the same way on every system (a
// path made from narrow text would be read in the ANSI code page on Windows). Bytes that are
// not UTF-8 pass through where the system's paths are bytes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lzhtool {

inline std::filesystem::path pathFromUtf8(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// In the generic form ('/' between folders, as the library's report shows paths).
inline std::string utf8Of(const std::filesystem::path &path)
{
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

} // namespace lzhtool
