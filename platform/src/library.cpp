// library.cpp - which files loadLibrary tries for a name, and in what order.
// The policy is the same on every system; opening a file and asking the dynamic loader are
// the per-OS primitives declared in library_primitives.h.
#include "platform/library.h"

#include "platform/ascii.h"

#include "library_primitives.h"

#include <vector>

namespace platform {

namespace {

thread_local std::string t_lastError;

bool endsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool holdsSeparator(std::string_view name)
{
    return name.find_first_of(detail::kPathSeparators) != std::string_view::npos;
}

// The names to try in one folder (or through the loader's search): as given, then the
// platform form when it differs.
std::vector<std::string> nameForms(std::string_view name)
{
    std::vector<std::string> forms{std::string(name)};
    std::string platformForm = platformLibraryName(name);
    if (platformForm != name) {
        forms.push_back(std::move(platformForm));
    }
    return forms;
}

} // namespace

std::string platformLibraryName(std::string_view name)
{
    const std::string prefix(detail::kLibraryPrefix);
    const std::string suffix(detail::kLibrarySuffix);
    if (name.empty() || (name.starts_with(prefix) && endsWith(name, suffix))) {
        return std::string(name);
    }
    std::string stem = toLowerAscii(name);
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        stem.erase(dot);
    }
    return prefix + stem + suffix;
}

LibraryHandle loadLibrary(std::string_view name)
{
    if (name.empty()) {
        t_lastError = "no library name given";
        return nullptr;
    }
    std::vector<std::string> attempts;
    if (holdsSeparator(name)) {
        attempts.emplace_back(name);
    } else {
        const std::string folder = programFolder();
        const std::vector<std::string> forms = nameForms(name);
        if (!folder.empty()) {
            for (const std::string &form : forms) {
                attempts.push_back(folder + detail::kPathSeparators[0] + form);
            }
        }
        // A bare name makes the dynamic loader search its ordinary places.
        attempts.insert(attempts.end(), forms.begin(), forms.end());
    }

    // Report why the last attempt that found a file failed; "not found" only when no
    // attempt found one, so a broken library beside the program is not hidden.
    std::string reason;
    bool foundBroken = false;
    for (const std::string &attempt : attempts) {
        detail::OpenResult result = detail::openLibrary(attempt);
        if (result.handle != nullptr) {
            t_lastError.clear();
            return result.handle;
        }
        if (result.fileFound || !foundBroken) {
            reason = std::move(result.error);
            foundBroken = foundBroken || result.fileFound;
        }
    }
    t_lastError = "cannot load " + std::string(name) + ": " + reason;
    return nullptr;
}

void *resolveEntry(LibraryHandle library, const char *symbol)
{
    if (library == nullptr || symbol == nullptr) {
        t_lastError = "no library or no entry name given";
        return nullptr;
    }
    std::string error;
    void *address = detail::findSymbol(library, symbol, error);
    if (address == nullptr) {
        t_lastError = std::move(error);
    }
    return address;
}

void freeLibrary(LibraryHandle library)
{
    if (library != nullptr) {
        detail::closeLibrary(library);
    }
}

std::string lastLibraryError()
{
    return t_lastError;
}

} // namespace platform
