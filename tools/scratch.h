// scratch.h - the private temporary folder of one run of `lzh`: an archive read from standard
// input, an archive made for standard output, members extracted for -O. It is made on first
// use, readable by its owner only, and removed with everything in it when the run ends; this
// is the one place the tool keeps temporary files, so clean-up on a signal has one folder to
// remove.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lzhtool {

// Fields: m_root (empty until made).
class ScratchFolder {
public:
    ScratchFolder() = default;
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    // The path of `name` inside the folder, making the folder first when needed; false with
    // `error` when it cannot be made. Nothing is created under `name` itself.
    bool pathFor(std::string_view name, std::filesystem::path &out, std::string &error);

    // The folder, empty when it was never made.
    const std::filesystem::path &root() const { return m_root; }

    // Removes the folder of the run in progress now, for a run cut short by an interrupt
    // that did not end in time (called from another thread than the run's).
    static void removeCurrent();

private:
    std::filesystem::path m_root;
};

} // namespace lzhtool
