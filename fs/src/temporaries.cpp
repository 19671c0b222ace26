// temporaries.cpp - temporary names with the owner's process id, and sweeping stale ones.
#include "lzhfs/temporaries.h"

#include "platform/process.h"

#include <charconv>
#include <cstdio>
#include <random>
#include <vector>

namespace lzhfs {

namespace {

// The longest name most file systems take, in bytes.
constexpr std::size_t kNameLimit = 255;
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kRandomDigits = 16;

// `stem` cut so that ".<stem>.<owner>-<random>.tmp" fits kNameLimit, at a character
// boundary (never inside a UTF-8 sequence).
std::string_view fittedStem(std::string_view stem, std::string_view owner)
{
    const std::size_t fixed = 2 + owner.size() + 1 + kRandomDigits + kSuffix.size();
    std::size_t size = std::min(stem.size(), kNameLimit - fixed);
    while (size > 0 && size < stem.size() &&
           (static_cast<unsigned char>(stem[size]) & 0xC0) == 0x80) {
        --size;
    }
    return stem.substr(0, size);
}

bool isHexDigits(std::string_view text)
{
    return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

} // namespace

std::string temporaryName(std::string_view stem)
{
    thread_local std::mt19937_64 random{platform::randomBits()};
    const std::string owner = std::to_string(platform::currentProcessId());
    char bits[kRandomDigits + 1];
    std::snprintf(bits, sizeof bits, "%016llx", static_cast<unsigned long long>(random()));
    return "." + std::string(fittedStem(stem, owner)) + "." + owner + "-" + bits +
           std::string(kSuffix);
}

bool isStaleTemporary(std::string_view name, std::string_view stem)
{
    // Read from the end: ".tmp", the random digits, '-', the owner, '.', then the stem.
    if (!name.starts_with('.') || !name.ends_with(kSuffix)) {
        return false;
    }
    name.remove_suffix(kSuffix.size());
    if (name.size() < kRandomDigits + 1 || !isHexDigits(name.substr(name.size() - kRandomDigits))) {
        return false;
    }
    name.remove_suffix(kRandomDigits);
    if (!name.ends_with('-')) {
        return false;
    }
    name.remove_suffix(1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == 0 || dot == std::string_view::npos) {
        return false;
    }
    const std::string_view owner = name.substr(dot + 1);
    long id = 0;
    const auto [end, error] = std::from_chars(owner.data(), owner.data() + owner.size(), id);
    if (owner.empty() || error != std::errc() || end != owner.data() + owner.size()) {
        return false;
    }
    return name.substr(1, dot - 1) == fittedStem(stem, owner) && !platform::processRunning(id);
}

void removeStaleTemporaries(const platform::Folder &folder, std::string_view stem)
{
    std::vector<std::string> names;
    if (folder.listNames(names)) {
        return;
    }
    for (const std::string &name : names) {
        if (isStaleTemporary(name, stem)) {
            folder.remove(name);
        }
    }
}

} // namespace lzhfs
