// scratch.cpp - making and removing the run's temporary folder.
#include "scratch.h"

#include "utf8_path.h"

#include <cstdio>
#include <mutex>
#include <random>

namespace lzhtool {

namespace fs = std::filesystem;

namespace {

// The folder of the one run of this process, for removeCurrent.
std::mutex g_currentMutex;
// A copy of the live ScratchFolder's m_root, kept here because removeCurrent is static and has no
// object to ask. Empty means there is nothing to remove; access goes through g_currentMutex.
fs::path g_current;

void setCurrent(const fs::path &root)
{
    const std::lock_guard lock(g_currentMutex);
    g_current = root;
}

} // namespace

void ScratchFolder::removeCurrent()
{
    // Held during the whole removal, so the destructor's setCurrent waits until it is finished.
    const std::lock_guard lock(g_currentMutex);
    if (!g_current.empty()) {
        std::error_code ignored;
        fs::remove_all(g_current, ignored);
    }
}

ScratchFolder::~ScratchFolder()
{
    if (!m_root.empty()) {
        // Forgotten before the removal, so a later removeCurrent finds nothing to do.
        setCurrent({});
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
}

bool ScratchFolder::pathFor(std::string_view name, fs::path &out, std::string &error)
{
    // The folder is made by the first successful call; later calls only join the name to it.
    if (m_root.empty()) {
        std::error_code code;
        const fs::path base = fs::temp_directory_path(code);
        if (code) {
            error = "no folder for temporary files: " + code.message();
            return false;
        }
        std::random_device random;
        // create_directory fails on a name that exists, so a folder is never shared.
        for (int attempt = 0; attempt < 100 && m_root.empty(); ++attempt) {
            char suffix[17];
            std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
            const fs::path candidate = base / ("lzh-" + std::string(suffix));
            // False without an error code means the folder already exists, so the loop tries
            // another random name; a real error ends the call.
            if (fs::create_directory(candidate, code)) {
                fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, code);
                m_root = candidate;
                setCurrent(m_root);
            } else if (code) {
                error = "cannot make a temporary folder in " + utf8Of(base) + ": " + code.message();
                return false;
            }
        }
        if (m_root.empty()) {
            error = "cannot find a free name for a temporary folder in " + utf8Of(base);
            return false;
        }
    }
    out = m_root / fs::path(name);
    return true;
}

} // namespace lzhtool
